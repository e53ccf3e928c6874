#pragma once
// The running copy of an application (in practice the program's own): where its bundle is and
// the versions it carries. Read from the loaded bundle at start; compared with the stored scan.
// Thread contract: a plain value; any thread.

#include <string>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct RunningCopy {
    Url path;  // file URL of the bundle
    std::string shortVersion;
    std::string buildVersion;

    friend bool operator==(const RunningCopy&, const RunningCopy&) = default;
};

}  // namespace quellmark
