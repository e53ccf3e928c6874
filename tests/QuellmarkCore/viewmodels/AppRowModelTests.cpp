#include "QuellmarkCore/viewmodels/AppRowModel.hpp"

#include <gtest/gtest.h>

#include "DigestFixtures.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/VeskTag.hpp"

namespace quellmark {
namespace {

using testing::digestItemOf;
using testing::digestOffer;
using testing::offerRow;
using testing::plainRow;
using RowKind = ScanResult::StoredStatus::Kind;
using LineKind = AppRowModel::StatusLine::Kind;

AppRowFacts rowFacts() { return {}; }

AppUpdateState rowState(AppUpdateState::Kind kind) {
    AppUpdateState state;
    state.kind = kind;
    return state;
}

TEST(AppRowModel, TheStatusLineTakesTheFirstCaseThatApplies) {
    const UpdatePreferences preferences;
    auto offer = digestOffer("com.example.offer");
    offer.release.fileSizeBytes = 12'500'000;
    const auto offered = offerRow(offer);

    // A running check wins over everything, an unanswered one over the rest.
    AppRowFacts facts = rowFacts();
    facts.rescan = SingleAppRescan::RowLine(SingleAppRescan::RowLine::Checking{});
    facts.digestItem = digestItemOf(offer);
    EXPECT_EQ(AppRowModel::statusLine(offered, facts, preferences).kind, LineKind::checking);
    facts.rescan = SingleAppRescan::RowLine(SingleAppRescan::RowLine::Unanswered{"No answer"});
    const auto unanswered = AppRowModel::statusLine(offered, facts, preferences);
    EXPECT_EQ(unanswered.kind, LineKind::unanswered);
    EXPECT_TRUE(unanswered.warns);
    EXPECT_EQ(unanswered.help, std::string("No answer") + AppRowModel::unansweredHelpTail);
    facts.rescan.reset();
    EXPECT_EQ(AppRowModel::statusLine(offered, facts, preferences).kind, LineKind::digest);

    // An offered update with no hold draws its version step, size and note.
    facts.digestItem.reset();
    facts.lastUpdated = "Updated 3 May";
    const auto step = AppRowModel::statusLine(offered, facts, preferences);
    EXPECT_EQ(step.kind, LineKind::transition);
    EXPECT_EQ(step.from, "1.0");
    EXPECT_EQ(step.to, "2.0");
    EXPECT_EQ(step.sizeBytes, 12'500'000);
    EXPECT_EQ(step.note, "Updated 3 May");
    // Without a known size the note goes too.
    auto unsized = offer;
    unsized.release.fileSizeBytes = 0;
    const auto bare = AppRowModel::statusLine(offerRow(unsized), facts, preferences);
    EXPECT_FALSE(bare.sizeBytes);
    EXPECT_FALSE(bare.note);

    // A held row rests on the hold, with the note joined by " · ".
    facts.holdNote = "Held back";
    const auto held = AppRowModel::statusLine(offered, facts, preferences);
    EXPECT_EQ(held.kind, LineKind::resting);
    EXPECT_EQ(held.text, "1.0 \u00B7 Held back \u00B7 Updated 3 May");
    EXPECT_EQ(held.help, held.text);
    EXPECT_FALSE(held.warns);
}

TEST(AppRowModel, APinnedRowWithoutHoldNoteRestsOnThePinAndFailuresWarn) {
    UpdatePreferences preferences;
    const auto offer = digestOffer("com.example.pinned");
    preferences.versionPins.insert_or_assign(
        offer.app.id, VersionPin::made("1.0", VersionPin::Scope::exact, std::nullopt));
    const auto pinned = AppRowModel::statusLine(offerRow(offer), rowFacts(), preferences);
    EXPECT_EQ(pinned.kind, LineKind::resting);
    EXPECT_NE(pinned.text.find(preferences.pin(offer.app)->rowLine(std::nullopt)),
              std::string::npos);

    auto failed = plainRow("com.example.failed", RowKind::checkFailed);
    failed.errorDescription = "Feed was not XML";
    const auto line = AppRowModel::statusLine(failed, rowFacts(), UpdatePreferences{});
    EXPECT_EQ(line.kind, LineKind::resting);
    EXPECT_TRUE(line.warns);
    EXPECT_NE(line.text.find("Feed was not XML"), std::string::npos);
}

TEST(AppRowModel, TheSizeIsLeftOutOnlyWhileTheEngineWorks) {
    using K = AppUpdateState::Kind;
    for (const auto kind : {K::queued, K::downloading, K::verifying, K::readyToInstall,
                            K::waitingForCompanions, K::waitingForPassword, K::installing,
                            K::installingStoppable, K::finishingSwap}) {
        EXPECT_TRUE(AppRowModel::hidesSize(rowState(kind))) << static_cast<int>(kind);
    }
    for (const auto kind : {K::failed, K::cancelled, K::installed, K::skipped,
                            K::waitingOnInstaller, K::queuedForReview}) {
        EXPECT_FALSE(AppRowModel::hidesSize(rowState(kind))) << static_cast<int>(kind);
    }
    EXPECT_FALSE(AppRowModel::hidesSize(std::nullopt));
    EXPECT_TRUE(AppRowModel::actionMayNarrow(rowState(K::downloading)));
    EXPECT_FALSE(AppRowModel::actionMayNarrow(rowState(K::installing)));
    EXPECT_EQ(AppRowModel::knownSize(1), 1);
    EXPECT_FALSE(AppRowModel::knownSize(0));
    EXPECT_FALSE(AppRowModel::knownSize(std::nullopt));
}

TEST(AppRowModel, UpdateMarksNameBetasAndMajorStepsUnlessRoutine) {
    UpdatePreferences preferences;
    auto offer = digestOffer("com.example.major", "3.0", UpdateChannel::sparkle, "2.4");
    EXPECT_EQ(AppRowModel::updateMarks(offer, preferences),
              (std::vector<std::string>{"major version"}));
    offer.release.stability = ReleaseStability::prerelease;
    EXPECT_EQ(AppRowModel::updateMarks(offer, preferences),
              (std::vector<std::string>{"beta", "major version"}));
    preferences.routineMajorBumps.insert(offer.app.id);
    EXPECT_EQ(AppRowModel::updateMarks(offer, preferences), (std::vector<std::string>{"beta"}));
    EXPECT_TRUE(AppRowModel::updateMarks(digestOffer("com.example.minor", "1.1"), {}).empty());
}

TEST(AppRowModel, TheSpokenLabelNamesStatusMarksCheckNoteAndSource) {
    AppRowFacts facts = rowFacts();
    auto unknown = plainRow("com.example.up", RowKind::upToDate);
    unknown.app.shortVersion = "";
    const std::string upToDate = AppRowModel::spokenLabel(unknown, facts);
    EXPECT_EQ(upToDate.rfind("com.example.up, up to date, an unknown version, ", 0), 0U)
        << upToDate;

    struct Case {
        ScanResult::StoredStatus status;
        std::string part;
    };
    auto failed = plainRow("f", RowKind::checkFailed);
    failed.errorDescription = "Timed out";
    const std::vector<Case> cases{
        {offerRow(digestOffer("o")), "o, 1.0 to 2.0, "},
        {plainRow("s", RowKind::selfUpdating), "s, updates itself, "},
        {plainRow("u", RowKind::uncovered), "u, no source yet, "},
        {failed, "f, Timed out, "},
        {plainRow("m", RowKind::managed), "m, managed by the App Store, "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppRowModel::spokenLabel(c.status, facts).rfind(c.part, 0), 0U)
            << AppRowModel::spokenLabel(c.status, facts);
    }

    // The Vesk mark, a running check and the note are spoken in that order, the source last.
    const auto vesk = offerRow(digestOffer("v", "2.0", UpdateChannel::vesk));
    ASSERT_TRUE(VeskTag::shows(vesk));
    facts.rescan = SingleAppRescan::RowLine(SingleAppRescan::RowLine::Checking{});
    facts.lastUpdated = "Updated 3 May";
    EXPECT_EQ(AppRowModel::spokenLabel(vesk, facts),
              "v, 1.0 to 2.0, " + VeskTag::spoken() + ", Checking\u2026, Updated 3 May, " +
                  displayName(DigestModel::channel(vesk)));
    EXPECT_EQ(AppRowModel::spokenLabel(offerRow(digestOffer("g", "2.0", UpdateChannel::github)),
                                       facts)
                  .find(VeskTag::spoken()),
              std::string::npos);
}

TEST(AppRowModel, TheDigestLabelSpeaksTheStepThenCheckStateOrRestingLine) {
    auto offer = digestOffer("d", "2.0");
    offer.app.shortVersion = "";
    AppRowFacts facts = rowFacts();
    facts.digestItem = digestItemOf(offer);
    facts.restingSpoken = "Asks for your password";
    const auto row = offerRow(offer);
    EXPECT_EQ(AppRowModel::spokenLabel(row, facts),
              "d, an unknown version to 2.0, Asks for your password");
    facts.stateSpoken = "Downloading";
    EXPECT_EQ(AppRowModel::spokenLabel(row, facts), "d, an unknown version to 2.0, Downloading");
    facts.rescan = SingleAppRescan::RowLine(SingleAppRescan::RowLine::Checking{});
    EXPECT_EQ(AppRowModel::spokenLabel(row, facts), "d, an unknown version to 2.0, Checking\u2026");
}

}  // namespace
}  // namespace quellmark
