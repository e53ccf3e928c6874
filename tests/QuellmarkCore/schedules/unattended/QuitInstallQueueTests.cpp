#include "QuellmarkCore/schedules/unattended/QuitInstallQueue.hpp"

#include "tests/QuellmarkCore/schedules/unattended/UnattendedFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using namespace std::chrono_literals;
using Entry = QuitInstallQueue::Entry;
using Decision = QuitInstallQueue::Decision;

Entry queueEntry(const std::string& id, std::string folder = "/Applications") {
    return Entry{id, id, folder + "/" + id + ".app"};
}

std::vector<std::string> queuedIDs(const std::vector<Entry>& list) {
    std::vector<std::string> ids;
    for (const Entry& entry : list)
        ids.push_back(entry.rowID);
    return ids;
}

using RowIDs = std::vector<std::string>;

TEST(QuitInstallQueue, PlacesAgreeAcrossDotsDoubledSeparatorsAndTheDataVolume) {
    const struct {
        const char* path;
        const char* place;
    } cases[] = {
        {"/Applications/Editor.app", "/Applications/Editor.app"},
        {"/Applications/Editor.app/", "/Applications/Editor.app"},
        {"/System/Volumes/Data/Applications/Editor.app/", "/Applications/Editor.app"},
        {"/Applications/./Editor.app", "/Applications/Editor.app"},
        {"/Applications//Editor.app", "/Applications/Editor.app"},
        {"/Applications/Tools/../Editor.app", "/Applications/Editor.app"},
        {"/System/Volumes/DataX/Editor.app", "/System/Volumes/DataX/Editor.app"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuitInstallQueue::place(c.path), c.place) << c.path;
    }
    EXPECT_TRUE(QuitInstallQueue::samePlace("/System/Volumes/Data/Applications/Editor.app/",
                                            "/Applications/Editor.app"));
    EXPECT_FALSE(
        QuitInstallQueue::samePlace("/Applications/editor.app", "/Applications/Editor.app"));
}

TEST(QuitInstallQueue, NotesRowsSkippedUntilQuitByTheirCodeAndMovesThemWhenTheAppQuits) {
    QuitInstallQueue queue;
    const std::vector<InstalledApp> apps{unattendedApp("open"), unattendedApp("closed"),
                                         unattendedApp("other"), unattendedApp("words"),
                                         unattendedApp("translated")};
    const AppUpdateStates snapshot{
        {"open", AppUpdateState::skipped(AppUpdateState::SkipReason::installsOnQuit)},
        {"closed", AppUpdateState::skipped(AppUpdateState::SkipReason::installsOnQuit)},
        {"other", AppUpdateState::skipped(AppUpdateState::SkipReason::stillOpen)},
        // The same words without the code do not count; the code counts whatever the words.
        {"words", AppUpdateState::skipped(AppUpdateState::installsOnQuitReason())},
        {"translated", AppUpdateState::skipped("Wird beim Beenden installiert",
                                               AppUpdateState::SkipReason::installsOnQuit)},
        {"missing", AppUpdateState::skipped(AppUpdateState::SkipReason::installsOnQuit)},
        {"failed", AppUpdateState::failed("no", false)},
    };
    const auto isRunning = [](const Entry& entry) { return entry.rowID == "open"; };
    EXPECT_EQ(queuedIDs(queue.note(snapshot, apps, isRunning)), (RowIDs{"closed", "translated"}));
    EXPECT_EQ(queue.rowIDs(), (std::set<std::string>{"open", "closed", "translated"}));
    EXPECT_EQ(queue.entries.at("open"), queueEntry("open"));
    // Noting again queues nothing.
    EXPECT_TRUE(queue.note(snapshot, apps, isRunning).empty());

    // Another copy of the application quitting elsewhere moves nothing; this one moves it.
    EXPECT_TRUE(queue.appQuit("open", "/Users/me/Applications/open.app").empty());
    EXPECT_TRUE(queue.appQuit("closed", "/Applications/open.app").empty());
    EXPECT_EQ(queuedIDs(queue.appQuit("open", "/System/Volumes/Data/Applications/open.app")),
              RowIDs{"open"});
    EXPECT_TRUE(queue.entries.empty());

    EXPECT_EQ(queuedIDs(queue.takeDue()), (RowIDs{"closed", "open", "translated"}));
    EXPECT_TRUE(queue.takeDue().empty());
    queue.wait({queueEntry("open")});
    queue.makeDue({queueEntry("closed")});
    EXPECT_EQ(queue.removeAll(), (std::set<std::string>{"open", "closed"}));
    EXPECT_EQ(queue, QuitInstallQueue());
    EXPECT_TRUE(queue.removeAll().empty());
}

