#include "QuellmarkCore/platform/FolderEvents.hpp"

#include "QuellmarkCore/platform/InotifyFolderEvents.hpp"
#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {

FolderEventWatch::~FolderEventWatch() = default;
FolderEventService::~FolderEventService() = default;

std::shared_ptr<FolderEventService> FolderEventService::platformDefault() {
    static const auto service = std::make_shared<InotifyFolderEvents>(Clock::system());
    return service;
}

}  // namespace quellmark
