#pragma once
// The one record of the program's settings and of the person's decisions about single
// applications, and the file "preferences.json" that holds it.
//
// The record is a plain value: every reader gets its own copy. The file is the only shared state;
// it is read whole at every call (no cache, so long-lived services see a change made a moment
// ago) and changed only through one read-modify-write cycle at a time per file, within this
// process (a mutex) and between processes (`flock` on "<file>.lock" beside it), so two writers
// changing different keys both keep their change. Writes are atomic. A file that exists but
// cannot be read or decoded is never written over: `update`, `updateOrThrow` and `saveOrThrow`
// throw `StorageFault`, and `moveDamagedFileAside`
// sets it aside under a dated name when the person chooses to start afresh.
//
// Thread contract: every static operation may be called from any thread; a record is a value.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/install/IdentitySwitch.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/preferences/Lenient.hpp"
#include "QuellmarkCore/preferences/ManualSourceOverride.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/sources/github/SourceChannelPreference.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {

/// The preferences file exists but could not be read or decoded, so it was not written over.
class StorageFault : public QuellmarkError {
  public:
    explicit StorageFault(std::filesystem::path location);
    const std::filesystem::path& location() const noexcept { return location_; }
    friend bool operator==(const StorageFault& a, const StorageFault& b) {
        return a.location_ == b.location_;
    }

  private:
    std::filesystem::path location_;
};

/// An offer that a version pin alone holds back, and the pin. Identified by the application's id.
struct PinnedUpdate {
    AvailableUpdate update;
    VersionPin pin;

    const std::string& id() const noexcept { return update.app.id; }
    /// The pin's row line, holding back the release's shown version.
    std::string line() const;

    friend bool operator==(const PinnedUpdate&, const PinnedUpdate&) = default;
};

/// A scan row as the preferences read it: an installed application and the offer found for it.
template <class Row>
concept ScannedRow = requires(const Row& row) {
    { row.app } -> std::convertible_to<const InstalledApp&>;
    { row.update } -> std::convertible_to<const std::optional<AvailableUpdate>&>;
};

struct UpdatePreferences {
    using TextSet = std::set<std::string>;
    using TextList = std::vector<std::string>;
    template <class T>
    using TextMap = std::map<std::string, T>;

    using IdentitySwitch = ::quellmark::IdentitySwitch;

    /// The file's name inside the support folder.
    static constexpr const char* fileName = "preferences.json";

