#pragma once
// The update source for applications that Homebrew casks describe, and Homebrew's public cask
// index read as records: one `CaskEntry` per cask with the facts derived from its artifacts while
// it is decoded, the running Mac in Homebrew's terms (`Platform`), the choice of the variation,
// language download and Apple-silicon floor that apply to it, and the identity evidence (names,
// identifiers, Mozilla channels) that ties an installed application to a cask.
//
// The cask object and its variations are read strictly (a wrong value fails the cask, and the
// index list with it); everything inside an artifact, a stanza, a language variation, a flag and
// the requirements is read leniently.
//
// The index is fetched once and shared: served from memory for the cache lifetime, one load
// joined by every concurrent caller, a failure repeated without a request for 60 seconds. An
// answer without a body is a failure too (it would otherwise stand for an empty Homebrew for six
// hours).
//
// Thread contract: the records and static members are plain values and pure functions; any
// thread. A source object may be asked from any thread at once: the index load is a
// `CoalescedLoad` (its own mutex, never held across the fetch), and the catalogue of the Mac's own
// Homebrew is guarded by one private mutex that no call holds while waiting.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "QuellmarkCore/models/CaskGeneration.hpp"
#include "QuellmarkCore/models/GitHubRepository.hpp"
#include "QuellmarkCore/models/HomebrewAdoptCask.hpp"
#include "QuellmarkCore/models/ReleaseStability.hpp"
#include "QuellmarkCore/models/UpdateSource.hpp"
#include "QuellmarkCore/sources/homebrew/CaskMatch.hpp"
#include "QuellmarkCore/sources/homebrew/VendorPageSource.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/CoalescedLoad.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class HTTPClient;
struct HomebrewPackage;

