// The Homebrew runner's per-package states: which compare equal, which count as active, and
// which survive a new read of the package list.

#include <gtest/gtest.h>

#include "QuellmarkCore/homebrew/HomebrewUpdateState.hpp"

namespace quellmark {
namespace {

using State = HomebrewUpdateState;

TEST(HomebrewUpdateState, ComparesTheCaseAndItsOwnPayloadAndTellsActiveFromRunning) {
    EXPECT_EQ(State::failed("no"), State::failed("no"));
    EXPECT_NE(State::failed("no"), State::notStarted("no"));
    EXPECT_NE(State::failed("no"), State::failed("other"));
    EXPECT_NE(State::needsTerminal("brew upgrade x", "why"), State::needsTerminal("brew x", "why"));
    TransferProgress half;
    half.received = 50;
    EXPECT_NE(State::downloading(half), State::downloading({}));

    struct Case {
        State state;
        bool active;
        bool running;
    };
    const Case cases[] = {
        {State::queued(), true, false},       {State::downloading({}), true, true},
        {State::updating(), true, true},      {State::cancelled(), false, false},
        {State::installed("2"), false, false}, {State::failed("x"), false, false},
        {State::needsTerminal("c", "r"), false, false}, {State::notStarted("r"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.isActive(), c.active) << static_cast<int>(c.state.kind);
        EXPECT_EQ(c.state.isRunning(), c.running) << static_cast<int>(c.state.kind);
    }
}

HomebrewPackage brewCask(const std::string& name, std::string available,
                         std::vector<std::string> installed, bool outdated = false) {
    HomebrewPackage package;
    package.kind = HomebrewPackage::Kind::cask;
    package.name = name;
    package.fullName = name;
    package.availableVersion = std::move(available);
    package.installedVersions = std::move(installed);
    package.isOutdated = outdated;
    return package;
}

TEST(HomebrewUpdateState, KeepsFinishedStatesOnlyWhileTheirPackageStandsAsBefore) {
    const auto before = brewCask("editor", "2.0", {"1.0"});
    const std::vector<HomebrewPackage> previous{before};
    struct Case {
        const char* name;
        State state;
        std::vector<HomebrewPackage> previous;
        std::vector<HomebrewPackage> fresh;
        bool kept;
    };
    const Case cases[] = {
        {"unchanged", State::failed("x"), previous, previous, true},
        {"available version moved", State::failed("x"), previous,
         {brewCask("editor", "2.1", {"1.0"})}, false},
        {"installed versions moved", State::failed("x"), previous,
         {brewCask("editor", "2.0", {"1.0", "2.0"})}, false},
        {"gone from the fresh list", State::failed("x"), previous, {}, false},
        {"not in the previous list", State::failed("x"), {}, previous, false},
        {"updating survives without a package", State::updating(), {}, {}, true},
        {"queued survives", State::queued(), {}, {}, true},
        {"installed while another version is still offered", State::installed("1.5"),
         {brewCask("editor", "2.0", {"1.0"}, true)}, {brewCask("editor", "2.0", {"1.0"}, true)},
         false},
        {"installed the version offered", State::installed("2.0"),
         {brewCask("editor", "2.0", {"1.0"}, true)}, {brewCask("editor", "2.0", {"1.0"}, true)},
         true},
        {"installed and nothing more to update", State::installed("1.5"), previous, previous,
         true},
    };
    for (const auto& c : cases) {
        const HomebrewUpdateStates states{{before.id(), c.state}};
        const auto kept = HomebrewStatePresentation::homebrewStates(states, c.previous, c.fresh);
        EXPECT_EQ(kept.contains(before.id()), c.kept) << c.name;
    }
}

TEST(HomebrewUpdateState, RowStatesTranslateTheRunnerStates) {
    using Kind = AppUpdateState::Kind;
    struct Case {
        State runner;
        AppUpdateState row;
    };
    const Case cases[] = {
        {State::queued(), AppUpdateState::queued(0)},
        {State::updating(), AppUpdateState::plain(Kind::installing)},
        {State::installed("1.2,3"), AppUpdateState::installed("1.2", false)},
        {State::installed(",,1.2,3"), AppUpdateState::installed("1.2", false)},
        {State::installed("4.5"), AppUpdateState::installed("4.5", false)},
        {State::installed(""), AppUpdateState::installed("", false)},
        {State::needsTerminal("brew upgrade --cask editor", "It needs your password."),
         AppUpdateState::failed("It needs your password.\nbrew upgrade --cask editor", false)},
        {State::failed("It broke."), AppUpdateState::failed("It broke.", false)},
        {State::notStarted("Held."), AppUpdateState::skipped("Held.")},
        {State::cancelled(), AppUpdateState::plain(Kind::cancelled)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomebrewStatePresentation::rowState(c.runner), c.row) << c.row.reason;
    }
}

InstalledApp brewApp(std::string id, std::optional<std::string> token) {
    InstalledApp app;
    app.bundleID = id;
    app.name = "Editor";
    app.path = *Url::parse("file:///Applications/Editor.app/");
    app.shortVersion = "1.0";
    app.id = std::move(id);
    app.homebrewToken = std::move(token);
    return app;
}

AvailableUpdate brewUpdate(const InstalledApp& app, std::optional<HomebrewCaskVerdict> verdict) {
    RemoteRelease release;
    release.latestVersion = "2.0";
    AvailableUpdate update(app, UpdateChannel::homebrew, std::move(release));
    update.homebrewCask = std::move(verdict);
    return update;
}

TEST(HomebrewUpdateState, AppStatesFollowThePackageThatStandsForEachApplication) {
    const std::vector<HomebrewPackage> packages{brewCask("editor", "2.0", {"1.0"}),
                                                brewCask("editor@beta", "3.0b", {"2.9b"})};
    const HomebrewUpdateStates states{{packages[0].id(), State::updating()},
                                      {packages[1].id(), State::failed("beta broke")}};
    const auto byToken = brewApp("org.example.editor", "editor");
    const auto named = brewApp("org.example.editor.beta", "editor");
    const auto notInstalled = brewApp("org.example.other", "editor");
    const auto channelRefused = brewApp("org.example.nightly", "editor");
    const auto noToken = brewApp("org.example.plain", std::nullopt);
    const std::map<std::string, AvailableUpdate, std::less<>> updates{
        {named.id, brewUpdate(named, HomebrewCaskVerdict::cask("editor@beta"))},
        {notInstalled.id, brewUpdate(notInstalled, HomebrewCaskVerdict::cask("editor@dev"))},
        {channelRefused.id,
         brewUpdate(channelRefused, HomebrewCaskVerdict::refused("channel-cask-missing:nightly"))},
    };
    const auto rows = HomebrewStatePresentation::homebrewAppStates(
        states, packages, {byToken, named, notInstalled, channelRefused, noToken}, updates);

    const AppUpdateStates expected{
        {byToken.id, AppUpdateState::plain(AppUpdateState::Kind::installing)},
        {named.id, AppUpdateState::failed("beta broke", false)},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(HomebrewStatePresentation::homebrewRunPackage(
                  channelRefused, &updates.at(channelRefused.id), packages),
              std::nullopt);
    EXPECT_EQ(HomebrewStatePresentation::homebrewRunPackage(byToken, nullptr, packages)->id(),
              packages[0].id());
    EXPECT_TRUE(HomebrewStatePresentation::homebrewAppStates({}, packages, {byToken}, {}).empty());
}

}  // namespace
}  // namespace quellmark