    // Declaration order is the order of the file's keys.
    TextSet ignoredBundleIDs;
    TextList ignoredFinderTags;
    TextMap<std::string> skippedVersions;  // always the skipped versions of `holds` once read
    TextMap<UpdateHold> holds;
    TextMap<VersionPin> versionPins;
    std::int64_t checkIntervalHours = 24;
    bool checksAtSetTime = false;
    std::int64_t checkTimeMinutes = 540;
    bool coverageSharingEnabled = true;
    bool coverageSharingDisclosed = false;
    bool coverageSharingNoticeOwed = false;
    bool autoInstallEnabled = false;
    AutomaticInstallScope automaticInstallScope = AutomaticInstallScope::allUpdates;
    bool notifiesSecurityUpdatesSameDay = true;
    std::int64_t automaticInstallCooldownDays = 0;
    bool securityUpdatesSkipCooldown = true;
    TextList customScanDirectories;
    TextList excludedScanDirectories;
    bool quietHoursEnabled = false;
    std::int64_t quietHoursStart = 22;
    std::int64_t quietHoursEnd = 8;
    bool notificationsEnabled = true;
    bool keepBackups = true;
    std::int64_t backupRetentionDays = 7;
    std::int64_t backupBudgetGB = 5;
    bool keepDownloads = false;
    std::string downloadsFolder;
    std::string sharedDownloadsFolder;
    std::optional<std::string> backupFolder;
    bool updateAllIncludesMajors = true;
    bool updateAllIncludesHomebrewPackages = false;
    bool checksBeforeUpdateAll = false;
    TextSet routineMajorBumps;
    TextSet unattendedOptOuts;
    TextSet alwaysForceQuitApps;
    bool homebrewForAppsItDidNotInstall = true;
    bool homebrewAppsOnlyThroughHomebrew = false;
    TextSet hiddenFromAdoption;
    bool oneAppAtATime = false;
    bool skipBuildOnlyUpdates = false;
    bool offerBetaVersions = false;
    bool listBetasSeparately = false;
    bool showCrowdVersions = true;
    bool tracksAudioPlugins = false;
    bool tracksAIPlugins = false;
    bool tracksScreenSavers = false;
    bool tracksPreferencePanes = false;
    bool keepsFileChanges = false;
    // tracksPhoneApps: see the accessors below; storing false empties the forgotten devices.
    TextList forgottenPhoneDevices;
    std::set<SidebarRow> hiddenSidebarRows;
    bool openPackagesForReview = false;
    HomebrewNewPackagePolicy homebrewNewPackagePolicy = HomebrewNewPackagePolicy::ask;
    bool homebrewPasswordRelay = false;
    bool homebrewPasswordRelayOfferAnswered = false;
    bool showHeaderSummary = true;
    MenuBarIconStyle menuBarIconStyle = MenuBarIconStyle::logoAndNumber;
    MenuBarIconColour menuBarIconColour = MenuBarIconColour::matchMenuBar;
    AppearanceChoice appearance = AppearanceChoice::followSystem;
    bool shadeAlternateRows = false;
    DockBadgeChoice dockBadgeChoice = DockBadgeChoice::allAvailable;
    bool dockBadgeIncludesMacOS = true;
    bool menuBarCountsHomebrewPackages = true;
    bool menuBarShowsConnections = true;
    bool checkForMacOSUpdates = true;
    bool showMajorMacOSVersions = true;
    bool showRunNotices = true;
    TextMap<std::string> dismissedElsewhereVersions;
    bool showUncoveredNotice = true;
    TextSet rollbackAccepted;
    bool administratorPromptNoticeAccepted = false;
    bool showRowNotes = true;
    NotificationCadence notificationCadence = NotificationCadence::everyCheck;
    std::int64_t digestWeekday = 2;
    std::optional<Date> lastDigestAt;
    TextMap<std::string> announcedUpdates;
    std::optional<TextMap<std::string>> notifiableCheckWaiting;
    TextMap<std::string> announcedFailures;
    TextMap<AutomaticRunFailure> automaticRunFailures;
    TextMap<AutomaticRunFailure> automaticHomebrewFailures;
    TextMap<ManualSourceOverride> manualSourceOverrides;
    TextMap<SourceChannelPreference> sourceChannelPreferences;
    TextMap<RequestState> requestStates;
    std::optional<Date> requestStatesAskedAt;
    TextSet requestStatusConsented;
    TextMap<std::string> satisfiedVersions;
    TextMap<SatisfiedRelease> satisfiedBuilds;
    TextMap<std::string> trustedIdentities;
    TextMap<KnownAttention> knownAttention;
    TextMap<RefusedRelease> refusedReleases;
    TextMap<TextSet> disprovedCasks;
    TextMap<HomebrewUpgradeDecline> homebrewDeclines;
    TextMap<IdentitySwitch> observedIdentities;

    bool tracksPhoneApps() const noexcept { return tracksPhoneApps_; }
    /// false also empties `forgottenPhoneDevices`; true leaves the list alone.
    void setTracksPhoneApps(bool tracks);

    /// The row is not among `hiddenSidebarRows`.
    bool sidebarShows(SidebarRow row) const { return !hiddenSidebarRows.contains(row); }
    /// Shown takes the row out of `hiddenSidebarRows`, hidden puts it in; the caller saves.
    void setSidebarRow(SidebarRow row, bool shown);

    // --- Offer decisions (OfferDecisions.cpp) ---
    // Every identifier is an application's `id`. Nothing here reads the clock: `now` is passed.

