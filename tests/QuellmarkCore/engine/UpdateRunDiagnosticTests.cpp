#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/engine/UpdateStageTiming.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Stage = UpdateRunDiagnostic::Stage;
using Outcome = UpdateRunDiagnostic::Outcome;

UpdateRunDiagnostic fullDiagnostic() {
    return UpdateRunDiagnostic::failure(
        Stage::install, UpdateChannel::appStore, "the App Store did not finish",
        "Open the App Store", "store said no\ndownload 1.0s", PrivilegedRoute::installer,
        QuitRefusal::Refused{"2.0", "100", {41, 42}}, StoreFollowUp::updatesPage);
}

nlohmann::json minimalDiagnosticJson() {
    return {{"stage", "download"},
            {"provider", "sparkle"},
            {"outcome", "continued"},
            {"summary", "resumed after a pause"}};
}

TEST(UpdateRunDiagnosticJson, RoundTripKeepsEveryFieldAndWritesNoNulls) {
    const auto full = fullDiagnostic();
    const nlohmann::json written = full;
    EXPECT_EQ(written["stage"], "install");
    EXPECT_EQ(written["provider"], "appStore");
    EXPECT_EQ(written["outcome"], "failed");
    EXPECT_EQ(written["privilegedRoute"], "installer");
    EXPECT_EQ(written["storeFollowUp"], "updatesPage");
    EXPECT_EQ(written["quitRefused"],
              (nlohmann::json{{"version", "2.0"}, {"build", "100"}, {"processes", {41, 42}}}));
    EXPECT_EQ(nlohmann::json::parse(written.dump()).get<UpdateRunDiagnostic>(), full);

    const auto minimal = minimalDiagnosticJson().get<UpdateRunDiagnostic>();
    EXPECT_EQ(minimal, UpdateRunDiagnostic::continued(Stage::download, UpdateChannel::sparkle,
                                                      "resumed after a pause"));
    EXPECT_FALSE(minimal.nextAction);
    // Absent fields stay out of the JSON rather than being written as null.
    EXPECT_EQ(nlohmann::json(minimal), minimalDiagnosticJson());
}

TEST(UpdateRunDiagnosticJson, DecodingIsStrict) {
    const struct {
        const char* what;
        nlohmann::json change;  // merged over a valid object; null removes a key
    } cases[] = {
        {"no stage", {{"stage", nullptr}}},
        {"no provider", {{"provider", nullptr}}},
        {"no outcome", {{"outcome", nullptr}}},
        {"no summary", {{"summary", nullptr}}},
        {"unknown stage", {{"stage", "unpack"}}},
        {"stage in other letter case", {{"stage", "Download"}}},
        {"unknown provider", {{"provider", "carrierPigeon"}}},
        {"unknown outcome", {{"outcome", "succeeded"}}},
        {"unknown route", {{"privilegedRoute", "sudo"}}},
        {"unknown store page", {{"storeFollowUp", "homePage"}}},
        {"summary not text", {{"summary", 3}}},
        {"next action not text", {{"nextAction", false}}},
        {"quit refusal without processes", {{"quitRefused", {{"version", "1"}}}}},
        {"quit refusal with a fractional process", {{"quitRefused", {{"processes", {1.5}}}}}},
        {"quit refusal with a process beyond 32 bits", {{"quitRefused", {{"processes", {1LL << 40}}}}}},
    };
    for (const auto& c : cases) {
        nlohmann::json j = minimalDiagnosticJson();
        j.merge_patch(c.change);
        EXPECT_THROW(j.get<UpdateRunDiagnostic>(), JsonDecodeError) << c.what;
    }
    EXPECT_THROW(nlohmann::json::array().get<UpdateRunDiagnostic>(), JsonDecodeError);
}

TEST(UpdateRunDiagnosticJson, DecodingTakesTheDetailAsStored) {
    nlohmann::json j = minimalDiagnosticJson();
    j["technicalDetail"] = "  kept with its spaces\n";
    EXPECT_EQ(j.get<UpdateRunDiagnostic>().technicalDetail, "  kept with its spaces\n");
}

TEST(QuitRefusalJson, VersionAndBuildMayBeMissingOrNull) {
    const auto read = nlohmann::json{{"version", nullptr}, {"processes", {7, 8}}}
                          .get<QuitRefusal::Refused>();
    EXPECT_EQ(read, QuitRefusal::Refused::homebrew({7, 8}));
    EXPECT_EQ(nlohmann::json(read), (nlohmann::json{{"processes", {7, 8}}}));
    EXPECT_NE(read, QuitRefusal::Refused::homebrew({8, 7}));
    EXPECT_THROW(nlohmann::json::object().get<QuitRefusal::Refused>(), JsonDecodeError);
}

TEST(UpdateRunDiagnosticDetail, ConstructorsTrimDropBlankAndCutToCharacters) {
    const auto with = [](std::optional<std::string> detail) {
        return UpdateRunDiagnostic::failure(Stage::verify, UpdateChannel::sparkle, "refused",
                                            std::nullopt, std::move(detail))
            .technicalDetail;
    };
    EXPECT_EQ(with(std::nullopt), std::nullopt);
    EXPECT_EQ(with(" \n\t\n "), std::nullopt);
    EXPECT_FALSE(nlohmann::json(UpdateRunDiagnostic::continued(Stage::verify, UpdateChannel::sparkle,
                                                               "s", std::nullopt, "  \n"))
                     .contains("technicalDetail"));
    EXPECT_EQ(with("\n\n  line one\nline two \n"), "line one\nline two");

    // 5,000 characters of two bytes each, after blank lines: the first 4,096 characters stay.
    std::string longDetail = "\n\n";
    for (int i = 0; i < 5000; ++i) {
        longDetail += "\u00E9";
    }
    const auto cut = with(longDetail);
    ASSERT_TRUE(cut);
    EXPECT_EQ(unicode::characterCount(*cut), 4096u);
    EXPECT_EQ(cut->size(), 4096u * 2);
    // A character made of several code points is never split at the cut.
    std::string clusters(4095, 'a');
    clusters += "e\u0301e\u0301";
    EXPECT_EQ(with(clusters), std::string(4095, 'a') + "e\u0301");
}

