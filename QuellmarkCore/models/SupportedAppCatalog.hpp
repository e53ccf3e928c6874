#pragma once
// The built-in catalogue of applications whose versions the general rules read wrongly, or whose
// updates come from somewhere their bundles do not say, each with the small rule that sets it
// right: where to read the installed version, how to bring installed and published versions into
// a comparable form, and where the updates come from.
//
// Every table is keyed by lower-case bundle identifier and every lookup lower-cases the
// identifier it is given. Nothing here fails: an unlisted application, a missing value or one of
// the wrong type gives none, false or the input unchanged.
//
// Web addresses on a vendor's own site take their hosts from `VendorHosts` (placeholders until the
// real hosts are set). Entries that name a developer's personal account are written with a
// "{…}" placeholder, which no bundle identifier or repository parse can match, so they stay inert
// until filled in.
//
// Thread contract: static pure functions over immutable tables, built once on first use (thread
// safe); call from any thread at once.

#include "QuellmarkCore/models/ExecutableVersion.hpp"
#include "QuellmarkCore/models/PackageReceiptVersion.hpp"
#include "QuellmarkCore/models/GitHubRepository.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct InstalledApp;

class SupportedAppCatalog {
  public:
    SupportedAppCatalog() = delete;

    /// Names withheld from the built-in tables, to be filled in; a "{…}" text never matches.
    struct WithheldNames {
        static constexpr std::string_view macMTPOwner = "{macmtp-repository-owner}";
        static constexpr std::string_view personalRepositoryApp1 = "{personal-repository-app-1}";
        static constexpr std::string_view personalRepository1 = "{personal-repository-1}";
        static constexpr std::string_view personalRepositoryApp2 = "{personal-repository-app-2}";
        static constexpr std::string_view personalRepository2 = "{personal-repository-2}";
        static constexpr std::string_view switchBundleID = "{switch-developer-bundle-id}";
        static constexpr std::string_view batteriesBundleID = "{batteries-developer-bundle-id}";
    };

    /// When a build label stands for the version.
    enum class LabelReading {
        /// Only while the short version equals `whileShortVersion`.
        whileShortVersionIs,
        /// When it is a dotted number of three or more parts newer than the short version.
        aheadOfShortVersion,
    };
    struct BuildLabelRule {
        std::string key;  // the Info.plist key holding the label
        LabelReading reading = LabelReading::whileShortVersionIs;
        std::string whileShortVersion;  // for `whileShortVersionIs`
    };
    struct DevelopmentCask {
        std::string token;
        std::string versionPattern;  // searched, not anchored
    };

    template <class Value>
    using Table = std::map<std::string, Value, std::less<>>;
    using Set = std::set<std::string, std::less<>>;

    /// The catalogue's tables, keyed by lower-case bundle identifier (`installerCasks` by cask
    /// token).
    struct Entries {
        /// identifier → (architecture name → feed address).
        Table<std::map<std::string, std::string, std::less<>>> sparkleFeeds;
        Table<BuildLabelRule> buildLabels;
        Table<std::string> assemblyPaths;
        Table<std::string> versionFiles;
        /// Kept in the order they were listed, for `executableVersionPaths`.
        std::vector<std::pair<std::string, ExecutableVersionRule>> executableVersions;
        Table<PackageReceiptRule> packageReceipts;
        Table<DevelopmentCask> developmentCasks;
        Table<std::string> developmentSignedPublishers;  // → team identifier
        /// How many leading dotted components the installed short version carries in front of
        /// the published version.
        Table<std::size_t> leadingComponentsToDrop;
        Table<Set> placeholderShortVersions;
        Set releaseInLabel;
        /// Applications whose trailing letters appear only in file names, never in versions.
        Set lettersOnlyInFileNames;
        Set installerCasks;
        Set appStoreManagedBundleIDs;
        Set notCaskManagedBundleIDs;
        Table<std::string> casksByBundleID;
        Table<std::string> vendorPages;   // → absolute address
        Table<std::string> repositories;  // → "owner/name"
    };

    /// The entries built into the program (made once, never changed).
    static const Entries& builtIn();

