#pragma once
// One change in a watched application folder, as the folder-event stream reports it: the path
// exactly as reported and the event flags (values in platform/FolderEvents.hpp).
// Thread contract: a plain value; any thread.

#include <cstdint>
#include <string>

namespace quellmark {

struct AppFolderEvent {
    std::string path;
    std::uint32_t flags = 0;
    friend bool operator==(const AppFolderEvent&, const AppFolderEvent&) = default;
};

}  // namespace quellmark
