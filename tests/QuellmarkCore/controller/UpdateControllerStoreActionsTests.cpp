// The App Store and Microsoft rows: the button's words by route and offer, carrying an App Store
// update out (the store's pages, the terminal after a confirmation, the notes the engine is
// given), Microsoft AutoUpdate's button, and opening an application.

#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

AvailableUpdate storeRowUpdate(std::optional<StoreOfferVerdict> offer) {
    AvailableUpdate update;
    update.app.id = update.app.bundleID = "com.example.notes";
    update.app.name = "Notes";
    update.app.path = Url::fileUrl("/Applications/Notes.app");
    update.app.hasMASReceipt = true;
    update.channel = UpdateChannel::appStore;
    update.release.latestVersion = "2.0";
    update.release.storeID = 4242;
    update.release.storeOffer = offer;
    return update;
}

/// The kit with recorders for everything the rows ask of the desktop.
struct StoreRowsKit : ControllerKit {
    std::vector<std::string> done;
    bool confirms = true;
    bool terminalOpens = true;
    bool storeOpens = true;
    std::optional<MicrosoftUpdateRoute> microsoft;

    StoreRowsKit() {
        build();
        StoreRowServices services;
        services.openAppStorePage = [this](std::optional<std::int64_t> id) {
            done.push_back("page " + (id ? std::to_string(*id) : std::string("none")));
            return storeOpens;
        };
        services.openAppStoreUpdates = [this] {
            done.push_back("updates page");
            return storeOpens;
        };
        services.terminal = [] {
            return StoreRowServices::Terminal(TerminalHandoff::Terminal{"/usr/bin/term", "Term"});
        };
        services.confirmTerminal = [this](const AppStoreUpdateRoute::Route&,
                                          const StoreRowServices::Terminal& terminal) {
            done.push_back("confirm in " + terminal->name);
            return confirms;
        };
        services.openInTerminal = [this](const AppStoreUpdateRoute::Route& route,
                                         const StoreRowServices::Terminal&) {
            done.push_back("terminal " + TerminalUpdateLauncher::command(route).value_or("-"));
            return terminalOpens;
        };
        services.storeExecutables = [] {
            return std::set<std::filesystem::path>{"/usr/local/bin/mas"};
        };
        services.openApplication = [this](const std::filesystem::path& path) {
            done.push_back("open " + path.string());
        };
        services.beep = [this] { done.push_back("beep"); };
        services.microsoftRoute = [this](const AvailableUpdate&) { return microsoft; };
        controller->setStoreRowServices(std::move(services));
    }

    std::vector<ControllerFakeEngine::Noted> notesAfter(std::size_t count) {
        return engineSide->waitForNotes(count);
    }
};

TEST(ControllerStoreRows, AppStoreButtonWordsFollowTheStoresOffer) {
    StoreRowsKit kit;
    // No installer runs store updates here, so every App Store update goes to the store.
    const auto offered = storeRowUpdate(StoreOfferVerdict::offeredHere);
    EXPECT_EQ(kit.controller->appStoreDecision(offered).reason,
              AppStoreUpdateRoute::StoreReason::installerUnavailable);
    EXPECT_EQ(kit.controller->appStoreActionTitle(offered), "Update in App Store");
    EXPECT_EQ(kit.controller->appStoreActionHelp(offered),
              "Opens the App Store, which installs this app's updates");
    EXPECT_EQ(kit.controller->appStoreMenuBarTitle(offered), "App Store");
    for (const auto verdict : {StoreOfferVerdict::unconfirmed, StoreOfferVerdict::notListedYet,
                               StoreOfferVerdict::notOfferedHere}) {
        const auto update = storeRowUpdate(verdict);
        EXPECT_EQ(kit.controller->appStoreActionTitle(update), "View in App Store");
        EXPECT_EQ(kit.controller->appStoreActionHelp(update),
                  "Opens this app's page in the App Store");
    }
    EXPECT_EQ(kit.controller->appStoreAlternative(offered),
              AppStoreUpdateRoute::Route(
                  AppStoreUpdateRoute::Terminal{"/usr/local/bin/mas", {"update", "4242"}}));
}

