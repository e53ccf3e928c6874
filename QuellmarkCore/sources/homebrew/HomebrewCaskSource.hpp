#pragma once
// Homebrew's public cask index read as records: one `CaskEntry` per cask with the facts derived
// from its artifacts while it is decoded, the running Mac in Homebrew's terms (`Platform`), and
// the choice of the variation, language download and Apple-silicon floor that apply to it.
//
// The cask object and its variations are read strictly (a wrong value fails the cask, and the
// index list with it); everything inside an artifact, a stanza, a language variation, a flag and
// the requirements is read leniently.
//
// Thread contract: plain values and pure functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class HomebrewCaskSource {
  public:
    HomebrewCaskSource() = delete;

    struct Platform;

    /// A Boolean of the index that reads as false when it holds anything but a Boolean.
    struct Flag {
        bool isTrue = false;
        friend bool operator==(const Flag&, const Flag&) = default;
    };

    struct DependsOn {
        /// Requirement operator (">=", ...) to macOS names or versions.
        std::optional<std::map<std::string, std::vector<std::string>>> macos;
        /// The `type` of each architecture requirement ("arm", "intel").
        std::optional<std::vector<std::string>> arch;
        friend bool operator==(const DependsOn&, const DependsOn&) = default;
    };

    /// A per-platform override, keyed by a macOS name or "arm64_" and a macOS name.
    struct Variation {
        std::optional<std::string> version;
        std::optional<std::string> url;
        std::optional<std::string> sha256;
        std::optional<DependsOn> depends_on;
        std::optional<Flag> skip_livecheck;
        std::optional<Flag> caveats_rosetta;
        friend bool operator==(const Variation&, const Variation&) = default;
    };

    struct LanguageVariation {
        std::vector<std::string> languages;
        bool isDefault = false;
        std::optional<std::string> value;
        std::optional<std::string> version;
        std::optional<std::string> url;
        std::optional<std::string> sha256;
        friend bool operator==(const LanguageVariation&, const LanguageVariation&) = default;
    };

    struct LanguageVariations {
        std::vector<LanguageVariation> all;
        friend bool operator==(const LanguageVariations&, const LanguageVariations&) = default;
    };

    /// One element of an "app", "screen_saver" or "prefpane" list.
    struct AppArtifact {
        std::string fileName;
        bool isTarget = false;  // the element was an object and the name came from its "target"
        friend bool operator==(const AppArtifact&, const AppArtifact&) = default;
    };

    /// One object of an "uninstall" or "zap" list.
    struct Stanza {
        std::vector<std::string> processIDs;  // "quit", "launchctl", "login_item", filtered
        std::vector<std::string> quitIDs;     // "quit", filtered
        std::vector<std::string> packageIDs;  // "pkgutil", filtered
        std::vector<std::string> trash;
        std::vector<std::string> delete_;  // "delete"
        friend bool operator==(const Stanza&, const Stanza&) = default;
    };

    /// The facts derived from one element of "artifacts".
    struct Artifact {
        std::optional<std::vector<std::string>> app;
        std::vector<std::string> strongIDs;
        std::vector<std::string> weakIDs;
        std::vector<std::string> packageIDs;
        std::vector<std::string> nameBoundIDs;
        std::vector<std::string> quitIDs;
        std::vector<std::string> installedAppNames;
        bool canLeaveAnApp = false;
        std::vector<std::string> appTargets;  // at most one path
        std::vector<std::string> shippedApps;
        bool installsPackage = false;
        std::vector<std::string> screenSavers;
        std::vector<std::string> prefPanes;

        /// Never fails: an element that is not an object gives empty facts.
        static Artifact decoding(const nlohmann::json& element);
        /// The bundle names under `key` and the object's own "target" whose extension, lower-
        /// cased, is `fileExtension`. No object gives none.
        static std::vector<std::string> bundleNames(const nlohmann::json* object,
                                                    std::string_view key,
                                                    std::string_view fileExtension);
        /// Where the cask puts its application: the first named target, else the first plain
        /// name; under /Applications unless it is a path from the root. At most one element.
        static std::vector<std::string> appTargetsOf(const std::vector<AppArtifact>& elements);

        friend bool operator==(const Artifact&, const Artifact&) = default;
    };

    /// The version, download and requirements that apply to one Mac.
    struct ReleaseFacts {
        std::string version;
        std::optional<std::string> url;
        std::optional<std::string> sha256;
        std::optional<std::map<std::string, std::vector<std::string>>> macOS;
        std::optional<std::vector<std::string>> arch;
        friend bool operator==(const ReleaseFacts&, const ReleaseFacts&) = default;
    };

    /// One cask of the index. Field names are the index's keys.
    struct CaskEntry {
        std::string token;
        std::optional<std::vector<std::string>> name;
        std::string version;
        std::optional<std::string> url;
        std::optional<std::string> homepage;
        std::optional<std::string> sha256;
        std::optional<bool> auto_updates;
        std::optional<std::vector<Artifact>> artifacts;
        std::optional<bool> disabled;
        std::optional<bool> deprecated;
        std::optional<std::string> disable_date;
        std::optional<std::string> disable_reason;
        std::optional<std::string> deprecation_date;
        std::optional<std::string> deprecation_reason;
        std::optional<std::map<std::string, Variation>> variations;
        std::optional<Flag> caveats_rosetta;
        std::optional<LanguageVariations> language_variations;
        std::optional<DependsOn> depends_on;

        /// Strict: throws JsonDecodeError for a missing token or version, or a value of the wrong
        /// type at the level of the cask or of a variation.
        static CaskEntry decoding(const nlohmann::json& object);

        /// Disabled or deprecated because it fails Apple's Gatekeeper check.
        bool retiredForGatekeeper() const;
        /// The sentence shown for a disabled or deprecated cask; nothing for one in service.
        std::optional<std::string> retirementReason() const;

        /// The variation for `platform`, else the language download, else the cask's own values.
        ReleaseFacts release(const Platform& platform,
                             const std::optional<std::string>& language) const;
        /// Seen from an Intel Mac whose variation stopped following the vendor: the newer
        /// version that only Apple silicon gets. Nothing on Apple silicon.
        std::optional<std::string> versionNeedingAppleSilicon(const Platform& platform) const;

        friend bool operator==(const CaskEntry&, const CaskEntry&) = default;
    };

    /// The running Mac in Homebrew's terms.
    struct Platform {
        std::string architecture;  // the build's: "arm64" or "x86_64"
        std::string macOSName;     // "sonoma", ...; empty for a release Homebrew does not name
        std::string macOSVersion;  // major "." minor, such as "14.5"

        /// The build's architecture (the resolver's `builtFor()`) and the running system's
        /// version, which the caller reads; the patch version plays no part.
        static Platform current(std::string architecture, int majorVersion, int minorVersion);
        static std::optional<std::string> macOSNameForMajorVersion(int majorVersion);

        friend bool operator==(const Platform&, const Platform&) = default;
    };

    /// The whole index (a JSON array of casks). One failing cask fails the list: the error names
    /// it and the token is logged, so the loader can keep serving the index it had.
    static std::vector<CaskEntry> decodeIndex(std::string_view text);

    /// The language download for `language`: an exact locale match, else a code whose present
    /// parts all agree, else the default; nothing when none is marked default.
    static std::optional<LanguageVariation> languageVariation(
        const std::vector<LanguageVariation>& variations,
        const std::optional<std::string>& language);
};

/// Identifiers named by a cask's zap paths.
class CaskIdentity {
  public:
    CaskIdentity() = delete;

    /// A dotted name of at least two parts right after one of eight Library folder names.
    static constexpr std::string_view trashPattern =
        "(?:Preferences/|Caches/|Saved Application State/|Containers/|Group Containers/|"
        "HTTPStorages/|WebKit/|Application Scripts/)"
        "([A-Za-z0-9][A-Za-z0-9_-]*(?:\\.[A-Za-z0-9][A-Za-z0-9_-]*)+)";

    /// The application identifier a zap or trash path names, without a file suffix; nothing for
    /// a path outside those folders or an Apple identifier.
    static std::optional<std::string> identifier(std::string_view trashPath);
};

}  // namespace quellmark
