#pragma once
// Ordering releases by their Sparkle build numbers (the build an appcast gives each item), when a
// release says that its build is such a number.
//
// The release forms read three fields of the release record (`latestVersion`, `buildVersion`,
// `buildIsSparkleVersion`); they take any record that has them, so they need nothing else of it.
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/models/VersionRecordFields.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class SparkleBuildOrder {
  public:
    SparkleBuildOrder() = delete;

    /// What the build order reads of one release.
    struct Facts {
        std::string_view latestVersion;
        std::optional<std::string_view> buildVersion;
        bool buildIsSparkleVersion = false;
    };

    template <SparkleBuildFields Release>
    static Facts factsOf(const Release& release) {
        return {release.latestVersion,
                release.buildVersion ? std::optional<std::string_view>(*release.buildVersion)
                                     : std::nullopt,
                release.buildIsSparkleVersion.value_or(false)};
    }

    /// Build `a` is behind build `b`: both non-blank, of one shape, and `a` compares older.
    static bool isBehind(std::string_view a, std::string_view b);

    /// The release's Sparkle build is behind the installed build (false unless the release's
    /// build is a Sparkle build).
    static bool isBehind(const Facts& release, std::string_view installedBuild);
    template <SparkleBuildFields Release>
    static bool isBehind(const Release& release, std::string_view installedBuild) {
        return isBehind(factsOf(release), installedBuild);
    }

    /// Release `a` is newer than release `b`: by their Sparkle builds when both carry one that
    /// tells them apart, otherwise by `AppVersion::releaseIsNewer`.
    static bool isNewer(const Facts& a, const Facts& than);
    template <SparkleBuildFields Release>
    static bool isNewer(const Release& a, const Release& than) {
        return isNewer(factsOf(a), factsOf(than));
    }
};

}  // namespace quellmark
