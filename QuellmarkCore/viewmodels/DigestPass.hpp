#pragma once
// The Updates page's facts for one drawing. The page reads the controller, the environment and its
// own stored settings into `DigestPageFacts`; `DigestPass::compute` turns them into the snapshot
// that every part of the page draws from (the header, the list, the empty states, the notices), so
// they all read the same lists. `DigestPage` holds the small derived facts those parts share.
//
// The search and the self-updating setting act on the listed rows only: the offered ids, the tick
// refusals, the decisions, the Homebrew card count and the digest's counts always cover every
// waiting update.
//
// Thread contract: plain values and pure functions; the page calls them on the main thread, but
// any thread will do. The tests inside the facts run on the caller's thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/RunProgress.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/privileged/PasswordPromise.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/viewmodels/Digest.hpp"
#include "QuellmarkCore/viewmodels/DigestPane.hpp"
#include "QuellmarkCore/viewmodels/SecurityPresentation.hpp"
#include "QuellmarkCore/viewmodels/UpdateAllScope.hpp"
#include "QuellmarkCore/viewmodels/UpdateListOrder.hpp"
#include "QuellmarkCore/viewmodels/UpdatePicks.hpp"

namespace quellmark {

/// The page's own stored settings (the application's user defaults).
struct DigestPageSettings {
    /// The folded sections of the list, keys joined by ",".
    static constexpr const char* collapsedKey = "collapsedUpdateSections";

    bool groupBySource = false;     // AppListModel::groupBySourceKey
    bool hideSelfUpdating = false;  // AppListModel::hideSelfUpdatingKey
    UpdateListOrder listOrder{};    // UpdateListOrder::storageKey, by its raw text
    std::string collapsedRaw;

    friend bool operator==(const DigestPageSettings&, const DigestPageSettings&) = default;
};

/// One application of the running update as the header lists it.
struct DigestRunningApp {
    std::string id;
    std::string name;
    AppUpdateState state;
    friend bool operator==(const DigestRunningApp&, const DigestRunningApp&) = default;
};

/// Everything the page reads for one drawing. The reader fills it from the controller and the
/// environment; a fact the program does not keep yet stays at its default (absent, none, false).
struct DigestPageFacts {
    using PickRefusalTest = std::function<std::optional<UpdatePicks::Refusal>(
        const AvailableUpdate&, const std::set<std::string>& runnableIDs,
        const Digest::Settled& settled)>;
    using StateLookup = std::function<std::optional<AppUpdateState>(std::string_view id)>;

    DigestPageSettings settings;
    std::string search;
    Date now{};  // the minute clock's time: relative times are worded against it

    Digest digest;
    UpdatePreferences prefs;
    std::vector<AvailableUpdate> runnableUpdates;
    PickRefusalTest pickRefusal;                          // empty: every row may be ticked
    Digest::UpdateTest handsOffToVendor;                  // empty: false
    SecurityPresentation::SecurityTest isSecurityUpdate;  // empty: false
    Digest::UpdateTest storeInstallsInApp;  // the App Store route is `inApp`; empty: false
    StateLookup stateFor;                   // empty: no state
    std::set<std::string> selection;
    std::set<std::string> picks;
    std::int64_t homebrewCardCount = 0;
    UpdateAllScope updateAll;
    PasswordPromise passwordPromise;

    bool hasResult = false;
    std::optional<Date> scannedAt;  // the result's scan time
    bool scanning = false;
    bool lastScanFailed = false;
    std::size_t statusCount = 0;  // the result's rows

    std::optional<RunProgress> runProgress;
    RunPause::Phase runPausePhase = RunPause::Phase::running;
    bool canPauseRun = false;
    bool stopPlanEmpty = true;
    std::vector<DigestRunningApp> runningApps;
    bool checkingBeforeUpdateAll = false;
    bool updateAllWentAheadWithoutCheck = false;
    std::string checkForUpdatesHelp;
    std::optional<std::string> securityUpdateLine;  // for the waiting updates
    std::int64_t selectedBytes = 0;
    std::size_t selectedUpdates = 0;
    std::size_t selectedRunnable = 0;

    bool hasLastSummary = false;
    std::size_t updatedElsewhere = 0;
    std::optional<std::string> systemUpdateHeadline;
    std::optional<std::int64_t> temporaryFilesReclaimable;  // absent without a reading
    bool temporaryFilesNoticeDismissed = false;
    bool hasUnattendedRefusal = false;
    std::size_t pinnedShown = 0;  // the pinned updates the search shows
};

/// The snapshot of the page for one drawing. A row id is the id of the row's application.
struct DigestPass {
    using IDs = std::set<std::string>;

    Digest digest;
    std::vector<DigestItem> security;
    std::vector<DigestItem> attention;
    std::vector<DigestItem> plain;
    std::vector<DigestItem> beta;
    std::vector<DigestItem> notCounted;
    std::optional<std::string> notCountedFooter;
    std::int64_t hiddenRows = 0;
    std::vector<DigestItem> decisions;
    IDs selection;
    IDs runnableIDs;
    IDs picks;
    std::map<std::string, UpdatePicks::Refusal, std::less<>> pickRefusals;
    IDs offeredIDs;
    std::int64_t homebrewCardCount = 0;
    UpdateAllScope updateAll;

    static DigestPass compute(const DigestPageFacts& facts);

    /// The ids of security, attention, plain, beta and not-counted rows, in that order.
    std::vector<std::string> visibleIDs() const;
    /// The offered ids without a tick refusal.
    IDs tickableIDs() const;
};

/// The derived facts the parts of the page share.
class DigestPage {
  public:
    DigestPage() = delete;

    /// Updates are estimated to arrive at this many bytes a second.
    static constexpr std::int64_t estimateBytesPerSecond = 6'000'000;
    /// The temporary-files notice shows from this many reclaimable bytes on.
    static constexpr std::int64_t temporaryFilesNoticeBytes = 1'000'000'000;

    static DigestPane::Empty emptyState(const DigestPass& pass, const DigestPageFacts& facts);
    /// What an empty state laid over the list says and shows.
    struct EmptyText {
        std::string title;
        std::string message;
        std::string symbol;
        bool successTint = false;  // else the tertiary text ink
        friend bool operator==(const EmptyText&, const EmptyText&) = default;
    };
    /// The words of a state; none for `none`. Caught up reads as checking while a check runs
    /// or the result holds no application.
    static std::optional<EmptyText> emptyText(DigestPane::Empty empty,
                                              const DigestPageFacts& facts);
    static bool showingRunNotices(const DigestPageFacts& facts);
    static bool showingTemporaryFilesNotice(const DigestPageFacts& facts);
    /// Whether the list carries a card or notice (the caught-up state then stays off it).
    static bool listCarriesNotices(const DigestPass& pass, const DigestPageFacts& facts);
    /// "n of total chosen", with " · " and the selection's bytes when there are any.
    static std::string selectionSummary(const DigestPass& pass, const DigestPageFacts& facts);
    /// The offered items whose engine state waits for the person.
    static std::vector<DigestItem> waitingItems(const DigestPass& pass,
                                                const DigestPageFacts& facts);
    static bool footerHasContent(const DigestPageFacts& facts);
};

}  // namespace quellmark
