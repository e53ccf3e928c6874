#pragma once
// Whether a version text names the version an installed application now carries, allowing for
// the ways a version and a build can be written together ("1.2 (345)", a trailing build number,
// the build alone).
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/models/VersionRecordFields.hpp"

#include <optional>
#include <string_view>

namespace quellmark {

class VersionNaming {
  public:
    VersionNaming() = delete;

    /// Over explicit texts. Without a bundle identifier the catalogue is not consulted; the
    /// version is held against the build alone only when `buildAlone` is true.
    static bool names(std::string_view version, std::optional<std::string_view> bundleID,
                      std::string_view shortVersion, std::string_view build, bool buildAlone);

    template <InstalledVersionFields App>
    static bool names(std::string_view version, const App& app) {
        return names(version, std::string_view(app.bundleID), app.shortVersion, app.buildVersion,
                     true);
    }
};

}  // namespace quellmark
