#pragma once
// The one record of the program's settings and of the person's decisions about single
// applications, and the file "preferences.json" that holds it.
//
// The record is a plain value: every reader gets its own copy. The file is the only shared state;
// it is read whole at every call (no cache, so long-lived services see a change made a moment
// ago) and changed only through one read-modify-write cycle at a time per file, within this
// process (a mutex) and between processes (`flock` on "<file>.lock" beside it), so two writers
// changing different keys both keep their change. Writes are atomic. A file that exists but
// cannot be read or decoded is never written over: `update` changes a default record without
// writing, `updateOrThrow` and `saveOrThrow` throw `StorageFault`, and `moveDamagedFileAside`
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
#include <vector>

#include "QuellmarkCore/install/IdentitySwitch.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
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

    /// Stores a refusal under the application's identifier, written over the record stored there
    /// (so a repeated refusal keeps its counts), and marks a named cask as disproved for the
    /// application (both lower-cased). The caller saves.
    void remember(const RefusedRelease& record, const std::string& appID);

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
    /// One locked cycle: read, change, write. A damaged file is left as it is and the change is
    /// applied to a default record that is not written. Write errors are dropped; the changed
    /// record is returned either way.
    static UpdatePreferences update(const std::filesystem::path& location,
                                    const std::function<void(UpdatePreferences&)>& change);
    /// The same cycle, throwing StorageFault for a damaged file and the write error otherwise.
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
