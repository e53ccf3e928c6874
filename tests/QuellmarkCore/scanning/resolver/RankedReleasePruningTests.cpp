#include "QuellmarkCore/scanning/resolver/RankedReleasePruning.hpp"

#include "QuellmarkCore/scanning/resolver/JudgingState.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quellmark {
namespace {

using C = UpdateChannel;
using R = ReasonSentences;

RemoteRelease pruningRelease(std::string version,
                             std::optional<std::string> download = std::nullopt) {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    if (download) {
        r.downloadURL = Url::parse(*download);
    }
    return r;
}

InstalledApp pruningApp(std::string shortVersion, std::optional<std::string> token = std::nullopt) {
    InstalledApp a;
    a.id = a.bundleID = "com.example.editor";
    a.name = "Editor";
    a.path = *Url::parse("file:///Applications/Editor.app/");
    a.shortVersion = std::move(shortVersion);
    a.homebrewToken = std::move(token);
    return a;
}

SourceReport versionReport(C channel, std::string version) {
    SourceReport report;
    report.channel = channel;
    report.outcome = SourceReport::Outcome::Version{std::move(version)};
    return report;
}

struct Row {
    std::string name;
    InstalledApp app;
    std::vector<RankedRelease> ranked;
    std::vector<C> remaining;           // channels left in the ranked list
    std::map<C, std::string> withheld;  // channel → reason of its withheld report
    std::vector<std::string> served = {};
};

JudgingState run(const Row& row, int* probes = nullptr) {
    JudgingState state;
    state.app = row.app;
    state.ranked = row.ranked;
    for (const auto& entry : row.ranked) {  // one report per channel, as after intake
        if (std::none_of(state.reports.begin(), state.reports.end(),
                         [&](const auto& report) { return report.channel == entry.channel; })) {
            state.reports.push_back(versionReport(entry.channel, entry.release.latestVersion));
        }
    }
    RankedReleasePruning::prune(state,
                                [&](const Url&, std::stop_token) {
                                    if (probes != nullptr) {
                                        ++*probes;
                                    }
                                    return row.served;
                                },
                                false, {});
    return state;
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    const std::string cask = "https://dl.example.com/editor.dmg";
    {
        Row r{"catalogue covers the app", pruningApp("1.0"), {}, {C::curated}, {}};
        r.ranked = {{C::vesk, pruningRelease("2.0"), std::nullopt},
                    {C::curated, pruningRelease("2.0"), std::nullopt},
                    {C::vesk, pruningRelease("2.1"), std::nullopt}};
        r.withheld[C::vesk] = "the Quellmark Catalog already covers this app";
        rows.push_back(r);
    }
    {  // an unchosen channel version
        auto feed = pruningRelease("1.5");
        feed.unchosenChannelVersions = std::vector<std::string>{"2.0b1", "2.0"};
        Row r{"own feed marks the cask a beta", pruningApp("1.0"), {}, {C::sparkle}, {}};
        r.ranked = {{C::sparkle, feed, std::nullopt},
                    {C::homebrew, pruningRelease("2.0"), std::nullopt}};
        r.withheld[C::homebrew] = "the app's own update feed marks it a beta";
        rows.push_back(r);
    }
    {  // a stable line
        auto catalogue = pruningRelease("1.5");
        catalogue.heldToStableLine = true;
        Row r{"catalogue holds a stable line", pruningApp("1.0"), {}, {C::curated}, {}};
        r.ranked = {{C::curated, catalogue, std::nullopt},
                    {C::homebrew, pruningRelease("1.6"), std::nullopt}};
        r.withheld[C::homebrew] = R::ownFeedStableReason("1.5");
        rows.push_back(r);
    }
    {  // the own feed's channel rule does not run for a Homebrew-installed copy
        auto feed = pruningRelease("1.5");
        feed.unchosenChannelVersions = std::vector<std::string>{"2.0"};
        Row r{"Homebrew-installed copy keeps its cask",
              pruningApp("1.0", "editor"),
              {},
              {C::homebrew, C::sparkle},
              {}};
        r.ranked = {{C::sparkle, feed, std::nullopt},
                    {C::homebrew, pruningRelease("2.0"), std::nullopt}};
        rows.push_back(r);
    }
    {
        Row r{"cask adds a two-digit build", pruningApp("1.5"), {}, {C::sparkle}, {}};
        r.ranked = {{C::sparkle, pruningRelease("1.5"), std::nullopt},
                    {C::homebrew, pruningRelease("1.5.12"), std::nullopt}};
        r.withheld[C::homebrew] = R::ownFeedNamesReason("1.5");
        rows.push_back(r);
        Row single{"cask adds a one-digit part",
                   pruningApp("1.5"),
                   r.ranked,
                   {C::sparkle, C::homebrew},
                   {}};
        single.ranked[1].release.latestVersion = "1.5.1";
        rows.push_back(single);
    }
    {
        auto feed = pruningRelease("2.0");
        feed.buildVersion = "2001";
        auto brew = pruningRelease("2.0");
        brew.buildVersion = "2003";
        Row r{"own feed publishes another build", pruningApp("1.0"), {}, {C::sparkle}, {}};
        r.ranked = {{C::sparkle, feed, std::nullopt}, {C::homebrew, brew, std::nullopt}};
        r.withheld[C::homebrew] = R::ownFeedBuildReason("2.0", "2001", "2003");
        rows.push_back(r);
        Row number{"feed version is a build number",
                   pruningApp("1.0"),
                   r.ranked,
                   {C::sparkle, C::homebrew},
                   {}};
        number.ranked[0].release.versionIsBuildNumber = true;
        rows.push_back(number);
        Row unknown{
            "feed build unknown", pruningApp("1.0"), r.ranked, {C::sparkle, C::homebrew}, {}};
        unknown.ranked[0].release.buildVersion = "unknown";
        rows.push_back(unknown);
    }
    {
        Row r{"cask on another download line", pruningApp("5.0"), {}, {C::sparkle}, {}};
        r.ranked = {
            {C::sparkle, pruningRelease("5.2", "https://dl.example.com/downloads/stable/5.2/e.zip"),
             std::nullopt},
            {C::homebrew, pruningRelease("5.3", "https://DL.example.com/downloads/beta/5.3/e.zip"),
             std::nullopt}};
        r.withheld[C::homebrew] = R::ownFeedOtherLineReason("5.2", "beta", "stable");
        rows.push_back(r);
    }
    {
        Row r{"unversioned download serves the installed version",
              pruningApp("3.0"),
              {},
              {C::sparkle},
              {}};
        r.ranked = {{C::sparkle, pruningRelease("3.0"), std::nullopt},
                    {C::homebrew, pruningRelease("3.1", cask), std::nullopt}};
        r.withheld[C::homebrew] = R::downloadIsInstalledReason("3.0");
        r.served = {"Editor-3.0.dmg"};
        rows.push_back(r);
        Row offered{"download serves the offered version",
                    pruningApp("3.0"),
                    r.ranked,
                    {C::sparkle, C::homebrew},
                    {}};
        offered.served = {"Editor-3.1.dmg"};
        rows.push_back(offered);
    }
    {
        auto feed = pruningRelease("2.1");
        feed.buildVersion = "90";
        feed.buildIsSparkleVersion = true;
        Row r{"own feed offers an older build", pruningApp("2.0"), {}, {C::manual, C::sparkle}, {}};
        r.app.buildVersion = "100";
        r.ranked = {{C::manual, pruningRelease("2.1"), std::nullopt},
                    {C::sparkle, feed, std::nullopt},
                    {C::github, pruningRelease("2.1"), std::nullopt}};
        const auto reason = R::ownFeedOlderBuildReason("2.1", "90", "100");
        r.withheld = {{C::sparkle, reason}, {C::github, reason}};
        rows.push_back(r);
    }
    {
        auto own = pruningRelease("10.0");
        own.isOwnUpdatersRelease = true;
        Row r{"own updater would put it back", pruningApp("9.0"), {}, {C::manual, C::curated}, {}};
        r.ranked = {{C::manual, pruningRelease("10.1"), std::nullopt},
                    {C::curated, own, std::nullopt},
                    {C::github, pruningRelease("10.1"), std::nullopt}};
        r.withheld[C::github] = R::ownUpdaterReason("10.0");
        rows.push_back(r);
    }
    {  // the set-aside cask still marks the shared download for Apple silicon
        auto listed = pruningRelease("14.2");
        listed.readForMacOSMajor = "14";
        auto brew = pruningRelease("15.0", cask);
        brew.needsAppleSilicon = true;
        Row r{"version per macOS release", pruningApp("14.0"), {}, {C::curated, C::github}, {}};
        r.ranked = {{C::curated, listed, std::nullopt},
                    {C::github, pruningRelease("15.0", cask), std::nullopt},
                    {C::homebrew, brew, std::nullopt}};
        r.withheld[C::homebrew] = R::perMacOSReason("14.2", "14");
        rows.push_back(r);
    }
    {
        auto brew = pruningRelease("3.0");
        Row r{"a newer release waits for Homebrew",
              pruningApp("2.0", "editor"),
              {},
              {C::homebrew, C::github},
              {}};
        r.ranked = {{C::sparkle, pruningRelease("3.1"), std::nullopt},
                    {C::homebrew, brew, std::nullopt},
                    {C::github, pruningRelease("3.0"), std::nullopt}};
        r.withheld[C::sparkle] = R::awaitsHomebrewReason("3.0");
        rows.push_back(r);
    }
    return rows;
}

std::vector<C> channelsOf(const std::vector<RankedRelease>& list) {
    std::vector<C> result;
    for (const auto& entry : list) {
        result.push_back(entry.channel);
    }
    return result;
}

TEST(RankedReleasePruning, EachRuleRemovesAndWithholdsWhatItShould) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const auto state = run(row);
        EXPECT_EQ(channelsOf(state.candidates), row.remaining);
        for (const auto& report : state.reports) {
            const auto* withheld =
                std::get_if<SourceReport::Outcome::Withheld>(&report.outcome.value);
            auto expected = row.withheld.find(report.channel);
            if (expected == row.withheld.end()) {
                EXPECT_EQ(withheld, nullptr) << rawValue(report.channel);
            } else {
                ASSERT_NE(withheld, nullptr) << rawValue(report.channel);
                EXPECT_EQ(withheld->reason, expected->second) << rawValue(report.channel);
            }
        }
    }
}

