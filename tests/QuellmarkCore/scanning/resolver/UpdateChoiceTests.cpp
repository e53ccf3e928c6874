#include "QuellmarkCore/scanning/resolver/UpdateChoice.hpp"

#include "QuellmarkCore/scanning/resolver/JudgingState.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/StagedRolloutSightings.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace quellmark {
namespace {

using C = UpdateChannel;

InstalledApp choiceApp(std::string shortVersion) {
    InstalledApp a;
    a.id = a.bundleID = "com.example.editor";
    a.name = "Editor";
    a.path = *Url::parse("file:///Applications/Editor.app/");
    a.shortVersion = std::move(shortVersion);
    return a;
}

RemoteRelease installable(std::string version, std::string file = "editor.zip") {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    r.downloadURL = Url::parse("https://dl.example.com/" + file);
    r.sha256 = "0123abcd";
    return r;
}

RemoteRelease needingMacOS(std::string version) {
    auto r = installable(version);
    r.minSystemVersion = "15.0";
    r.versionsNeedingNewerMacOS = std::map<std::string, std::string>{{version, "15.0"}};
    return r;
}

RemoteRelease withoutDownload(std::string version) {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    return r;
}

JudgingState stateOf(InstalledApp a, std::vector<RankedRelease> candidates) {
    JudgingState state;
    state.app = std::move(a);
    state.ranked = state.candidates = candidates;
    for (const auto& entry : candidates) {
        SourceReport report;
        report.channel = entry.channel;
        report.outcome = SourceReport::Outcome::Version{entry.release.latestVersion};
        state.reports.push_back(report);
    }
    return state;
}

UpdateResolver resolverOn(std::string architecture) {
    UpdateResolver r;
    r.architecture = std::move(architecture);
    return r;
}

TEST(UpdateChoice, TriesCandidatesInOrderUntilOneCanBeInstalled) {
    auto appleSilicon = installable("2.2", "editor-arm64.zip");
    appleSilicon.needsAppleSilicon = true;
    struct Row {
        std::string name;
        std::vector<RankedRelease> candidates;
        std::optional<C> chosenChannel;
        std::optional<std::string> chosenVersion;
        std::optional<ReleaseRefusal> refusal;
    };
    const std::vector<Row> rows = {
        {"refused for macOS, then installable",
         {{C::sparkle, needingMacOS("3.0"), {}}, {C::github, installable("2.0"), {}}},
         C::github,
         "2.0",
         std::nullopt},
        {"only a refused one: it is chosen with its refusal",
         {{C::sparkle, needingMacOS("3.0"), {}}},
         C::sparkle,
         "3.0",
         ReleaseRefusal::needsNewerMacOS},
        {"Apple-silicon-only, then installable",
         {{C::curated, appleSilicon, {}}, {C::github, installable("2.1"), {}}},
         C::github,
         "2.1",
         std::nullopt},
        {"a manual source is chosen at once even without a download",
         {{C::manual, withoutDownload("2.0"), {}}, {C::github, installable("2.1"), {}}},
         C::manual,
         "2.0",
         std::nullopt},
        {"without a download, a later installable one wins",
         {{C::sparkle, withoutDownload("2.0"), {}}, {C::github, installable("2.0"), {}}},
         C::github,
         "2.0",
         std::nullopt},
        {"a Microsoft AutoUpdate update without a download is chosen at once",
         {{C::microsoftAutoUpdate, withoutDownload("2.0"), {}},
          {C::github, installable("2.1"), {}}},
         C::microsoftAutoUpdate,
         "2.0",
         std::nullopt},
        {"not newer is skipped", {{C::sparkle, installable("1.0"), {}}}, std::nullopt, {}, {}},
        {"an Electron download naming no processor waits for a labelled one",
         {{C::electron, installable("2.0", "editor.zip"), {}},
          {C::github, installable("2.0", "editor-universal.zip"), {}}},
         C::github,
         "2.0",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = resolverOn("arm64");
        auto state = stateOf(choiceApp("1.0"), row.candidates);
        UpdateChoice::choose(r, state, {});
        ASSERT_EQ(state.chosen.has_value(), row.chosenChannel.has_value());
        if (!state.chosen) {
            continue;
        }
        EXPECT_EQ(state.chosen->channel, *row.chosenChannel);
        EXPECT_EQ(state.chosen->release.latestVersion, row.chosenVersion);
        EXPECT_EQ(
            state.chosen->refusal ? std::optional(state.chosen->refusal->refusal) : std::nullopt,
            row.refusal);
    }
}

TEST(UpdateChoice, ElectronStandsWhenTheLabelledAlternativeIsRefused) {
    auto github = installable("2.0", "editor-universal.zip");
    github.needsAppleSilicon = true;
    auto state = stateOf(choiceApp("1.0"), {{C::electron, installable("2.0", "editor.zip"), {}},
                                            {C::github, github, {}}});
    UpdateChoice::choose(resolverOn("x86_64"), state, {});
    ASSERT_TRUE(state.chosen);
    EXPECT_EQ(state.chosen->channel, C::electron);
    EXPECT_TRUE(state.chosen->canInstall());
}

TEST(UpdateChoice, ACopyThatDoesNotRunHereIsOfferedAndAskedOnlyOnce) {
    std::atomic<int> asked = 0;
    auto r = resolverOn("arm64");
    for (const bool runs : {true, false}) {
        SCOPED_TRACE(runs ? "copy runs" : "copy does not run");
        asked = 0;
        r.installedCopyRuns = [&, runs](const InstalledApp&) {
            ++asked;
            return runs;
        };
        auto state = stateOf(choiceApp("1.0"), {{C::sparkle, needingMacOS("3.0"), {}},
                                                {C::github, needingMacOS("2.9"), {}},
                                                {C::electron, needingMacOS("2.8"), {}}});
        UpdateChoice::choose(r, state, {});
        EXPECT_EQ(asked, 1);
        ASSERT_TRUE(state.chosen);
        EXPECT_EQ(state.chosen->release.latestVersion, "3.0");
        EXPECT_EQ(state.chosen->installedCopyDoesNotRunHere, !runs);
        EXPECT_EQ(state.chosen->refusal.has_value(), runs);
    }
}

TEST(UpdateChoice, TheOwnFeedIsNotRefusedByOtherFeedsFloors) {
    auto catalogue = installable("1.5");
    catalogue.versionsNeedingNewerMacOS = std::map<std::string, std::string>{{"2.0", "15.0"}};
    catalogue.versionsNeedingAppleSilicon = std::vector<std::string>{"2.0"};
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own feed" : "feed found elsewhere");
        std::optional<std::string> provenance;
        if (!own) {
            provenance = "homebrew";
        }
        auto state = stateOf(choiceApp("1.0"), {{C::sparkle, installable("2.0"), provenance},
                                                {C::curated, catalogue, {}}});
        state.candidates = {state.ranked.front()};
        UpdateChoice::choose(resolverOn("arm64"), state, {});
        ASSERT_TRUE(state.chosen);
        EXPECT_EQ(state.chosen->refusal.has_value(), !own);
    }
}

TEST(UpdateChoice, ADemoDownloadIsRefusedUnlessTheCopyIsADemo) {
    for (const std::string installed : {"1.0", "1.0 Demo"}) {
        SCOPED_TRACE(installed);
        auto state = stateOf(choiceApp(installed), {{C::github, installable("2.0 Demo"), {}}});
        UpdateChoice::choose(resolverOn("arm64"), state, {});
        ASSERT_TRUE(state.chosen);
        const bool refused = installed == "1.0";
        EXPECT_EQ(state.chosen->refusal.has_value(), refused);
        EXPECT_EQ(std::holds_alternative<SourceReport::Outcome::Withheld>(
                      state.reports.front().outcome.value),
                  refused);
    }
}

TEST(UpdateChoice, StagedRolloutHoldsByTheAgeOfTheFirstSighting) {
    struct Row {
        std::chrono::hours sinceFirstSeen;
        bool ownUpdaterCanReplace;
        bool held;
    };
    const std::vector<Row> rows = {
        {std::chrono::hours(47), false, true},
        {std::chrono::hours(47), true, true},
        {std::chrono::hours(49), false, false},
        {std::chrono::hours(49), true, true},
    };
    auto listed = choiceApp("1.0");
    listed.bundleID = "com.anthropic.claudefordesktop";
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.sinceFirstSeen.count()) + " hours, own updater " +
                     (row.ownUpdaterCanReplace ? "can" : "cannot") + " replace");
        auto clock = std::make_shared<ManualClock>();
        auto r = resolverOn("arm64");
        r.stagedRolloutSightings = std::make_shared<StagedRolloutSightings>(std::nullopt, clock);
        r.ownUpdaterCanReplace = [&](const InstalledApp&) { return row.ownUpdaterCanReplace; };
        auto first = stateOf(listed, {{C::sparkle, installable("2.0"), {}}});
        UpdateChoice::choose(r, first, {});  // the first sighting starts the clock
        EXPECT_EQ(first.heldChannel, C::sparkle);
        EXPECT_FALSE(first.chosen);

        clock->advance(row.sinceFirstSeen);
        auto later = stateOf(
            listed, {{C::sparkle, installable("2.0"), {}}, {C::manual, installable("2.0"), {}}});
        later.candidates = {later.ranked.front()};
        UpdateChoice::choose(r, later, {});
        EXPECT_EQ(later.chosen.has_value(), !row.held);
        if (row.held) {
            EXPECT_EQ(later.reports.front().outcome,
                      SourceReport::Outcome(SourceReport::Outcome::Withheld{
                          "2.0", ReasonSentences::perMacRolloutReason()}));
        }
    }
    // A manual source is never held.
    auto r = resolverOn("arm64");
    r.stagedRolloutSightings =
        std::make_shared<StagedRolloutSightings>(std::nullopt, std::make_shared<ManualClock>());
    auto state = stateOf(listed, {{C::manual, installable("2.0"), {}}});
    UpdateChoice::choose(r, state, {});
    EXPECT_TRUE(state.chosen);
}

}  // namespace
}  // namespace quellmark
