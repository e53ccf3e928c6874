#pragma once
// The macOS versions that releases are held against. So far only how the running version is
// written, which stored refusals and their sentences compare with a release's minimum.
// Thread contract: static functions; any thread.

#include <string>

#include "QuellmarkCore/platform/MachineFacts.hpp"

namespace quellmark {

struct SystemRequirement {
    /// Major, minor and patch joined with ".", the patch always written ("14.5.0").
    static std::string versionString(const OperatingSystemVersion& version);
    /// The running macOS version written by `versionString`; empty when the machine reports
    /// none, which every comparison reads as "not known".
    static std::string runningOS();
};

}  // namespace quellmark