    /// Whether the person is offered this update now: no ignore, internal or development build,
    /// pin, hold, skipped version, satisfied release, declined Homebrew upgrade, Homebrew setting,
    /// community channel or build-only setting keeps it back (asked in that order).
    bool shouldOffer(const AvailableUpdate& update, Date now) const;
    /// The same question with the pin left out: true for an update that only a pin holds back.
    bool offersApartFromPin(const AvailableUpdate& update, Date now) const;

    /// Sets the skipped version of the application's hold (keeping its snooze).
    void skip(const std::string& bundleID, const std::string& version);
    /// Sets the snooze end of the application's hold (keeping its skipped version).
    void snooze(const std::string& bundleID, Date until);
    /// Removes the application's hold and skipped version.
    void clearHold(const std::string& bundleID);

    /// The release the application counts as having, if any: the stored build only when it was
    /// stored for the very same version text.
    std::optional<SatisfiedRelease> satisfiedRelease(const std::string& bundleID) const;
    void markInstalled(const std::string& bundleID, const std::string& version,
                       std::optional<std::string_view> build = std::nullopt);
    void recordInstalled(const std::string& bundleID, const SatisfiedRelease& release);
    void offerAgain(const std::string& bundleID);

    /// The declined Homebrew upgrade of the application's cask, while it still covers the offer.
    std::optional<HomebrewUpgradeDecline> homebrewDecline(const AvailableUpdate& update) const;
    /// Stores the decline under its cask key, replacing an earlier one.
    void rememberHomebrewDecline(const HomebrewUpgradeDecline& decline);
    /// Adds (or replaces) versions the person dismissed as updated elsewhere.
    void dismissElsewhere(const TextMap<std::string>& versions);

    /// The offers of the rows that would be offered but for their pin, with that pin, sorted by
    /// the applications' shown names (rows of one name keep their order).
    template <ScannedRow Row>
    std::vector<PinnedUpdate> pinnedUpdates(const std::vector<Row>& rows, Date now) const {
        std::vector<const AvailableUpdate*> updates;
        for (const Row& row : rows) {
            if (row.update) {
                updates.push_back(&*row.update);
            }
        }
        return pinnedUpdatesAmong(updates, now);
    }

    // --- Version pins (VersionPins.cpp) ---
    // An application's pin is stored under its id; one stored under "cask:<token>" (the older
    // key) is read when the id has none and is deleted by every write of that application's pin.

    /// "cask:<homebrewToken>", when the application has a token.
    static std::optional<std::string> legacyPinKey(const InstalledApp& app);
    std::optional<VersionPin> pin(const InstalledApp& app) const;
    /// The application's pin when it holds the update back.
    std::optional<VersionPin> pinHolding(const AvailableUpdate& update) const;
    /// Stores the pin under the id (none deletes it).
    void setPin(const std::optional<VersionPin>& pin, const InstalledApp& app);
    /// Changes the note of an existing pin; nothing without one.
    void setPinReason(std::optional<std::string_view> note, const InstalledApp& app);
    /// After Update Once: moves the pin to the landed version (the release's when `landed` is
    /// blank) when that is newer than the pin.
    void settleUpdateOnce(const AvailableUpdate& update, std::optional<std::string_view> landed);
    /// After undoing the update to `undoneVersion`: moves a moved pin back to where it was.
    void restorePin(std::string_view undoneVersion, const InstalledApp& app);

    // A Homebrew package that no application owns has its pin under "<kind>:<name>"; one under
    // "<kind>:<fullName>" is read when that has none and is deleted by every write of the
    // package's pin. A package whose application owns the pin uses the application's pin.