    // --- Tables other areas read directly ---

    /// Applications that take the App Store route without a store receipt.
    static const Set& appStoreManagedBundleIDs() { return builtIn().appStoreManagedBundleIDs; }
    /// Applications no Homebrew cask may be matched to.
    static const Set& notCaskManagedBundleIDs() { return builtIn().notCaskManagedBundleIDs; }
    /// The cask that carries each listed application.
    static const Table<std::string>& casksByBundleID() { return builtIn().casksByBundleID; }
    /// Casks whose releases are online installers that update themselves.
    static const Set& installerCasks() { return builtIn().installerCasks; }

    // --- Lookups ---

    /// The per-architecture appcast for the application ("arm64" or "x86_64", exact), else the
    /// application's own feed.
    static std::optional<Url> sparkleFeed(const InstalledApp& app, std::string_view architecture,
                                          const Entries& entries = builtIn());

    /// Answers "the value under this Info.plist key, when it is a text".
    using InfoTextLookup = std::function<std::optional<std::string>(std::string_view key)>;
    /// The version an Info.plist states through a build label, when its rule says the label is
    /// the version.
    static std::optional<std::string> buildLabel(const InfoTextLookup& info,
                                                 const Entries& entries = builtIn());

    /// For applications that write their release inside a label ("R 4.4.1 GUI 1.80"), the
    /// release number; the short version unchanged otherwise.
    static std::string statedVersion(std::optional<std::string_view> bundleID,
                                     std::string_view shortVersion,
                                     const Entries& entries = builtIn());
    /// The short version is one the application reports while its real version lies elsewhere.
    static bool reportsPlaceholderVersion(std::string_view bundleID, std::string_view shortVersion,
                                          const Entries& entries = builtIn());
    /// The installed build is the application's fixed build label, not a number.
    static bool isReadByBuildLabel(std::string_view bundleID, std::string_view build,
                                   const Entries& entries = builtIn());
    /// Two readings of one application differ only because the reading rule changed.
    static bool onlyTheReadingMoved(const InstalledApp& from, const InstalledApp& to,
                                    const Entries& entries = builtIn());

    /// The installed short version to hold against published versions.
    static std::string comparableInstalledVersion(std::string_view bundleID,
                                                  std::string_view shortVersion,
                                                  const Entries& entries = builtIn());
    /// The published version to hold against the installed short version.
    static std::string comparablePublishedVersion(std::string_view bundleID,
                                                  std::string_view version,
                                                  const Entries& entries = builtIn());

    /// The development cask for a development build's version.
    static std::optional<std::string> developmentCask(std::string_view bundleID,
                                                      std::string_view version,
                                                      const Entries& entries = builtIn());
    static std::optional<Url> vendorPage(std::string_view bundleID,
                                         const Entries& entries = builtIn());
    static std::optional<GitHubRepository> githubRepository(std::string_view bundleID,
                                                            const Entries& entries = builtIn());

    static std::optional<std::string> assemblyPath(std::string_view bundleID,
                                                   const Entries& entries = builtIn());
    static std::optional<std::string> versionFile(std::string_view bundleID,
                                                  const Entries& entries = builtIn());
    static std::optional<ExecutableVersionRule> executableVersionRule(
        std::string_view bundleID, const Entries& entries = builtIn());
    /// For a bundle that states no version, the version its executable carries after the
    /// listed marker.
    static std::optional<std::string> executableVersion(const std::filesystem::path& bundle,
                                                        std::string_view bundleID,
                                                        std::string_view statedVersion,
                                                        const Entries& entries = builtIn());
    static std::optional<PackageReceiptRule> packageReceiptRule(std::string_view bundleID,
                                                                const Entries& entries = builtIn());
    /// The team whose development-certificate signature does not make a development build.
    static std::optional<std::string> developmentSignedPublisher(
        std::string_view bundleID, const Entries& entries = builtIn());
    /// Every `path` of the executable-version table, in the table's order.
    static std::vector<std::string> executableVersionPaths(const Entries& entries = builtIn());
};

}  // namespace quellmark
