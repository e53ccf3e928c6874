#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/install/WorkingCopy.hpp"
#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/viewmodels/RowStatusLine.hpp"

namespace quellmark {
namespace {

using StatusColour = RowStatusLine::Colour;
using RestingKind = RowStatusLine::Resting::Kind;

RowStatusFacts rowStatusFacts() {
    InstalledApp app;
    app.id = "com.example.viewer";
    app.bundleID = app.id;
    app.name = "Viewer";
    app.finderName = "Viewer";
    app.path = Url::fileUrl("/Applications/Viewer.app");
    app.shortVersion = "1.0";
    RemoteRelease release;
    release.latestVersion = "1.1";
    release.downloadURL = Url::parse("https://example.com/viewer.zip");
    RowStatusFacts facts;
    facts.update = AvailableUpdate(std::move(app), UpdateChannel::sparkle, std::move(release));
    return facts;
}

// A calendar version offered to a copy on 5.1: a jump the row flags for a look first.
void jumpTooFar(RowStatusFacts& f) {
    f.update.app.shortVersion = "5.1";
    f.update.app.buildVersion = "51";
    f.update.release.latestVersion = "2023.5";
}

RefusedRelease refusedAs(ReleaseRefusal refusal) {
    RefusedRelease refused;
    refused.refusal = refusal;
    refused.version = "1.1";
    return refused;
}

struct RowStatusCase {
    const char* name;
    std::function<void(RowStatusFacts&)> arrange;
    RestingKind kind;
    std::string text;  // sentence text, or the spoken label of an attention
    StatusColour colour = StatusColour::secondary;
};

// Each case also sets what would make a later rule apply, so a rule checked out of order shows
// up as the later rule's line.
TEST(RowStatusLine, FirstMatchingRestingRuleWins) {
    const std::string unreadable = "Installed version unreadable, this installs the latest";
    const std::vector<RowStatusCase> cases = {
        {"coverage thanks outranks the running copy",
         [](RowStatusFacts& f) {
             f.thankedForReport = true;
             f.isRunningCopy = true;
         },
         RestingKind::sentence, "Coverage request sent", StatusColour::success},
        {"running copy never shows an ordinary subtitle",
         [](RowStatusFacts& f) {
             f.isRunningCopy = true;
             f.otherCopyOf = "/Applications";
             f.update.unknownBaseline = true;
         },
         RestingKind::sentence, RowStatusLine::ownUpdaterLine},
        {"running copy under a hold reads the hold",
         [](RowStatusFacts& f) {
             f.isRunningCopy = true;
             f.selfUpdateHold = "Held until tomorrow";
         },
         RestingKind::sentence, "Held until tomorrow"},
        {"a second copy names the running one's folder",
         [](RowStatusFacts& f) {
             f.otherCopyOf = "/Users/me/Applications";
             f.refusal = refusedAs(ReleaseRefusal::needsNewerMacOS);
         },
         RestingKind::sentence,
         "A second copy of Quellmark, the running one is in /Users/me/Applications"},
        {"a newer macOS refusal speaks for the row",
         [](RowStatusFacts& f) {
             f.refusal = refusedAs(ReleaseRefusal::needsNewerMacOS);
             f.update.installedCopyDoesNotRunHere = true;
         },
         RestingKind::sentence, refusedAs(ReleaseRefusal::needsNewerMacOS).sentence(), StatusColour::warning},
        {"a refusal with its evidence reads the fuller sentence",
         [](RowStatusFacts& f) {
             f.refusal = refusedAs(ReleaseRefusal::demoEdition);
             f.refusal->appName = "Viewer";
         },
         RestingKind::sentence,
         "Newer version exists, but the download is the demo edition. Update from inside Viewer",
         StatusColour::warning},
        {"an already installed refusal is not a caution",
         [](RowStatusFacts& f) { f.refusal = refusedAs(ReleaseRefusal::alreadyInstalled); },
         RestingKind::sentence, refusedAs(ReleaseRefusal::alreadyInstalled).sentence()},
        {"a wrong architecture refusal passes to the later rules",
         [](RowStatusFacts& f) {
             f.refusal = refusedAs(ReleaseRefusal::wrongArchitecture);
             f.update.installedCopyDoesNotRunHere = true;
             f.handsOffToVendor = true;
         },
         RestingKind::sentence, WorkingCopy::rowSentence(), StatusColour::warning},
        {"hand-off to the vendor before the identity blocker",
         [](RowStatusFacts& f) {
             f.handsOffToVendor = true;
             f.blockedByIdentityChange = true;
         },
         RestingKind::sentence, AppUpdateRowPresentation::vendorHandoffLine(), StatusColour::warning},
        {"a hand-off opened for review leaves the identity line",
         [](RowStatusFacts& f) {
             f.handsOffToVendor = true;
             f.opensForReview = true;
             f.blockedByIdentityChange = true;
             f.identityFrom = "Old Team";
             f.identityTo = "New Team";
             f.homebrewNeedsAdministrator = true;
         },
         RestingKind::sentence, "Now signed by New Team, was Old Team", StatusColour::warning},
        {"identity change without a recorded switch",
         [](RowStatusFacts& f) { f.blockedByIdentityChange = true; },
         RestingKind::sentence, "Signed by a different developer", StatusColour::warning},
        {"Homebrew administrator before an implausible jump",
         [](RowStatusFacts& f) {
             f.homebrewNeedsAdministrator = true;
             jumpTooFar(f);
         },
         RestingKind::sentence, "Needs your administrator password", StatusColour::warning},
        {"implausible jump before the notes",
         [](RowStatusFacts& f) {
             jumpTooFar(f);
             f.cooldownLine = "Waiting a day";
         },
         RestingKind::sentence, VersionJump::rowSentence(), StatusColour::warning},
        {"notes off: cooldown and subtitle hidden",
         [](RowStatusFacts& f) {
             f.showRowNotes = false;
             f.cooldownLine = "Waiting a day";
             f.update.unknownBaseline = true;
         },
         RestingKind::nothing, ""},
        {"notes off still shows the earlier rules",
         [](RowStatusFacts& f) {
             f.showRowNotes = false;
             f.thankedForReport = true;
         },
         RestingKind::sentence, "Coverage request sent", StatusColour::success},
        {"cooldown before the subtitle",
         [](RowStatusFacts& f) {
             f.cooldownLine = "Waiting a day";
             f.update.unknownBaseline = true;
         },
         RestingKind::sentence, "Waiting a day"},
        {"subtitle with the password clause, in the warning colour",
         [](RowStatusFacts& f) {
             f.update.unknownBaseline = true;
             f.attention = UpdateAttention::needsPassword;
         },
         RestingKind::sentence, unreadable + ", asks for your password", StatusColour::warning},
        {"subtitle while the password promise may ask",
         [](RowStatusFacts& f) {
             f.update.unknownBaseline = true;
             f.attention = UpdateAttention::needsPassword;
             f.passwordMayAsk = true;
         },
         RestingKind::sentence, unreadable + ", may ask for your password",
         StatusColour::warning},
        {"no subtitle: the attention label",
         [](RowStatusFacts& f) {
             f.attention = UpdateAttention::needsPassword;
             f.passwordMayAsk = true;
         },
         RestingKind::attention, "May ask for your password"},
        {"no subtitle, nothing to ask: a label with no spoken text",
         [](RowStatusFacts&) {}, RestingKind::attention, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowStatusFacts facts = rowStatusFacts();
        c.arrange(facts);
        const auto resting = RowStatusLine::restingLine(facts);
        EXPECT_EQ(resting.kind, c.kind);
        // An empty expectation means no spoken text at all, not an empty one.
        EXPECT_EQ(resting.spoken(),
                  c.text.empty() ? std::nullopt : std::optional<std::string>(c.text));
        if (c.kind == RestingKind::sentence) {
            EXPECT_EQ(resting.colour, c.colour);
        }
    }
}

TEST(RowStatusLine, NoDownloadLineShowsEvenWithNotesOff) {
    RowStatusFacts facts = rowStatusFacts();
    facts.update.release.downloadURL.reset();
    facts.showRowNotes = false;
    const auto resting = RowStatusLine::restingLine(facts);
    ASSERT_EQ(resting.kind, RestingKind::sentence);
    EXPECT_EQ(resting.colour, StatusColour::warning);
    EXPECT_FALSE(resting.text.empty());
}

TEST(RowStatusLine, PasswordClauseOnlyForInstallableNonPackageDownloads) {
    struct ClauseCase {
        const char* name;
        std::function<void(AvailableUpdate&)> arrange;
        UpdateAttention attention;
        bool clause;
    };
    const std::vector<ClauseCase> cases = {
        {"plain download", [](AvailableUpdate&) {}, UpdateAttention::needsPassword, true},
        {"no password needed", [](AvailableUpdate&) {}, UpdateAttention::straightforward, false},
        {"package in upper case",
         [](AvailableUpdate& u) { u.release.downloadURL = Url::parse("https://example.com/V.PKG"); },
         UpdateAttention::needsPassword, false},
        {"App Store", [](AvailableUpdate& u) { u.channel = UpdateChannel::appStore; },
         UpdateAttention::needsPassword, false},
        {"cannot install", [](AvailableUpdate& u) { u.unverifiable = true; },
         UpdateAttention::needsPassword, false},
        {"no download address", [](AvailableUpdate& u) { u.release.downloadURL.reset(); },
         UpdateAttention::needsPassword, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowStatusFacts facts = rowStatusFacts();
        c.arrange(facts.update);
        EXPECT_EQ(RowStatusLine::withPasswordClause("Text", facts.update, c.attention, false),
                  c.clause ? "Text, asks for your password" : "Text");
    }
}

TransferProgress stripAmounts(std::int64_t received, std::optional<std::int64_t> total,
                              bool paused) {
    TransferProgress progress;
    progress.received = received;
    progress.total = total;
    progress.paused = paused;
    return progress;
}

TEST(RowStatusLine, DownloadStripFractionAndPercent) {
    struct StripCase {
        const char* name;
        std::optional<TransferProgress> amounts;
        std::optional<double> fraction;
        std::optional<std::string> percent;
    };
    const std::vector<StripCase> cases = {
        {"no progress record: indeterminate", std::nullopt, std::nullopt, std::nullopt},
        {"42.9 per cent truncates", stripAmounts(429, 1000, false), 0.429, "42%"},
        {"more than the total: full", stripAmounts(1500, 1000, false), 1.0, "100%"},
        {"unknown total: indeterminate", stripAmounts(500, std::nullopt, false), std::nullopt,
         std::nullopt},
        {"zero total counts as unknown", stripAmounts(500, 0, false), std::nullopt,
         std::nullopt},
        {"paused with unknown total: empty bar", stripAmounts(500, std::nullopt, true), 0.0,
         std::nullopt},
        {"paused with a total keeps its amount", stripAmounts(250, 1000, true), 0.25, "25%"},
        {"negative count shows zero", stripAmounts(-5, 1000, false), 0.0, "0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto strip = DownloadStrip::of(c.amounts);
        ASSERT_EQ(strip.fraction.has_value(), c.fraction.has_value());
        if (c.fraction) {
            EXPECT_DOUBLE_EQ(*strip.fraction, *c.fraction);
        }
        EXPECT_EQ(strip.percentText(), c.percent);
    }
    EXPECT_DOUBLE_EQ(DownloadStrip::percentWidth(1.5), 54);
}

struct EngineCase {
    const char* name;
    AppUpdateState state;
    RowStatusLine::EngineLine::Kind kind;
    std::string text;
    StatusColour colour = StatusColour::secondary;
};

TEST(RowStatusLine, EngineLineForEachState) {
    using EK = RowStatusLine::EngineLine::Kind;
    using K = AppUpdateState::Kind;
    const std::string identity = "Now signed by New Team, was Old Team";
    const std::vector<EngineCase> cases = {
        {"queued", AppUpdateState::queued(2), EK::strip, ""},
        {"verifying", AppUpdateState::verifying(VerifyStage::assessing), EK::strip, ""},
        {"installing", AppUpdateState::plain(K::installing), EK::strip, ""},
        {"waiting for the password", AppUpdateState::plain(K::waitingForPassword), EK::strip, ""},
        {"finishing the swap", AppUpdateState::plain(K::finishingSwap), EK::strip, ""},
        {"downloading before any report", AppUpdateState::downloading(), EK::download, ""},
        {"identity decision", AppUpdateState::waitingOnDecision("A", "B"), EK::sentence, identity,
         StatusColour::warning},
        {"identifier decision",
         AppUpdateState::waitingOnIdentifierDecision("com.a", "com.b", "Team B"), EK::sentence,
         IdentifierChange::rowLine("Team B"), StatusColour::warning},
        {"queued for review", AppUpdateState::queuedForReview(0), EK::sentence,
         AppUpdateState::queuedForReview(0).rowPresentation(std::nullopt).statusLine},
        {"installed", AppUpdateState::installed("2.0", true), EK::installed,
         AppUpdateState::installed("2.0", true).label(), StatusColour::success},
        {"unchanged", AppUpdateState::installedUnchanged("2.0"), EK::sentence,
         AppUpdateState::installedUnchanged("2.0").label()},
        {"skipped", AppUpdateState::skipped("Still open"), EK::sentence, "Still open"},
        {"cancelled", AppUpdateState::plain(K::cancelled), EK::sentence,
         AppUpdateState::plain(K::cancelled).label()},
        {"failed, installer can open", AppUpdateState::failed("The disk is full", true),
         EK::sentence, "The disk is full. Click Update to open the developer's installer",
         StatusColour::warning},
        {"failed", AppUpdateState::failed("The disk is full", false), EK::sentence,
         "The disk is full", StatusColour::danger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = RowStatusLine::engineLine(c.state, std::nullopt, identity);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.text, c.text);
        if (c.kind != EK::strip && c.kind != EK::download) {
            EXPECT_EQ(line.colour, c.colour);
        }
    }
}

TEST(RowStatusLine, WaitsOnPersonFollowTheirPresentationCaution) {
    // The App Store hand-off is a caution while the store has not started; its line says so.
    UpdateRunDiagnostic storeWait;
    storeWait.provider = UpdateChannel::appStore;
    const auto waiting = AppUpdateState::plain(AppUpdateState::Kind::waitingOnInstaller);
    const auto presented = waiting.rowPresentation(storeWait);
    const auto line = RowStatusLine::engineLine(waiting, storeWait, "");
    EXPECT_EQ(line.text, presented.statusLine);
    EXPECT_EQ(line.colour,
              presented.statusIsCaution ? StatusColour::warning : StatusColour::secondary);
    EXPECT_FALSE(line.text.empty());
}

TEST(RowStatusLine, EngineStateReplacesTheRestingLine) {
    RowStatusFacts facts = rowStatusFacts();
    facts.thankedForReport = true;
    EXPECT_FALSE(RowStatusLine::line(facts).engine);
    EXPECT_EQ(RowStatusLine::line(facts).resting.text, "Coverage request sent");

    facts.state = AppUpdateState::queued(0);
    const auto shown = RowStatusLine::line(facts);
    ASSERT_TRUE(shown.engine);
    EXPECT_EQ(shown.engine->kind, RowStatusLine::EngineLine::Kind::strip);

    // A paused download of unknown size: an empty, determinate bar and no percentage.
    TransferProgress paused;
    paused.received = 10;
    paused.paused = true;
    facts.state = AppUpdateState::downloading(paused);
    const auto download = RowStatusLine::line(facts).engine;
    ASSERT_TRUE(download);
    EXPECT_EQ(download->download.fraction, std::optional<double>(0.0));
    EXPECT_FALSE(download->download.percent);

    // The identity decision names the recorded switch.
    facts.identityFrom = "Old Team";
    facts.identityTo = "New Team";
    facts.state = AppUpdateState::waitingOnDecision("OLD1", "NEW2");
    EXPECT_EQ(RowStatusLine::line(facts).engine->text, "Now signed by New Team, was Old Team");
}

}  // namespace
}  // namespace quellmark