    /// "<kind>:<name>".
    static std::string pinKey(const HomebrewPackage& package);
    /// The pin stored for the package itself.
    std::optional<VersionPin> ownPin(const HomebrewPackage& package) const;
    /// The owner's pin, else the package's own, else an unstored `exact` pin at the installed
    /// version for a package pinned in Homebrew itself.
    std::optional<VersionPin> pin(const HomebrewPackage& package, const InstalledApp* owner) const;
    /// That pin when it holds the package's update back (a Homebrew pin always does).
    std::optional<VersionPin> pinHolding(const HomebrewPackage& package,
                                         const InstalledApp* owner) const;
    /// For each installed cask whose application has a pin, the first such application in
    /// `apps` order, keyed by "<kind>:<fullName>".
    std::map<std::string, InstalledApp, std::less<>> pinOwners(
        const std::vector<HomebrewPackage>& packages, const std::vector<InstalledApp>& apps) const;
    /// Stores the package's pin (none deletes it): under the owner's id when there is an owner
    /// (clearing it also clears the package's own keys), else under `pinKey`.
    void setPin(const std::optional<VersionPin>& pin, const HomebrewPackage& package,
                const InstalledApp* owner);

    // --- Ignored applications (FinderTagIgnore.cpp) ---

    /// The chosen Finder tag the application carries, in the application's own form.
    std::optional<std::string> ignoringTag(const InstalledApp& app) const;
    /// Ignored by its id or by one of its Finder tags.
    bool ignores(const InstalledApp& app) const;
    /// `ignoredBundleIDs` and the ids of the applications a chosen tag ignores.
    TextSet ignoredAppIDs(const std::vector<InstalledApp>& apps) const;
    template <ScannedRow Row>
    TextSet ignoredAppIDs(const std::vector<Row>& rows) const {
        if (ignoredFinderTags.empty()) {
            return ignoredBundleIDs;
        }
        std::vector<InstalledApp> apps;
        apps.reserve(rows.size());
        for (const Row& row : rows) {
            apps.push_back(row.app);
        }
        return ignoredAppIDs(apps);
    }
    /// Adds a typed tag (trimmed) unless it is blank or already chosen in another form.
    bool addIgnoredFinderTag(std::string_view typed);
    /// Removes every chosen tag with the same tag key.
    void removeIgnoredFinderTag(std::string_view tag);

    // --- Per-application lists (ApplicationLists.cpp) ---

    /// Stores a refusal under the application's identifier, written over the record stored there
    /// (so a repeated refusal keeps its counts), and marks a named cask as disproved for the
    /// application (both lower-cased). The caller saves.
    void remember(const RefusedRelease& record, const std::string& appID);
    /// The casks refusals disproved for the application, whatever the identifier's case.
    TextSet casksDisproved(const std::string& bundleID) const;
    bool allowsUnattendedInstall(const std::string& bundleID) const;
    bool alwaysForceQuits(const std::string& bundleID) const;
    void setAlwaysForceQuits(bool always, const std::string& bundleID);
    void setHiddenFromAdoption(bool hidden, const std::string& appID);
    /// The two records differ in a setting that changes which sources' updates are offered.
    static bool sourcesMoved(const UpdatePreferences& from, const UpdatePreferences& to);
    /// Moves the application's ignores, list memberships, hold and channel choice to its new
    /// identifier (an existing entry of the new one wins) and drops what was recorded of the old
    /// copy: satisfied release, refusal, disproved casks, known attention, dismissed versions.
    void adoptIdentifier(const std::string& from, const std::string& to);

    /// The nineteen properties of the short form; every other property keeps its initial value.
    struct ShortForm {
        TextSet ignoredBundleIDs;
        TextMap<std::string> skippedVersions;
        std::int64_t checkIntervalHours = 24;
        bool coverageSharingEnabled = true;
        bool autoInstallEnabled = false;
        TextMap<std::string> satisfiedVersions;
        TextMap<std::string> trustedIdentities;
        TextMap<KnownAttention> knownAttention;
        TextMap<RefusedRelease> refusedReleases;
        TextMap<IdentitySwitch> observedIdentities;
        std::optional<TextMap<UpdateHold>> holds;  // absent: derived from `skippedVersions`
        TextMap<ManualSourceOverride> manualSourceOverrides;
        TextMap<SourceChannelPreference> sourceChannelPreferences;
        TextList customScanDirectories;
        TextList excludedScanDirectories;
        bool quietHoursEnabled = false;
        std::int64_t quietHoursStart = 22;
        std::int64_t quietHoursEnd = 8;
        bool keepBackups = true;
    };
    /// No argument is normalised.
    static UpdatePreferences from(ShortForm form);