TEST(QuitInstallQueue, KeepsOnlyRowsStillOfferedAtTheirPlaceAndTakenByTheRun) {
    QuitInstallQueue queue;
    queue.wait({queueEntry("stays"), queueEntry("moved"), queueEntry("gone")});
    queue.makeDue({queueEntry("due"), queueEntry("optedOut")});
    AvailableUpdate moved = unattendedOffer("moved");
    moved.app.path = Url::fileUrl("/Users/me/Applications/moved.app");
    const std::vector<AvailableUpdate> offered{unattendedOffer("stays"), moved,
                                               unattendedOffer("due"), unattendedOffer("optedOut"),
                                               unattendedOffer("notQueued")};
    EXPECT_EQ(queue.keepOnly(offered), (std::set<std::string>{"moved", "gone"}));
    EXPECT_EQ(queue.rowIDs(), (std::set<std::string>{"stays", "due", "optedOut"}));

    UpdatePreferences preferences = unattendedPreferences();
    preferences.unattendedOptOuts.insert("optedOut");
    EXPECT_EQ(
        queue.keepOnlyWhatTheRunTakes(offered, preferences, std::nullopt, {}, SecurityResults{},
                                      nullptr, unattendedNow(), noAdministratorNeeded),
        std::set<std::string>{"optedOut"});
    EXPECT_EQ(queue.rowIDs(), (std::set<std::string>{"stays", "due"}));
    // Under security updates only, with no report, the run takes none of them.
    preferences.automaticInstallScope = AutomaticInstallScope::securityUpdatesOnly;
    EXPECT_EQ(
        queue.keepOnlyWhatTheRunTakes(offered, preferences, std::nullopt, {}, SecurityResults{},
                                      nullptr, unattendedNow(), noAdministratorNeeded),
        (std::set<std::string>{"stays", "due"}));
    EXPECT_TRUE(queue.rowIDs().empty());
}

TEST(QuitInstallQueue, DecidesEachDueRowInOrder) {
    const Date now = unattendedNow();
    const Entry entry = queueEntry("editor");
    const AvailableUpdate offer = unattendedOffer("editor");
    const AppUpdateState waiting =
        AppUpdateState::skipped(AppUpdateState::SkipReason::installsOnQuit);
    const UnattendedRunPolicy::Refusal battery = UnattendedRunPolicy::Refusal::battery(10);
    struct Case {
        const char* what;
        std::optional<AppUpdateState> state;
        std::vector<AvailableUpdate> offered;
        UpdatePreferences preferences;
        bool appRunning = false;
        bool bundleExists = true;
        std::optional<UnattendedRunPolicy::Refusal> refusal;
        const UpdateCooldown::Clock* cooldown = nullptr;
        Decision expected;
    };
    UpdatePreferences on = unattendedPreferences();
    UpdatePreferences off = on;
    off.autoInstallEnabled = false;
    UpdatePreferences securityOnly = on;
    securityOnly.automaticInstallScope = AutomaticInstallScope::securityUpdatesOnly;
    UpdatePreferences cooling = on;
    cooling.automaticInstallCooldownDays = 7;
    const auto clock = cooldownClockSeen({{offer, now}});
    AvailableUpdate elsewhere = offer;
    elsewhere.app.path = Url::fileUrl("/Users/me/Applications/editor.app");

    const Case cases[] = {
        {"bundle gone",
         waiting,
         {offer},
         on,
         false,
         false,
         std::nullopt,
         nullptr,
         Decision::leave()},
        {"no state",
         std::nullopt,
         {offer},
         on,
         false,
         true,
         std::nullopt,
         nullptr,
         Decision::leave()},
        {"another skip",
         AppUpdateState::skipped(AppUpdateState::SkipReason::stillOpen),
         {offer},
         on,
         false,
         true,
         std::nullopt,
         nullptr,
         Decision::leave()},
        {"not offered", waiting, {}, on, false, true, std::nullopt, nullptr, Decision::leave()},
        {"offered elsewhere",
         waiting,
         {elsewhere},
         on,
         false,
         true,
         std::nullopt,
         nullptr,
         Decision::leave()},
        {"security scope",
         waiting,
         {offer},
         securityOnly,
         false,
         true,
         std::nullopt,
         nullptr,
         Decision::leave()},
        {"switched off",
         waiting,
         {offer},
         off,
         false,
         true,
         std::nullopt,
         nullptr,
         Decision::leave()},
        {"cooldown",
         waiting,
         {offer},
         cooling,
         false,
         true,
         std::nullopt,
         &clock,
         Decision::leave()},
        {"running again",
         waiting,
         {offer},
         on,
         true,
         true,
         battery,
         nullptr,
         Decision::stillOpen()},
        {"refused", waiting, {offer}, on, false, true, battery, nullptr, Decision::wait(battery)},
        {"install",
         waiting,
         {offer},
         on,
         false,
         true,
         std::nullopt,
         nullptr,
         Decision::install(offer)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            QuitInstallQueue::decision(entry, c.state, c.offered, c.preferences, std::nullopt, {},
                                       c.appRunning, c.bundleExists, c.refusal, SecurityResults{},
                                       c.cooldown, now, noAdministratorNeeded),
            c.expected)
            << c.what;
    }
}

}  // namespace
}  // namespace quellmark