TEST(ControllerStoreRows, OpeningTheStoreNotesTheHandOffUnlessItOnlyShowsThePage) {
    StoreRowsKit kit;
    kit.controller->continueAppStoreUpdate(storeRowUpdate(StoreOfferVerdict::unconfirmed),
                                           std::nullopt);
    kit.controller->continueAppStoreUpdate(storeRowUpdate(StoreOfferVerdict::offeredHere),
                                           std::nullopt);
    // A route the caller gives carries no reason, whatever the decision would say.
    kit.controller->continueAppStoreUpdate(storeRowUpdate(StoreOfferVerdict::offeredHere),
                                           AppStoreUpdateRoute::AppStore{std::nullopt});
    EXPECT_EQ(kit.done, (std::vector<std::string>{"page 4242", "page 4242", "page none"}));

    const auto notes = kit.notesAfter(2);
    ASSERT_EQ(notes.size(), 2U);
    const auto& handoff = AppUpdateRowPresentation::appStoreHandoffLine();
    EXPECT_EQ(notes[0], (ControllerFakeEngine::Noted{"com.example.notes",
                                                     UpdateRunDiagnostic::Stage::authorize,
                                                     "Opened the App Store", handoff,
                                                     "App Store route: installerUnavailable"}));
    EXPECT_EQ(notes[1].nextAction, handoff);
    EXPECT_EQ(notes[1].technicalDetail, std::nullopt);
}

TEST(ControllerStoreRows, AStorePageThatDoesNotOpenIsNeverNotedAsOpened) {
    StoreRowsKit kit;
    kit.storeOpens = false;
    kit.terminalOpens = false;
    const auto update = storeRowUpdate(StoreOfferVerdict::offeredHere);
    kit.controller->continueAppStoreUpdate(update, std::nullopt);
    kit.controller->continueAppStoreUpdate(
        update, AppStoreUpdateRoute::Terminal{"/usr/local/bin/mas", {"update", "4242"}});
    EXPECT_EQ(kit.done.front(), "page 4242");
    EXPECT_EQ(kit.done.back(), "page 4242");
    const auto state = kit.controller->stateFor(update.app.id);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind, AppUpdateState::Kind::failed);
    // Nothing noted: give the pool a chance by noting once more through a page that opens.
    kit.storeOpens = true;
    kit.controller->continueAppStoreUpdate(update, std::nullopt);
    const auto notes = kit.notesAfter(1);
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_EQ(notes[0].summary, "Opened the App Store");
}

TEST(ControllerStoreRows, AFinishedStoreAttemptSendsThePersonToTheUpdatesPage) {
    StoreRowsKit kit;
    const auto update = storeRowUpdate(StoreOfferVerdict::offeredHere);
    kit.controller->setLocal(update.app.id, AppUpdateState::failed("the store refused", false));
    kit.controller->setDiagnosticsByID(
        {{update.app.id, UpdateRunDiagnostic::failure(UpdateRunDiagnostic::Stage::install,
                                                      UpdateChannel::appStore, "refused")}});
    EXPECT_EQ(kit.controller->storeFollowUp(update), StoreFollowUp::updatesPage);
    kit.controller->continueAppStoreUpdate(update, std::nullopt);
    EXPECT_EQ(kit.done, std::vector<std::string>{"updates page"});
}