    /// The shared record with every property at its initial value.
    static const UpdatePreferences& defaults();

    /// "<support folder>/preferences.json".
    static std::filesystem::path standardLocation();

    // The file. Every call reads it afresh; see the header comment for the damaged-file rules.

    /// The decoded record; the default record when the file is missing, unreadable or undecodable.
    static UpdatePreferences load(const std::filesystem::path& location);
    /// The default record when missing; nothing when unreadable or undecodable.
    static std::optional<UpdatePreferences> loadIfReadable(const std::filesystem::path& location);
    /// One locked cycle: read, change, write; the record written. A damaged file is left as it
    /// is (StorageFault); a failed write throws its error. Callers that must not lose the change
    /// go through the file's `PreferenceWriter`, which keeps it and writes it again.
    static UpdatePreferences update(const std::filesystem::path& location,
                                    const std::function<void(UpdatePreferences&)>& change);
    /// The same cycle under its older name.
    static UpdatePreferences updateOrThrow(const std::filesystem::path& location,
                                           const std::function<void(UpdatePreferences&)>& change);
    /// Writes the record whole (creating the folder). Refuses, with StorageFault, to write over a
    /// file that exists but cannot be read or decoded. Throws FileError when it cannot write.
    void saveOrThrow(const std::filesystem::path& location) const;
    /// saveOrThrow with every failure dropped.
    void save(const std::filesystem::path& location) const;
    /// When the file exists but cannot be read or decoded, moves it aside under a dated name
    /// (under the lock) and gives the new path; nothing when the file is missing or readable.
    /// Throws FileError(moveFailed) when it cannot be moved.
    static std::optional<std::filesystem::path> moveDamagedFileAside(
        const std::filesystem::path& location);

    /// Readers that read the file at every call, from any thread.
    static std::function<std::optional<std::int64_t>()> backupRetentionReader(
        std::filesystem::path location);
    static std::function<std::optional<std::int64_t>()> backupBudgetReader(
        std::filesystem::path location);
    static std::function<TextSet(const std::string& bundleID)> disprovedCaskReader(
        std::filesystem::path location);

    friend bool operator==(const UpdatePreferences&, const UpdatePreferences&) = default;

  private:
    bool shouldOffer(const AvailableUpdate& update, Date now, bool askingThePin) const;
    std::vector<PinnedUpdate> pinnedUpdatesAmong(const std::vector<const AvailableUpdate*>& updates,
                                                 Date now) const;
    /// Stores the pin under the id key after deleting the token key's entry.
    void storePin(const std::optional<VersionPin>& pin, const InstalledApp& app);

    bool tracksPhoneApps_ = false;
};

using LenientKnownAttention = Lenient<KnownAttention>;

/// When the record was stored in the simple layout before `newRows` existed, hides those of
/// them that the simple layout hides. Changes nothing otherwise.
void hideNewRowsIfSimpleBefore(UpdatePreferences& preferences, const std::set<SidebarRow>& newRows);

// JSON: every property under its own name; the four optional ones only when present. Reading
// starts from the initial values: strict keys of the wrong type throw JsonDecodeError, tolerant
// keys fall back to their initial value, entry-wise maps drop the entries that fail; then the
// holds are rebuilt, the three limited numbers snapped to their allowed values and rows added
// since the file was written hidden when the layout was simple.
void to_json(nlohmann::json& j, const UpdatePreferences& preferences);
void from_json(const nlohmann::json& j, UpdatePreferences& preferences);
void to_json(nlohmann::json& j, const UpdatePreferences::IdentitySwitch& identitySwitch);
void from_json(const nlohmann::json& j, UpdatePreferences::IdentitySwitch& identitySwitch);

}  // namespace quellmark
