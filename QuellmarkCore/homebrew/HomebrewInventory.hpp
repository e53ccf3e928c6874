#pragma once
// What one Homebrew installation had installed at one moment: when the snapshot was taken, the
// `brew` that was asked, and one package per installed formula and cask, in the order of their
// ids (so casks come before formulae). The scan result stores one with every scan; two snapshots
// are compared to see whether anything changed, so equal packages taken at other times differ.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/homebrew/InfoPayload.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class HomebrewInventory {
  public:
    using Package = HomebrewPackage;

    /// When the snapshot was taken.
    Date capturedAt{};
    /// The `brew` whose output was read; none when there is none.
    std::optional<std::filesystem::path> executable;
    /// The installed packages, in the order of their ids.
    std::vector<Package> packages;

    HomebrewInventory() = default;
    /// Stores the values as given; the packages are not sorted here.
    HomebrewInventory(Date capturedAt, std::optional<std::filesystem::path> executable,
                      std::vector<Package> packages);

    /// The same instant, the same executable and equal packages in the same order.
    friend bool operator==(const HomebrewInventory&, const HomebrewInventory&) = default;

    // ---- Where a cask's applications live on this machine and what their bundles say.
    // None of these fails: what cannot be read gives nullopt or an empty list. Locations are
    // paths on this machine (macOS paths inside the platform root); none is checked to exist.

    using AppEntry = InfoPayload::Cask::Artifact::App;

    /// The two version texts of a bundle's Info.plist.
    struct BundleVersions {
        std::string shortVersion;          // the version a person sees
        std::optional<std::string> build;  // "CFBundleVersion", trimmed; none when empty
        friend bool operator==(const BundleVersions&, const BundleVersions&) = default;
    };

    /// The version rules of the application scanner, which sits above this area: the version a
    /// person sees in an Info.plist, the version a product-specific file records, and the version
    /// an install4j installation records. The caller passes the scanner's own.
    struct BundleVersionRules {
        std::function<std::optional<std::string>(const plist::Dictionary& infoPlist)>
            marketingVersion;
        std::function<std::optional<std::string>(const std::filesystem::path& file)> versionFile;
        std::function<std::optional<std::string>(const std::filesystem::path& bundle,
                                                 const plist::Dictionary& infoPlist)>
            install4jVersion;
    };

    /// Runs pkgutil with the arguments; its standard output, nullopt unless it exited with 0.
    using PkgutilRun =
        std::function<std::optional<std::string>(const std::vector<std::string>& arguments)>;

    /// The app entries of all the cask's artifacts in order; without any, the cask's display
    /// names (trimmed, empty ones dropped, ".app" appended where missing), without targets.
    static std::vector<AppEntry> appsToRead(const InfoPayload::Cask& cask);
    /// For each entry: its target when absolute or under "~/", then "/Applications",
    /// "~/Applications" and "/Applications/Utilities" with the entry's file name.
    static std::vector<std::filesystem::path> appLocations(const std::vector<AppEntry>& entries);
    /// Only the target locations of `appLocations`.
    static std::vector<std::filesystem::path> namedLocations(const std::vector<AppEntry>& entries);

    /// "CFBundleIdentifier" of the bundle's Info.plist, trimmed of spaces and tabs.
    static std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle);
    /// The visible version (by `rules.marketingVersion`) and the build; nullopt without the first.
    static std::optional<BundleVersions> bundleVersions(const std::filesystem::path& bundle,
                                                        const BundleVersionRules& rules);
    static std::optional<std::string> shortVersion(const std::filesystem::path& bundle,
                                                   const BundleVersionRules& rules);
    /// The version something other than the Info.plist versions says is installed: an installer
    /// package receipt, a product's version file, then an install4j record.
    static std::optional<std::string> recordedVersion(const std::filesystem::path& bundle,
                                                      const std::filesystem::path& receipts,
                                                      const std::filesystem::path& volume,
                                                      const BundleVersionRules& rules);

    /// The application bundles that the installer packages matching `pattern` placed, each once,
    /// apps inside apps left out. Runs pkgutil 1 + 2n times for n packages.
    static std::vector<std::filesystem::path> receiptApps(std::string_view pattern,
                                                          const PkgutilRun& run);
    /// The same through the tools' pkgutil, each run bounded by `pkgutilTimeLimitSeconds` and
    /// `pkgutilOutputLimit` (a longer listing counts as no answer).
    static std::vector<std::filesystem::path> receiptApps(std::string_view pattern,
                                                          const MacTools& tools);
    static constexpr double pkgutilTimeLimitSeconds = 60.0;
    static constexpr std::int64_t pkgutilOutputLimit = 0x4000000;  // 64 MiB

    /// Whether the file (not followed when a link) belongs to another user than this process's
    /// effective one; nullopt when it cannot be examined.
    static std::optional<bool> ownedByAnotherUser(const std::filesystem::path& file);
};

/// JSON: an object with "capturedAt" (seconds since 2001-01-01, required), "executable" (the
/// file URL's text; left out when absent, missing or null read as absent) and "packages" (the
/// package records, required). A missing required key, a value of the wrong type, an executable
/// that is not a file URL or one package that does not decode throws JsonDecodeError.
void to_json(nlohmann::json& j, const HomebrewInventory& inventory);
void from_json(const nlohmann::json& j, HomebrewInventory& inventory);

}  // namespace quellmark