TEST(UpdateRunDiagnosticText, HeadlineAndCopyableText) {
    const auto bare = UpdateRunDiagnostic::failure(Stage::download, UpdateChannel::sparkle,
                                                   "the server went away");
    EXPECT_EQ(bare.headline(), "Downloading \u00B7 the server went away");
    EXPECT_EQ(bare.copyableText(), "Downloading: the server went away");

    const auto full = fullDiagnostic();
    EXPECT_EQ(full.copyableText(),
              "Installing: the App Store did not finish\nWhat to do: Open the App Store\n"
              "Detail: store said no\ndownload 1.0s");

    const std::vector<std::pair<Stage, std::string>> words = {
        {Stage::inventory, "Reading your apps"}, {Stage::resolve, "Finding the update"},
        {Stage::download, "Downloading"},        {Stage::verify, "Verifying"},
        {Stage::extract, "Unpacking"},           {Stage::authorize, "Authorising"},
        {Stage::install, "Installing"},          {Stage::rescan, "Checking afterwards"},
    };
    for (const auto& [stage, text] : words) {
        EXPECT_EQ(UpdateRunDiagnostic::readableStage(stage), text);
        EXPECT_EQ(update_run_stage::fromRawValue(update_run_stage::rawValue(stage)), stage);
    }
}

TEST(UpdateRunDiagnosticPairing, FailureLineAndAccountMatchOnlyTheFailureItDescribes) {
    const std::string reason = "Editor did not quit, so it was not updated";
    const auto failed = UpdateRunDiagnostic::failure(Stage::download, UpdateChannel::sparkle, reason);
    const auto continued =
        UpdateRunDiagnostic::continued(Stage::download, UpdateChannel::sparkle, reason);
    const auto oneOff = UpdateRunDiagnostic::failure(Stage::download, UpdateChannel::sparkle,
                                                     reason + ".");
    const auto blank = UpdateRunDiagnostic::failure(Stage::download, UpdateChannel::sparkle, "  ");

    const struct {
        const char* what;
        std::string reason;
        std::optional<UpdateRunDiagnostic> diagnostic;
        std::string line;
    } lines[] = {
        {"describes", reason, failed, "Downloading \u00B7 " + reason},
        {"one character differs", reason, oneOff, reason},
        {"continued", reason, continued, reason},
        {"no diagnostic", reason, std::nullopt, reason},
        {"leading space kept", " " + reason, failed, " " + reason},
        {"empty reason", "", std::nullopt, "Update failed"},
        {"blank reason and summary", "  ", blank, "Update failed"},
    };
    for (const auto& c : lines) {
        EXPECT_EQ(UpdateRunDiagnostic::failureLine(c.reason, c.diagnostic), c.line) << c.what;
    }

    const auto failedState = AppUpdateState::failed(reason, false);
    EXPECT_EQ(UpdateRunDiagnostic::account(failedState, failed), failed);
    const struct {
        const char* what;
        std::optional<AppUpdateState> state;
        std::optional<UpdateRunDiagnostic> diagnostic;
    } unaccounted[] = {
        {"no state", std::nullopt, failed},
        {"queued", AppUpdateState::queued(1), failed},
        {"installed", AppUpdateState::installed("2.0", true), failed},
        {"skipped with the same text", AppUpdateState::skipped(reason), failed},
        {"no diagnostic", failedState, std::nullopt},
        {"continued", failedState, continued},
        {"another summary", failedState, oneOff},
        {"blank reason", AppUpdateState::failed("  ", false), blank},
    };
    for (const auto& c : unaccounted) {
        EXPECT_EQ(UpdateRunDiagnostic::account(c.state, c.diagnostic), std::nullopt) << c.what;
    }
}

TEST(UpdateStageTiming, PeriodsAreClosedInOrderAndNeverNegative) {
    UpdateStageTiming timing;
    timing.begin(Stage::download, 0);
    EXPECT_EQ(timing.summaryLine(), std::nullopt);  // a period still open is not reported

    timing.begin(Stage::verify, 12.4);
    timing.end(13.2);
    timing.end(20);  // nothing open: no change
    timing.begin(Stage::download, 20);
    timing.begin(Stage::install, 20.04);
    timing.end(32.04);
    EXPECT_EQ(timing.summaryLine(), "download 12.4s, verify 0.8s, download 0.0s, install 12.0s");
    EXPECT_FALSE(timing.current);
    EXPECT_EQ(timing.startedAt, 20.04);

    UpdateStageTiming backwards;
    backwards.begin(Stage::download, 12);
    backwards.begin(Stage::verify, 10);
    backwards.begin(Stage::install, std::nan(""));
    EXPECT_EQ(backwards.durations,
              (std::vector<UpdateStageTiming::StageDuration>{{Stage::download, 0}, {Stage::verify, 0}}));
}

}  // namespace
}  // namespace quellmark