TEST(ControllerStoreRows, TheTerminalRunsOnlyAfterTheConfirmation) {
    const AppStoreUpdateRoute::Route route =
        AppStoreUpdateRoute::Terminal{"/usr/local/bin/mas", {"update", "4242"}};
    const auto update = storeRowUpdate(StoreOfferVerdict::offeredHere);
    {
        StoreRowsKit kit;
        kit.confirms = false;
        kit.controller->continueAppStoreUpdate(update, route);
        EXPECT_EQ(kit.done, std::vector<std::string>{"confirm in Term"});
        EXPECT_TRUE(kit.engineSide->noted().empty());
    }
    {
        StoreRowsKit kit;
        kit.controller->continueAppStoreUpdate(update, route);
        EXPECT_EQ(kit.done, (std::vector<std::string>{
                                "confirm in Term", "terminal 'sudo' '/usr/local/bin/mas' 'update' '4242'"}));
        const auto notes = kit.notesAfter(1);
        EXPECT_EQ(notes.at(0).summary, "Handed to Terminal for mas to install");
    }
    {
        StoreRowsKit kit;
        kit.terminalOpens = false;
        kit.controller->continueAppStoreUpdate(update, route);
        EXPECT_EQ(kit.done.back(), "page 4242");
        const auto notes = kit.notesAfter(1);
        EXPECT_EQ(notes.at(0).summary,
                  "Terminal would not open, so the App Store page was opened instead");
        EXPECT_EQ(notes.at(0).nextAction, "Install this update from the App Store");
    }
}

TEST(ControllerStoreRows, InPlaceRouteEndsTheRowFailedHere) {
    StoreRowsKit kit;
    const auto update = storeRowUpdate(StoreOfferVerdict::offeredHere);
    kit.controller->continueAppStoreUpdate(update, AppStoreUpdateRoute::InApp{4242});
    const auto state = kit.controller->stateFor(update.app.id);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind, AppUpdateState::Kind::failed);
    EXPECT_TRUE(kit.done.empty());
}

TEST(ControllerStoreRows, MicrosoftButtonFollowsTheRouteAndWhetherTheAppRuns) {
    StoreRowsKit kit;
    auto update = storeRowUpdate(std::nullopt);
    update.channel = UpdateChannel::microsoftAutoUpdate;
    update.app.hasMASReceipt = false;
    EXPECT_EQ(kit.controller->microsoftActionTitle(update), "Open Microsoft AutoUpdate");
    EXPECT_EQ(kit.controller->microsoftActionHelp(update),
              "Opens Microsoft AutoUpdate, which installs this app's updates");

    kit.microsoft = MicrosoftUpdateRoute{MicrosoftUpdateRoute::ChooseChannel{"Beta Channel"}};
    EXPECT_EQ(kit.controller->microsoftActionHelp(update),
              "Microsoft AutoUpdate installs this build once you choose Beta Channel under Update "
              "Channel in its settings");

    kit.microsoft = MicrosoftUpdateRoute{MicrosoftUpdateRoute::Msupdate{"NOTE2019"}};
    EXPECT_EQ(kit.controller->microsoftActionTitle(update), "Update with Microsoft");
    RunningApplication notes;
    notes.pid = 77;
    notes.bundleIdentifier = update.app.id;
    kit.setRunning({notes});
    kit.controller->refreshRunningIDs();
    EXPECT_EQ(kit.controller->microsoftActionTitle(update), "Quit and Update");
    EXPECT_EQ(kit.controller->microsoftActionHelp(update),
              AppUpdateRowPresentation::quitAndUpdateHelp("Notes"));

    // Without a way to open Microsoft AutoUpdate the row says the route is not available.
    kit.microsoft.reset();
    kit.controller->continueMicrosoftUpdate(update);
    ASSERT_TRUE(kit.controller->stateFor(update.app.id));
    EXPECT_EQ(kit.controller->stateFor(update.app.id)->kind, AppUpdateState::Kind::failed);
}

TEST(ControllerStoreRows, OpenAppOnlyBeepsWhileTheAppIsBeingUpdated) {
    StoreRowsKit kit;
    const auto update = storeRowUpdate(std::nullopt);
    kit.controller->openApp(update.app);
    kit.controller->setLocal(update.app.id, AppUpdateState::downloading());
    kit.controller->openApp(update.app);
    EXPECT_EQ(kit.done, (std::vector<std::string>{"open /Applications/Notes.app", "beep"}));
}

}  // namespace
}  // namespace quellmark
