#pragma once
// The document `brew info --json=v2 --installed` prints: every installed formula and cask. It is
// decoded from the command's output, turned into package records at once and dropped; it is never
// stored or written.
//
// Reading is strict where the inventory depends on a key and lenient inside a cask's artifacts:
// a required key that is missing or null, or any read key of the wrong JSON type (an integer with
// a fraction, a number where a Boolean belongs), fails the whole document with a JsonDecodeError
// naming the key path; so does one bad formula or cask entry. An artifact, a cask's `installed`
// and `languages` values never fail: an odd shape gives the empty value. Keys not listed here are
// ignored.
//
// Each artifact object is condensed while decoding into a summary of what it ships, whether it
// needs an administrator, whether it installs through a package or an installer, and the
// identifiers that recognise the cask's software.
//
// Thread contract: immutable values and pure functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct InfoPayload {
    struct Formula {
        struct Versions {
            std::optional<std::string> stable;
            std::optional<bool> bottle;  // whether Homebrew offers bottles at all
            friend bool operator==(const Versions&, const Versions&) = default;
        };
        /// One installed version.
        struct Receipt {
            std::string version;
            std::optional<bool> installedOnRequest;
            friend bool operator==(const Receipt&, const Receipt&) = default;
        };
        /// The `service` key holds something other than null; its content is not read.
        struct ServiceMarker {
            friend bool operator==(const ServiceMarker&, const ServiceMarker&) = default;
        };
        struct Bottle {
            struct Stable {
                struct File {
                    /// ":any", ":any_skip_relocation" or the cellar the bottle was built for.
                    std::optional<std::string> cellar;
                    friend bool operator==(const File&, const File&) = default;
                };
                /// By bottle tag ("sonoma", "arm64_sonoma", "all").
                std::optional<std::map<std::string, File>> files;
                friend bool operator==(const Stable&, const Stable&) = default;
            };
            std::optional<Stable> stable;
            friend bool operator==(const Bottle&, const Bottle&) = default;
        };

        std::string name;
        std::string fullName;
        std::optional<std::string> tap;
        Versions versions;
        std::optional<std::int64_t> revision;
        std::optional<std::vector<Receipt>> installed;
        std::optional<bool> outdated;
        std::optional<bool> pinned;
        std::optional<bool> disabled;
        std::optional<std::string> desc;
        std::optional<std::string> homepage;
        std::optional<std::vector<std::string>> dependencies;
        std::optional<ServiceMarker> service;
        std::optional<bool> deprecated;
        std::optional<Bottle> bottle;

        /// The stable version with "_<revision>" for a revision above 0; empty without a stable
        /// version.
        std::string packageVersion() const;
        /// True when a bottle usable by this installation exists, false when Homebrew offers
        /// none, nullopt when that cannot be told. `executable` is the `brew` in use.
        std::optional<bool> compatibleBottle(
            const std::optional<std::string>& tag,
            const std::optional<std::filesystem::path>& executable) const;

        friend bool operator==(const Formula&, const Formula&) = default;
    };

    /// A cask's installed version or versions: a string or an array of strings; any other shape
    /// gives an empty list.
    struct InstalledVersions {
        std::vector<std::string> values;
        friend bool operator==(const InstalledVersions&, const InstalledVersions&) = default;
    };

    struct Cask {
        struct Languages {
            std::vector<std::string> values;
            friend bool operator==(const Languages&, const Languages&) = default;
        };
        struct CaskDependencies {
            std::optional<std::vector<std::string>> formula;
            std::optional<std::vector<std::string>> cask;
            friend bool operator==(const CaskDependencies&, const CaskDependencies&) = default;
        };
        /// The summary of one element of `artifacts`.
        struct Artifact {
            struct App {
                std::string name;                   // the bundle's file name as the cask states it
                std::optional<std::string> target;  // where the cask moves it, when it says
                friend bool operator==(const App&, const App&) = default;
            };
            std::vector<App> apps;
            bool needsAdministrator = false;
            bool installsPackage = false;
            std::optional<std::string> manualInstaller;
            std::vector<std::string> pkgutilPatterns;  // uninstall's, then zap's
            std::vector<std::string> quitIDs;
            std::vector<std::string> shippedApps;  // apps shipped under their own file name
            std::vector<std::string> identifiers;

            /// Never fails: a value that is not an object gives the empty summary.
            static Artifact condense(const nlohmann::json& value);
            friend bool operator==(const Artifact&, const Artifact&) = default;
        };

        std::string token;
        std::string fullToken;
        std::optional<std::string> tap;
        std::optional<std::string> version;
        std::optional<std::string> url;
        std::optional<std::string> sha256;
        std::optional<InstalledVersions> installed;
        std::optional<bool> outdated;
        std::optional<bool> disabled;
        std::optional<bool> pinned;
        std::optional<std::vector<Artifact>> artifacts;
        std::optional<std::vector<std::string>> name;
        std::optional<std::string> desc;
        std::optional<std::string> homepage;
        std::optional<CaskDependencies> dependsOn;
        std::optional<bool> deprecated;
        std::optional<Languages> languages;

        friend bool operator==(const Cask&, const Cask&) = default;
    };

    std::vector<Formula> formulae;
    std::vector<Cask> casks;

    /// Decodes the command's standard output. Throws JsonDecodeError, whose key is the path of
    /// the failing value ("formulae[2].revision"; empty when the bytes are not JSON at all).
    static InfoPayload decode(std::string_view bytes);

    friend bool operator==(const InfoPayload&, const InfoPayload&) = default;
};

/// Homebrew's bottle tag for a macOS major version ("sonoma" for 14), without an architecture
/// prefix; nullopt for a version not in the table.
std::optional<std::string> bottleTag(int macOSMajorVersion);
/// The bottle tag of the running macOS (`MachineFacts::current()`), looked up at each call.
std::optional<std::string> currentBottleTag();

/// The application identifier that a cask's trash path names ("~/Library/Preferences/
/// com.acme.Editor.plist" gives "com.acme.Editor"); nullopt when none, or an Apple one.
std::optional<std::string> identifierInTrashPath(std::string_view path);

}  // namespace quellmark
