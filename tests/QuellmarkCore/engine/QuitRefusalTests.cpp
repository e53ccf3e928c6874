#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/QuitRefusal.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"

namespace quellmark {
namespace {

using Copy = QuitRefusal::Copy;
using Refused = QuitRefusal::Refused;

RemoteRelease offeredRelease(std::string version, std::optional<std::string> build) {
    RemoteRelease release;
    release.latestVersion = std::move(version);
    release.buildVersion = std::move(build);
    return release;
}

TEST(QuitRefusalRules, MenuBarCopiesStepsAndSignals) {
    const struct {
        std::vector<Copy> copies;
        bool inMenuBar;
    } copies[] = {
        {{Copy::menuBar}, true},
        {{Copy::menuBar, Copy::dock}, false},
        {{Copy::background}, false},
        {{}, false},
        {{Copy::background, Copy::menuBar}, true},
    };
    for (const auto& c : copies) {
        EXPECT_EQ(QuitRefusal::isInMenuBar(c.copies), c.inMenuBar);
    }

    using Step = QuitRefusal::OpenAppStep;
    EXPECT_EQ(QuitRefusal::step(EnginePolicy::forceQuit(), true), Step::force);
    EXPECT_EQ(QuitRefusal::step(EnginePolicy::scheduled(), true), Step::askThenForce);
    EXPECT_EQ(QuitRefusal::step(EnginePolicy::interactive(), false), Step::ask);
    EXPECT_EQ(QuitRefusal::step(EnginePolicy::background(), false), Step::leaveOpen);

    EXPECT_FALSE(QuitRefusal::signals(0, 500));
    EXPECT_FALSE(QuitRefusal::signals(-1, 500));
    EXPECT_FALSE(QuitRefusal::signals(500, 500));
    EXPECT_TRUE(QuitRefusal::signals(501, 500));
}

TEST(QuitRefusalOffer, ForceQuitIsOfferedOnlyForTheRefusalOfThisFailureAndRelease) {
    const std::string reason = QuitRefusal::forcedSummary("Editor");
    const auto failed = AppUpdateState::failed(reason, false);
    const auto withRefusal = [&](Refused refused, std::string summary) {
        return std::optional(UpdateRunDiagnostic::failure(
            UpdateRunDiagnostic::Stage::install, UpdateChannel::sparkle, std::move(summary),
            std::nullopt, std::nullopt, std::nullopt, std::move(refused)));
    };
    const Refused at2b100{"2.0", "100", {11, 10, 12}};
    const auto diagnostic = withRefusal(at2b100, reason);
    const auto release = offeredRelease("2.0", "100");

    const struct {
        const char* what;
        std::optional<AppUpdateState> state;
        std::optional<UpdateRunDiagnostic> diagnostic;
        std::optional<Refused> homebrew;
        RemoteRelease offering;
        std::vector<std::int32_t> running;
        bool blocked;
        bool offered;
    } cases[] = {
        {"the refused copies still run", failed, diagnostic, std::nullopt, release, {10, 11}, false, true},
        {"not running", failed, diagnostic, std::nullopt, release, {}, false, false},
        {"blocked", failed, diagnostic, std::nullopt, release, {10}, true, false},
        {"installer can open", AppUpdateState::failed(reason, true), diagnostic, std::nullopt,
         release, {10}, false, false},
        {"not failed", AppUpdateState::plain(AppUpdateState::Kind::cancelled), diagnostic,
         std::nullopt, release, {10}, false, false},
        {"no state", std::nullopt, diagnostic, std::nullopt, release, {10}, false, false},
        {"no diagnostic", failed, std::nullopt, std::nullopt, release, {10}, false, false},
        {"diagnostic without refusal", failed,
         UpdateRunDiagnostic::failure(UpdateRunDiagnostic::Stage::install, UpdateChannel::sparkle,
                                      reason),
         std::nullopt, release, {10}, false, false},
        {"another failure's refusal", failed, withRefusal(at2b100, reason + "!"), std::nullopt,
         release, {10}, false, false},
        {"a new build", failed, diagnostic, std::nullopt, offeredRelease("2.0", "101"), {10}, false,
         false},
        {"a new version", failed, diagnostic, std::nullopt, offeredRelease("2.1", "100"), {10},
         false, false},
        {"refusal without build, release with one", failed,
         withRefusal(Refused{"2.0", std::nullopt, {10}}, reason), std::nullopt, release, {10},
         false, false},
        {"a copy started since", failed, withRefusal(Refused{"2.0", "100", {10, 11}}, reason),
         std::nullopt, release, {10, 13}, false, false},
        {"homebrew refusal skips the release check", failed, std::nullopt, Refused::homebrew({10}),
         offeredRelease("9.9", "1"), {10, 10}, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuitRefusal::offersForceQuit(c.state, c.diagnostic, c.homebrew, c.offering,
                                               c.running, c.blocked),
                  c.offered)
            << c.what;
    }
}

TEST(QuitRefusalTexts, NamesGoWhereTheTextsSay) {
    EXPECT_EQ(QuitRefusal::menuLabel(), "Force Quit and Update\u2026");
    EXPECT_EQ(QuitRefusal::confirmTitle("Editor"), "Force quit Editor?");
    EXPECT_EQ(QuitRefusal::forcedSummary("Editor"),
              "Editor was still open after Force Quit, so it was not updated");
    EXPECT_EQ(QuitRefusal::alwaysForceQuitNote("Ed"),
              "With the box below ticked, Quellmark force quits Ed whenever it updates it, "
              "automatic updates included, without asking you again. Anything unsaved in Ed may "
              "be lost each time.");
    EXPECT_EQ(QuitRefusal::stopAlwaysForceQuittingHelp("Ed"),
              "Quellmark force quits Ed whenever it updates it. Choose this to have Quellmark ask "
              "Ed to quit instead");
}

}  // namespace
}  // namespace quellmark