class HomebrewCaskSource final : public UpdateSource,
                                 public VendorPageSource,
                                 public HomebrewCaskMatching {
  public:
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

        // Identity lists, computed on every read over the artifacts in order (none: empty).
        /// Every artifact's `strongIDs`, then `weakIDs()`.
        std::vector<std::string> publishedIDs() const;
        /// Every artifact's `weakIDs`, then the name-bound identifiers whose last part,
        /// normalised, is one of `ownNames()`.
        std::vector<std::string> weakIDs() const;
        std::vector<std::string> packageReceiptIDs() const;
        std::vector<std::string> quitIDs() const;
        /// The normalised names of its application bundles (without extension) and its display
        /// names; never an empty key.
        std::set<std::string> ownNames() const;
        /// (identifier, file) pairs of `publishedIDs()` and the shipped bundle names.
        std::vector<std::pair<std::string, std::string>> ownApps() const;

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

    // --- Identity evidence (pure) ---

    /// Lower-cased, keeping only letters and numbers: the key of every name test. May be empty.
    static std::string normalized(std::string_view text);
    /// The token's "-" words that some own name holds; all of them when none does.
    static std::set<std::string> productWords(std::string_view token,
                                              const std::set<std::string>& ownNames);
    /// Both have at least two dotted parts and the first two agree (letter case ignored).
    static bool samePublisher(std::string_view a, std::string_view b);
    /// The cask quits only other publishers' applications.
    static bool quitsAnotherApp(const std::vector<std::string>& quitIDs, std::string_view bundleID);
    static bool installs(const CaskEntry& cask, std::string_view fileName);
    static bool receipt(std::string_view receiptID, std::string_view bundleID);
    static bool soleReceipt(const CaskEntry& cask, std::string_view bundleID);
    static bool tokenBegins(std::string_view token, std::string_view name);
    /// `tokenBegins`, or the name without its all-digit words normalises to the token.
    static bool tokenMatches(std::string_view token, std::string_view name);
    /// The cask names this application (`fileName` without ".app").
    static bool names(const CaskEntry& cask, std::string_view appName, std::string_view fileName);
    /// The cask names a different product whose name the application's extends.
    static bool namesAnotherProduct(const CaskEntry& cask, std::string_view appName,
                                    std::string_view fileName);
    static std::optional<CaskGeneration> generation(std::string_view name) {
        return CaskGeneration::inName(name);
    }
    /// A run of letters and digits of "name fileName" is the edition word, or the bundle
    /// identifier ends with it.
    static bool namesTheEdition(std::string_view edition, const InstalledApp& app);
    /// For a token "name@digits", the entry of `byToken` for "name".
    static const CaskEntry* mainCask(
        const CaskEntry& cask, const std::unordered_map<std::string, const CaskEntry*>& byToken);

    struct MozillaBundleChannel {
        std::string base;     // "firefox" or "thunderbird"
        std::string channel;  // as the bundle declares it
        friend bool operator==(const MozillaBundleChannel&, const MozillaBundleChannel&) = default;
    };
    using ChannelReader =
        std::function<std::optional<std::string>(const std::filesystem::path& bundle)>;
    /// The channel a Firefox or Thunderbird copy declares (size-capped bundle reads).
    static std::optional<MozillaBundleChannel> mozillaChannel(const InstalledApp& app);
    static std::optional<MozillaBundleChannel> mozillaChannel(std::string_view bundleID,
                                                              const std::filesystem::path& bundle,
                                                              const ChannelReader& declared);
    /// The cask of a Mozilla channel; nothing for a channel without one.
    static std::optional<std::string> mozillaToken(std::string_view base, std::string_view channel);

    /// A cask token naming a prerelease ("firefox@beta", "vlc-nightly"; not "firefox@esr").
    static bool isPrerelease(std::string_view token);

    // --- Choice among candidates (pure) ---

    /// The chosen cask or the refusal code; exactly one is set.
    struct Choice {
        std::optional<CaskEntry> cask;
        std::optional<std::string> refusal;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    /// Picks at most one of the casks that share the application's file or display name
    /// (`candidates` in index order, disproved casks already removed).
    static Choice choose(const std::vector<CaskEntry>& candidates, std::string_view appName,
                         std::string_view fileName, std::string_view bundleID,
                         const std::optional<std::string>& identity);

    // --- The source ---

    /// Homebrew's public cask index.
    static constexpr std::string_view kIndexAddress = "https://formulae.brew.sh/api/cask.json";
    /// How long a failed load is repeated without a new request.
    static constexpr std::chrono::duration<double> kFailureLifetime = kSharedLoadFailureLifetime;

    /// The casks the user has said are not the application with this row identity.
    using DisprovedCasks = std::function<std::set<std::string>(const std::string& appID)>;

    /// The five lookups built from one index document. Entries live in `entries`; the maps point
    /// into it, so a shared `Indexes` is read without copies.
    struct Indexes {
        std::vector<CaskEntry> entries;  // in index order
        /// Last path component of an installed application name, lower-cased; once per mention.
        std::unordered_map<std::string, std::vector<const CaskEntry*>> byFileName;
        /// Lower-cased token; a later cask of the same token wins.
        std::unordered_map<std::string, const CaskEntry*> byToken;
        /// Lower-cased bundle identifier to the lower-cased token of the one cask it identifies.
        std::unordered_map<std::string, std::string> byBundleID;
        /// Bundle identifiers that identify their cask only weakly.
        std::unordered_set<std::string> weakIdentities;
        /// Normalised display name of a cask without an application file name.
        std::unordered_map<std::string, std::vector<const CaskEntry*>> byDisplayName;

        /// Builds every lookup in one pass over the decoded casks.
        static std::shared_ptr<const Indexes> building(std::vector<CaskEntry> casks);
    };

    /// A cask the Mac's own Homebrew knows, with the version it would install.
    struct BrewCask {
        std::string version;  // never empty
        std::optional<std::string> url;
        std::optional<std::string> sha256;
        friend bool operator==(const BrewCask&, const BrewCask&) = default;
    };

    HomebrewCaskSource(std::shared_ptr<HTTPClient> client, Url indexURL, Platform platform,
                       std::chrono::duration<double> cacheLifetime, DisprovedCasks disprovedCasks,
                       std::shared_ptr<Clock> clock = nullptr, TaskPool* pool = nullptr);
    ~HomebrewCaskSource() override;
    HomebrewCaskSource(const HomebrewCaskSource&) = delete;
    HomebrewCaskSource& operator=(const HomebrewCaskSource&) = delete;

    const Platform& platform() const noexcept;

    /// The index every lookup reads: fresh from memory, joined, or loaded; throws the load's
    /// failure (also the remembered one) and `CancelledError`.
    std::shared_ptr<const Indexes> loadIndex(std::stop_token stop = {});
    /// The last index loaded, even when stale; null before the first success.
    std::shared_ptr<const Indexes> storedIndex() const;

    /// Package receipt identifier (as the cask writes it) to the token of the one package-only
    /// cask that installs it.
    std::map<std::string, std::string> packageOnlyReceiptIndex(std::stop_token stop = {});
    /// Lower-cased screen-saver file name to the token of the one cask that installs it.
    std::map<std::string, std::string> screenSaverIndex(std::stop_token stop = {});
    /// Lower-cased preference-pane file name to the token of the one cask that installs it.
    std::map<std::string, std::string> prefPaneIndex(std::stop_token stop = {});

    /// Replaces the catalogue of the Mac's own Homebrew with the casks among `packages` that
    /// have an available version, keyed by lower-cased name and full name.
    void adoptHomebrewCatalogue(const std::vector<HomebrewPackage>& packages);
    std::map<std::string, BrewCask> brewCatalogue() const;
    /// The casks disproved for the application with this row identity.
    std::set<std::string> disprovedCasks(const std::string& appID) const;

    // --- Matching ---

    /// The cask the ladder of evidence found, with its match; a refusal comes with no cask.
    struct Evidence {
        std::optional<CaskEntry> cask;
        CaskMatch match;
    };
    /// The ladder over loaded indexes: Mozilla channel, Homebrew's own record, development and
    /// catalogue casks, published identifier, file name, display name; else the strongest note
    /// against a candidate as the refusal. Reads the bundle only for a Mozilla channel.
    Evidence evidenceMatch(const InstalledApp& app, const Indexes& indexes) const;
    /// The ladder's match, refused "separate-product:" when the matched cask names a product the
    /// catalogue keeps apart from this one. Throws the index load's failure.
    CaskMatch identityMatch(const InstalledApp& app, std::stop_token stop) override;
    /// The file name of a separate application the cask of `token` installs instead of `app`.
    std::optional<std::string> separateApp(std::string_view token, const InstalledApp& app,
                                           std::stop_token stop = {});
    static std::optional<std::string> separateApp(const CaskEntry& cask, const InstalledApp& app,
                                                  const Platform& platform);
    /// An identifier among the cask's quit, published and receipt identifiers that names a
    /// product kept separate from `bundleID`.
    static std::optional<std::string> separateProduct(const CaskEntry& cask,
                                                      std::string_view bundleID);

    // --- Releases ---

    UpdateChannel channel() const override;
    /// The matched cask's release for this Mac; declines (SourceDeclined) a retired cask, one
    /// without a version, an older ESR line, another developer channel and a cask that now
    /// installs a separate app.
    std::optional<RemoteRelease> latestRelease(const InstalledApp& app, std::stop_token stop,
                                               const SourceContext& context) override;
    /// The release of the cask `token` (for `app` when given). SourceDeclined passes through.
    std::optional<RemoteRelease> release(std::string_view token, const InstalledApp* app,
                                         std::stop_token stop = {});
    /// The release of a cask that installs screen savers / preference panes; a decline is none.
    std::optional<RemoteRelease> releaseForScreenSaver(std::string_view token,
                                                       std::stop_token stop = {});
    std::optional<RemoteRelease> releaseForPrefPane(std::string_view token,
                                                    std::stop_token stop = {});
    /// One cask read into a release for this Mac (the Mac's own Homebrew's version overriding the
    /// index's for a copy Homebrew installed).
    std::optional<RemoteRelease> remoteRelease(const CaskEntry& cask, const InstalledApp* installed,
                                               const std::optional<std::string>& language) const;

    using MacOSRequirement = std::optional<std::map<std::string, std::vector<std::string>>>;
    /// Every operator of the requirement holds for the current "major.minor".
    static bool satisfies(std::string_view current, const MacOSRequirement& macOS);
    /// The lowest ">=" version when only that minimum keeps this Mac out.
    static std::optional<std::string> floorAboveThisMac(std::string_view current,
                                                        const MacOSRequirement& macOS);
    static bool runs(std::string_view architecture,
                     const std::optional<std::vector<std::string>>& arch);
    static ReleaseStability stability(std::string_view token, const InstalledApp* installed);
    /// The Homebrew language of the copy's declared locale, for a cask with language downloads.
    static std::optional<std::string> copyLanguage(
        const CaskEntry& cask, const std::optional<std::filesystem::path>& copy);
    struct ESRLines {
        std::string cask;
        std::string installed;
        friend bool operator==(const ESRLines&, const ESRLines&) = default;
    };
    /// For an ESR copy: the cask's and the copy's lines when the cask's is older.
    static std::optional<ESRLines> olderESRLine(const InstalledApp& app,
                                                std::string_view caskVersion);
    /// The cask's homepage when it is an https address.
    static std::optional<Url> homePage(const CaskEntry& cask);
    static std::optional<Url> notesPage(const std::optional<std::string>& homepage,
                                        const std::optional<std::string>& download);
    static std::optional<GitHubRepository> releasesRepository(
        const std::optional<std::string>& homepage, const std::optional<std::string>& download);
    static std::optional<GitHubRepository> githubRepository(std::string_view from);

    // --- Adoption and pages ---

    std::optional<HomebrewAdoptCask> adoptCask(const InstalledApp& app, std::stop_token stop = {});
    std::optional<GitHubRepository> githubRepository(const InstalledApp& app,
                                                     std::stop_token stop = {});
    /// Never throws: a load failure is no page.
    std::optional<Url> vendorPage(const InstalledApp& app, std::stop_token stop) override;
    /// From the stored indexes, stale or not, never loading: lower-cased bundle identifier to
    /// the https home page of the live cask it strongly identifies.
    std::map<std::string, Url> knownHomePages(const std::vector<std::string>& bundleIDs) const;

  private:
    std::optional<std::string> otherGeneration(const CaskEntry& cask,
                                               const InstalledApp& app) const;
    std::optional<RemoteRelease> tapRelease(const InstalledApp& app) const;
    std::optional<RemoteRelease> releaseInstalling(std::string_view token,
                                                   std::vector<std::string> Artifact::*names,
                                                   std::stop_token stop);
    /// The matched cask for the adoption and page questions: none without a match or when it
    /// names a separate product.
    std::optional<Evidence> matchedCask(const InstalledApp& app, const Indexes& indexes) const;

    std::map<std::string, std::string> fileNameIndex(std::vector<std::string> Artifact::*names,
                                                     std::stop_token stop);

    std::shared_ptr<HTTPClient> client_;
    Url indexURL_;
    Platform platform_;
    DisprovedCasks disprovedCasks_;
    mutable std::mutex catalogueMutex_;
    std::map<std::string, BrewCask> brewCatalogue_;
    std::unique_ptr<CoalescedLoader<Indexes>> load_;  // last: its end joins a running load
};

/// The vocabulary of identifiers: what a cask's identifiers and homepage say about its vendor,
/// and which cask owns a bundle identifier.
class CaskIdentity {
  public:
    CaskIdentity() = delete;

    /// The main web hosts of the five code forges.
    static const std::set<std::string, std::less<>>& forges();
    /// Words that never count as a component of an identity ("com", "app", "github", ...).
    static const std::set<std::string, std::less<>>& generic();

    /// The meaningful words of an identifier: split at ".", "-", "_", generic words dropped.
    static std::set<std::string> components(std::string_view identifier);
    /// The words of a homepage: its domain's, a forge owner's, or a pages site's account.
    static std::set<std::string> homepageComponents(const std::optional<std::string>& homepage);
    /// The cask's identifiers speak for another vendor than the installed bundle identifier.
    static bool contradicts(std::string_view bundleID, const std::vector<std::string>& caskIDs,
                            const std::optional<std::string>& homepage,
                            const std::set<std::string>& productWords);
    /// The suite's main application when the installed one is only a member the cask quits.
    static std::optional<std::string> suiteApp(const std::vector<std::string>& quits,
                                               const std::set<std::string>& productWords,
                                               std::string_view bundleID);
    /// (identifier, file) pairs in which the identifier's last part names the shipped file.
    static std::vector<std::pair<std::string, std::string>> ownApps(
        const std::vector<std::string>& identifiers, const std::vector<std::string>& shipped);

    struct Record {
        std::string token;  // lower-cased
        std::vector<std::string> strong;
        std::vector<std::string> weak;
    };
    struct Resolution {
        std::unordered_map<std::string, std::string> index;  // lower-cased identifier to token
        std::unordered_set<std::string> weakOnly;
    };
    /// One owner per identifier: a strong claim beats weak ones, and an identifier claimed by
    /// two casks at the same strength belongs to none.
    static Resolution resolve(const std::vector<Record>& records);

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
