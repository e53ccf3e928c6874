#pragma once
// Which downloads are installer packages, whether a package is opened for the person's review
// before it installs (and so which install strategy an update takes), the viewers a package is
// opened with, and the texts that tell the person about it.
//
// On this platform no package viewer is installed: the environment reveals the package in the
// file manager, which is where `viewers` leaves it when it finds none.
//
// Thread contract: pure functions; any thread. Texts read the current language.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/engine/EnginePolicy.hpp"
#include "QuellmarkCore/engine/UpdateStrategy.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct AvailableUpdate;
struct HomebrewPackage;
struct UpdatePreferences;

struct PackageReview {
    PackageReview() = delete;

    /// How an update is installed, and whether its package opens for review first.
    struct Route {
        UpdateStrategy strategy = UpdateStrategy::directSwap;
        bool opensForReview = false;

        friend bool operator==(const Route&, const Route&) = default;
    };

    /// The package viewers, in order of preference.
    static constexpr std::string_view suspiciousPackageBundleID =
        "com.mothersruin.SuspiciousPackageApp";
    static constexpr std::string_view installerBundleID = "com.apple.installer";

    /// The address is present and its path extension is "pkg" in any letter case.
    static bool isPackage(const std::optional<Url>& address);
    /// The person reviews packages and the run may hand an update to an installer.
    static bool applies(bool reviewsPackages, const EnginePolicy& policy);
    /// `installerHandoff` when `knownHandoff` or a package under `applies`, else `silentPkg`
    /// for a package and `directSwap` for anything else; opens for review exactly for a package
    /// under `applies`.
    static Route route(const std::optional<Url>& downloadURL, bool knownHandoff,
                       bool reviewsPackages, const EnginePolicy& policy);
    /// The update will open for review: the preference is on, the offer is not the App Store's,
    /// its download is a package, and Homebrew does not install it.
    static bool opensForReview(const AvailableUpdate& update, const UpdatePreferences& preferences,
                               const std::vector<HomebrewPackage>& packages);
    /// Finds an installed application by bundle identifier.
    using Locate = std::function<std::optional<std::filesystem::path>(std::string_view bundleID)>;
    /// The installed viewers, Suspicious Package first, then Apple's Installer.
    static std::vector<std::filesystem::path> viewers(const Locate& locate);

    /// The row line of an update whose package opens for review before it installs.
    static std::string rowLine();
    /// The status line of a package waiting in the review queue.
    static std::string queuedLine();
    /// The help of the update action of an app whose packages open for review.
    static std::string actionHelp();
    /// The inspector's warning for such an update.
    static std::string inspectorLine();
};

}  // namespace quellmark
