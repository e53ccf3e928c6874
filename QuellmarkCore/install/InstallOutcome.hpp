#pragma once
// Whether an install moved an application's version forward.
// Thread contract: static pure functions; any thread.

#include <string_view>

namespace quellmark {

struct InstallOutcome {
    InstallOutcome() = delete;

    /// An empty new version: false. Otherwise (version, build) after against before: newer is
    /// true, older false; the same only when both builds are given and the new one is greater.
    static bool versionAdvanced(std::string_view from, std::string_view to,
                                std::string_view fromBuild, std::string_view toBuild);
};

}  // namespace quellmark