TEST(RankedReleasePruning, AppleSiliconMarksFollowTheDownloadAndTheSetAsideListFeedsThem) {
    auto rowsList = rows();
    const auto& row = *std::find_if(rowsList.begin(), rowsList.end(), [](const Row& r) {
        return r.name == "version per macOS release";
    });
    const auto state = run(row);
    ASSERT_EQ(state.setAside.size(), 1u);
    EXPECT_EQ(state.setAside[0].latestVersion, "15.0");
    const auto github = std::find_if(state.ranked.begin(), state.ranked.end(),
                                     [](const auto& e) { return e.channel == C::github; });
    ASSERT_NE(github, state.ranked.end());
    EXPECT_EQ(github->release.needsAppleSilicon, true);
    const auto curated = state.ranked.front();
    EXPECT_FALSE(curated.release.needsAppleSilicon.value_or(false));  // no download of its own
}

TEST(RankedReleasePruning, TheServedProbeRunsOnlyWhenTheOwnFeedSaysTheCopyIsCurrent) {
    auto rowsList = rows();
    auto row = *std::find_if(rowsList.begin(), rowsList.end(), [](const Row& r) {
        return r.name == "unversioned download serves the installed version";
    });
    int probes = 0;
    run(row, &probes);
    EXPECT_EQ(probes, 1);
    row.ranked[0].release.latestVersion = "3.1";  // the own feed offers an update
    probes = 0;
    const auto state = run(row, &probes);
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(channelsOf(state.candidates), (std::vector<C>{C::sparkle, C::homebrew}));
}

TEST(RankedReleasePruning, WithholdingReplacesOnlyTheFirstReportOfTheChannel) {
    JudgingState state;
    auto old = versionReport(C::homebrew, "1.0");
    old.provenance = "index";
    old.managedEntry = true;
    state.reports = {versionReport(C::sparkle, "1.0"), old, versionReport(C::homebrew, "1.1")};
    auto r = pruningRelease("2.0");
    r.homePage = Url::parse("https://example.com");
    state.withhold(C::homebrew, r, "why", std::nullopt);
    state.withhold(C::github, r, "nobody", std::nullopt);  // no report: nothing happens
    ASSERT_EQ(state.reports.size(), 3u);
    SourceReport expected;
    expected.channel = C::homebrew;
    expected.outcome = SourceReport::Outcome::Withheld{"2.0", "why"};
    expected.homePage = r.homePage;
    EXPECT_EQ(state.reports[1], expected);
    EXPECT_EQ(state.reports[2], versionReport(C::homebrew, "1.1"));
}

}  // namespace
}  // namespace quellmark
