#include <gtest/gtest.h>

#include "ManagedFixtures.hpp"
#include "QuellmarkCore/models/ManagedNewestVersion.hpp"
#include "QuellmarkCore/viewmodels/InspectorModel.hpp"

namespace quellmark::testing {
namespace {

using Answer = SourceOutcome::Answer;
using StatusKind = ScanResult::StoredStatus::Kind;

SourceReport reportOf(UpdateChannel channel, SourceReport::Outcome outcome,
                      std::optional<std::string> provenance = std::nullopt) {
    SourceReport report;
    report.channel = channel;
    report.outcome = std::move(outcome);
    report.provenance = std::move(provenance);
    return report;
}

ScanResult::StoredStatus inspectedRow(std::optional<std::vector<SourceReport>> reports) {
    ScanResult::StoredStatus row;
    row.app = managedOffer("com.example.inspected").app;
    row.kind = StatusKind::upToDate;
    row.sourceReports = std::move(reports);
    return row;
}

std::vector<std::string> detailsOf(const std::vector<SourceOutcome>& outcomes) {
    std::vector<std::string> details;
    for (const auto& outcome : outcomes) {
        details.push_back(outcome.id() + ": " + outcome.detail());
    }
    return details;
}

TEST(SourceOutcomeTest, DetailSentencesProvenanceAndWarning) {
    const std::vector<std::pair<Answer, std::string>> cases = {
        {Answer::Offers{"2.0"}, "Offers 2.0"},
        {Answer::ReportedByOtherMacs{"2.0", "1.0"}, "Other Macs report 2.0; this one has 1.0"},
        {Answer::ReportedByOtherMacs{"2.0", ""},
         "Other Macs report 2.0; this copy's version could not be read"},
        {Answer::Answered{"3.0"}, "Answered, latest 3.0"},
        {Answer::Answered{std::nullopt}, "Answered, nothing newer"},
        {Answer::AnsweredUnused{"2.0"}, "Answered 2.0, not the one used"},
        {Answer::Failed{"timed out"}, "Could not check: timed out"},
        {Answer::Failed{std::nullopt}, "Could not check"},
        {Answer::Withheld{"2.0", "needs macOS 15"},
         "Published 2.0, not offered to this Mac: needs macOS 15"},
        {Answer::Manages{ManagedSource::vendor(ManagedUpdater{"Center", {}, {}, {}})},
         "Center manages this app"},
        {Answer::Manages{ManagedSource::discontinued()}, "No longer updated by its developer"},
        {Answer::Manages{ManagedSource::mdm()}, "Your organisation manages this app"},
        {Answer::Information{"2.0"}, "Publishes 2.0, shown for information only"},
        {Answer::TurnedOff{"2.0"},
         "Publishes 2.0, not used: Homebrew is turned off in Settings for apps it didn't install"},
        {Answer::TurnedOff{std::nullopt},
         "Turned off in Settings for apps Homebrew didn't install"},
        {Answer::NoEntry{}, "No entry"},
        {Answer::Unrecorded{}, "Nothing recorded"},
    };
    for (const auto& [answer, sentence] : cases) {
        SourceOutcome outcome(UpdateChannel::sparkle, answer);
        EXPECT_EQ(outcome.detail(), sentence);
        EXPECT_EQ(outcome.isWarning(), answer.is<Answer::Failed>()) << sentence;
    }
    const auto line = [](std::optional<std::string> word) {
        return SourceOutcome(UpdateChannel::sparkle, Answer::NoEntry{}, std::move(word))
            .provenanceLine();
    };
    EXPECT_EQ(line("defaults"), "Feed found in the app's preferences");
    EXPECT_EQ(line("homebrew"), "Feed named by Homebrew");
    EXPECT_EQ(line("executable"), "Feed found inside the app");
    EXPECT_EQ(line("Defaults"), std::nullopt);
    EXPECT_EQ(line(std::nullopt), std::nullopt);
}

TEST(SourceOutcomeTest, FoldSummaryCountsTheFoldedSources) {
    const SourceOutcome none(UpdateChannel::github, Answer::NoEntry{});
    const SourceOutcome offers(UpdateChannel::sparkle, Answer::Offers{"2.0"});
    EXPECT_EQ(SourceFold({offers}).summary(), std::nullopt);
    EXPECT_EQ(SourceFold({none}).summary(), "1 source has no entry");
    EXPECT_EQ(SourceFold({none, none}).summary(), "2 sources have no entry");
    EXPECT_EQ(SourceFold({none, offers}).summary(), "1 other source has no entry");
    const SourceFold fold({none, offers, none});
    EXPECT_EQ(fold.listed, std::vector<SourceOutcome>{offers});
    EXPECT_EQ(fold.summary(), "2 other sources have no entry");
}

TEST(InspectorSourcesTest, ChannelsListedInDisplayOrderThenTheRest) {
    EXPECT_EQ(
        detailsOf(InspectorModel::sources(inspectedRow(std::nullopt))),
        (std::vector<std::string>{"homebrew: Nothing recorded", "sparkle: Nothing recorded",
                                  "curated: Nothing recorded", "vesk: Nothing recorded",
                                  "manual: Nothing recorded", "electron: Nothing recorded",
                                  "github: Nothing recorded", "community: Nothing recorded"}));

    auto row = inspectedRow(std::vector<SourceReport>{});
    row.update = managedOffer(row.app.bundleID, UpdateChannel::microsoftAutoUpdate, true);
    row.resolvedBy = UpdateChannel::github;
    row.failedSources = {"nonsense", "homebrew", "appStore"};
    EXPECT_EQ(
        InspectorModel::channels(row),
        (std::vector<UpdateChannel>{UpdateChannel::homebrew, UpdateChannel::github,
                                    UpdateChannel::microsoftAutoUpdate, UpdateChannel::appStore}));
    EXPECT_EQ(
        detailsOf(InspectorModel::sources(row)),
        (std::vector<std::string>{"homebrew: Could not check", "github: Answered, nothing newer",
                                  "microsoftAutoUpdate: Offers 2.0", "appStore: Could not check"}));
}

TEST(InspectorSourcesTest, AnswersFollowTheRulesInOrder) {
    auto row = inspectedRow(std::vector<SourceReport>{
        reportOf(UpdateChannel::sparkle, SourceReport::Outcome::Failed{"404"}, "defaults"),
        reportOf(UpdateChannel::sparkle, SourceReport::Outcome::Version{"9.0"}, "executable"),
        reportOf(UpdateChannel::community, SourceReport::Outcome::Version{"2.1"}),
        reportOf(UpdateChannel::homebrew, SourceReport::Outcome::Version{"2.0"}),
        reportOf(UpdateChannel::github, SourceReport::Outcome::Version{"1.9"}),
        reportOf(UpdateChannel::curated, SourceReport::Outcome::NoEntry{}),
    });
    row.kind = StatusKind::updateAvailable;
    row.update = managedOffer(row.app.bundleID, UpdateChannel::community);
    row.resolvedBy = UpdateChannel::github;
    row.latestSelfUpdating = "1.0";  // the installed copy already has it
    row.failedSources = {"homebrew"};

    const auto outcomes = InspectorModel::sources(row);
    EXPECT_EQ(detailsOf(outcomes),
              (std::vector<std::string>{"homebrew: Answered 2.0, not the one used",
                                        "sparkle: Could not check: 404", "curated: No entry",
                                        "github: Answered, nothing newer",
                                        "community: Other Macs report 2.1; this one has 1.0"}));
    EXPECT_EQ(outcomes[1].provenance, "defaults");  // the first report of the channel decides
    EXPECT_TRUE(outcomes[1].isWarning());

    row.latestSelfUpdating = "1.5";
    EXPECT_EQ(InspectorModel::sources(row)[3].answer, Answer(Answer::Answered{"1.5"}));
    // An offering channel wins over its failed report.
    row.update = managedOffer(row.app.bundleID, UpdateChannel::sparkle);
    EXPECT_EQ(InspectorModel::sources(row)[1].answer, Answer(Answer::Offers{"2.0"}));
}

TEST(InspectorSourcesTest, ManagedApplicationsShowWhoManagesAndHomebrewsVersion) {
    auto internal = inspectedRow(std::nullopt);
    internal.managedBy = ManagedSource::companyInternal();
    EXPECT_TRUE(InspectorModel::sources(internal).empty());

    auto store = inspectedRow(std::vector<SourceReport>{
        reportOf(UpdateChannel::appStore, SourceReport::Outcome::Withheld{"5.0", "iPad only"})});
    store.app.hasMASReceipt = true;
    EXPECT_EQ(InspectorModel::sources(store),
              std::vector<SourceOutcome>{
                  SourceOutcome(UpdateChannel::appStore, Answer::Withheld{"5.0", "iPad only"})});

    auto gone = inspectedRow(std::nullopt);
    gone.managedBy = ManagedSource::discontinued();
    EXPECT_EQ(detailsOf(InspectorModel::sources(gone)),
              std::vector<std::string>{"curated: No longer updated by its developer"});

    auto testFlight = inspectedRow(std::nullopt);
    testFlight.app.isTestFlightBuild = true;
    EXPECT_EQ(detailsOf(InspectorModel::sources(testFlight)),
              std::vector<std::string>{"appStore: TestFlight manages this app"});

    const auto topaz = *ManagedUpdaterCatalog::updater(kAnsweredApp);
    ScanResult::StoredStatus managed;
    managed.app = managedOffer(kAnsweredApp).app;
    managed.kind = StatusKind::managed;
    managed.managedBy = ManagedSource::vendor(topaz);
    managed.sourceReports = std::vector<SourceReport>{
        reportOf(UpdateChannel::homebrew, SourceReport::Outcome::Version{"3.0"})};
    EXPECT_EQ(detailsOf(InspectorModel::sources(managed)),
              (std::vector<std::string>{"appStore: Topaz Labs manages this app",
                                        "homebrew: Publishes 3.0, shown for information only"}));

    // The own updater's update itself: the managing updater comes from the catalogue.
    ScanResult::StoredStatus offered = managed;
    offered.kind = StatusKind::updateAvailable;
    offered.managedBy.reset();
    offered.update =
        ManagedNewestVersion::ownUpdatersUpdate(managed.app, topaz, *managed.sourceReports);
    ASSERT_TRUE(offered.update);
    EXPECT_EQ(detailsOf(InspectorModel::sources(offered)),
              (std::vector<std::string>{"appStore: Topaz Labs manages this app",
                                        "homebrew: Offers 3.0"}));
}

}  // namespace
}  // namespace quellmark::testing
