#pragma once
// One installed Homebrew package, a formula or a cask, as the inventory read it from Homebrew's
// info output and from the disk: Homebrew's own facts, the cask's download facts, and what the
// inventory found on disk that contradicts Homebrew's record. The scan cache, the Homebrew
// activity log and the exported package set-up store it in the JSON form below, so its keys are
// fixed.
//
// Every set and map of packages is keyed by `id()`: the kind's raw value, ":" and `fullName`.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct HomebrewPackage {
    enum class Kind { cask, formula };
    /// Whether a cask's application is still where Homebrew put it.
    enum class AppOnDisk {
        present,
        missing,    // gone, yet Homebrew still has its record
        unlocated,  // the inventory could not find it, so cannot tell whether it updated itself
    };

    Kind kind = Kind::formula;
    std::string name;      // the formula name or cask token
    std::string fullName;  // tap-qualified for a package of another tap
    std::string tap;       // empty when Homebrew names none
    std::vector<std::string> installedVersions;  // the last is the current one
    std::string availableVersion;  // a cask's may carry a build after a comma
    bool isOutdated = false;
    bool isPinned = false;  // pinned in Homebrew itself
    bool isDisabled = false;
    bool installedOnRequest = false;
    // Casks: what the copy on disk says against Homebrew's record.
    std::optional<std::string> currentOnDisk;
    std::optional<AppOnDisk> appOnDisk;
    std::optional<std::string> otherChannelOnDisk;
    std::optional<std::string> otherAppOnDisk;
    std::optional<std::string> versionOnDisk;
    std::optional<std::string> packageDescription;
    std::optional<std::string> homepage;
    std::optional<std::vector<std::string>> dependencies;
    std::optional<std::vector<std::string>> appPaths;
    std::optional<bool> hasService;
    std::optional<bool> isDeprecated;
    std::optional<bool> bottleAvailable;
    std::optional<bool> needsAdministrator;
    std::optional<std::string> downloadURL;
    std::optional<std::string> sha256;
    std::optional<bool> installsPackage;
    std::optional<std::string> manualInstaller;  // an installer the cask only downloads
    std::optional<std::string> language;

    static std::string_view rawValue(Kind kind) noexcept;
    static std::string_view rawValue(AppOnDisk where) noexcept;

    /// "cask:" or "formula:" followed by `fullName`.
    std::string id() const;
    /// Outdated, and nothing on disk says the update is already there, elsewhere or manual.
    bool needsUpdate() const;
    /// Homebrew may be asked to update it: it needs an update, is neither pinned nor disabled,
    /// and does not offer something older than the newest recorded version.
    bool canUpdate() const;
    /// A cask offers a version that is not newer than the newest version Homebrew records for
    /// it (an equal one counts); false for a formula, an offer without a number, or when no
    /// recorded version holds a number.
    bool offersSomethingOlder() const;
    /// The first non-empty comma-separated piece of `availableVersion` (a cask's version without
    /// its build), or `availableVersion` itself when it has none.
    std::string displayAvailableVersion() const;
    /// From a tap other than Homebrew's own "homebrew/core" and "homebrew/cask" (exact names).
    bool isTapPackage() const;
    /// The application named by the first of `appPaths`; none without one.
    std::optional<std::string> appName() const;
    /// Belongs in the installed list: dependencies are shown, it was installed on request or is
    /// a cask; a formula installed only as a dependency is listed while it needs an update.
    bool isListed(bool showingDependencies) const;
    /// A cask whose application is gone while Homebrew keeps its record.
    bool isLeftoverRecord() const;
    /// For a cask that only downloads an installer: its homepage, else its download address,
    /// whichever is first an https address with a host.
    std::optional<Url> manualInstallerDownload() const;

    // Why no update is offered for a cask whose copy on disk contradicts Homebrew's record, and
    // the short line the package list shows under its name; none where they do not apply.
    std::optional<std::string> manualInstallerVerdict() const;
    std::optional<std::string> manualInstallerVersionLine() const;
    std::optional<std::string> otherAppVerdict() const;
    std::optional<std::string> otherAppVersionLine() const;
    std::optional<std::string> otherChannelVerdict() const;
    std::optional<std::string> otherChannelVersionLine() const;
    std::optional<std::string> versionOnDiskLine() const;
    std::optional<std::string> versionOnDiskVerdict() const;
    /// The last installed version, or empty text.
    std::string currentVersion() const;

    /// The short name a token ends in: its last non-empty "/"-separated part ("acme/tools/foo"
    /// gives "foo"), or the token itself when it has none.
    static std::string_view tokenName(std::string_view token);

    /// The last path component without a trailing ".app"; none when nothing is left.
    static std::optional<std::string> appName(std::string_view path);

    friend bool operator==(const HomebrewPackage&, const HomebrewPackage&) = default;
};

/// JSON: the field names as keys. "kind" to "installedOnRequest" are always written and required
/// when read; the optional fields are written only when present and read missing or null as
/// absent. A "kind" or "appOnDisk" other than the exact raw values, or a value of the wrong type,
/// throws JsonDecodeError. Unknown keys are ignored.
void to_json(nlohmann::json& j, const HomebrewPackage& package);
void from_json(const nlohmann::json& j, HomebrewPackage& package);

}  // namespace quellmark
