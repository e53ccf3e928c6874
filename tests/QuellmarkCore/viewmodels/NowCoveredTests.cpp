#include "QuellmarkCore/viewmodels/NowCovered.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Status = ScanResult::StoredStatus;
using Covered = NowCoveredState::CoveredState;

const Date kCoveredStart = dates::parseIso8601("2026-06-01T08:00:00Z").value();

Status covRow(std::string id, Status::Kind kind,
              std::optional<UpdateChannel> resolvedBy = std::nullopt) {
    Status status;
    status.app.id = status.app.bundleID = id;
    status.app.name = id;
    status.app.shortVersion = "1.0";
    status.kind = kind;
    status.resolvedBy = resolvedBy;
    return status;
}

Status covUpdate(std::string id, std::string version) {
    auto status = covRow(id, Status::Kind::updateAvailable, UpdateChannel::sparkle);
    RemoteRelease release;
    release.latestVersion = std::move(version);
    status.update = AvailableUpdate(status.app, UpdateChannel::sparkle, release);
    return status;
}

const NowCovered::Offering offerAll = [](const AvailableUpdate&) { return true; };

NowCoveredState advanced(const NowCoveredState& state, const std::vector<Status>& scan, Date now,
                         const std::set<std::string>& ignoring = {}) {
    return NowCovered::advance(state, scan, ignoring, now, offerAll);
}

TEST(NowCovered, FirstScanSeedsAndTheSettleIntervalDecides) {
    const auto seeded =
        advanced(NowCoveredState::unseeded(),
                 {covRow("a", Status::Kind::uncovered), covRow("b", Status::Kind::uncovered),
                  covRow("c", Status::Kind::uncovered),
                  covRow("d", Status::Kind::upToDate, UpdateChannel::sparkle)},
                 kCoveredStart);
    EXPECT_TRUE(seeded.seeded);
    EXPECT_EQ(seeded.watching.size(), 3u);
    EXPECT_EQ(seeded.watching.at("a").since, kCoveredStart);
    EXPECT_TRUE(seeded.card.empty());
    EXPECT_FALSE(NowCovered::announcement(seeded, NotificationCadence::everyCheck, 2, false,
                                          kCoveredStart, Calendar::inZone("UTC")));

    const std::vector<Status> covered{covRow("a", Status::Kind::upToDate, UpdateChannel::sparkle),
                                      covUpdate("b", "2.0"),
                                      covRow("c", Status::Kind::checkFailed)};
    // One second short of a day: the watch ends without an announcement.
    const auto early = advanced(seeded, covered, kCoveredStart + 86'399s);
    EXPECT_TRUE(early.card.empty());
    EXPECT_FALSE(early.watching.contains("a"));
    EXPECT_EQ(early.watching.at("c").since, kCoveredStart);  // a failed check keeps the watch

    const auto onTime = advanced(seeded, covered, kCoveredStart + 86'400s);
    ASSERT_EQ(onTime.card.size(), 2u);
    EXPECT_EQ(onTime.unannounced, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(onTime.card[1].state, (Covered{Covered::Update{"2.0"}}));
    EXPECT_EQ(onTime.card[0].coveredAt, kCoveredStart + 86'400s);
    EXPECT_EQ(NowCovered::names({"b", "a", "zzz"}, onTime), (std::vector<std::string>{"a", "b"}));

    // The card refreshes: ignored or gone leaves it; a failed check keeps the entry.
    const auto later =
        advanced(onTime, {covRow("a", Status::Kind::checkFailed)}, kCoveredStart + 100h);
    ASSERT_EQ(later.card.size(), 1u);
    EXPECT_EQ(later.unannounced, (std::vector<std::string>{"a"}));
    const auto ignored = advanced(onTime, covered, kCoveredStart + 100h, {"a"});
    EXPECT_EQ(ignored.unannounced, (std::vector<std::string>{"b"}));

    const auto gone = NowCovered::dismissed(NowCovered::announced(onTime, kCoveredStart + 90h));
    EXPECT_TRUE(gone.card.empty());
    EXPECT_EQ(gone.lastAnnouncedAt, kCoveredStart + 90h);
}

TEST(NowCovered, HeldOutHomebrewAndCommunityOnlyRows) {
    auto heldOut = covRow("h", Status::Kind::uncovered);
    SourceReport off;
    off.channel = UpdateChannel::homebrew;
    off.outcome = SourceReport::Outcome::TurnedOff{"3.0"};
    heldOut.sourceReports = std::vector<SourceReport>{off};
    NowCoveredState state;
    state.seeded = true;
    state.watching["h"] = {"h", kCoveredStart, false};
    state.watching["v"] = {"v", kCoveredStart, false};
    state =
        advanced(state, {heldOut, covRow("v", Status::Kind::upToDate, UpdateChannel::community)},
                 kCoveredStart + 1h);
    EXPECT_TRUE(state.watching.at("h").heldOut);
    EXPECT_EQ(state.watching.at("v").since, kCoveredStart);  // the community keeps the watch

    const auto viaHomebrew = advanced(
        state, {covRow("h", Status::Kind::upToDate, UpdateChannel::homebrew)}, kCoveredStart + 48h);
    EXPECT_TRUE(viaHomebrew.card.empty());
    const auto viaFeed = advanced(
        state, {covRow("h", Status::Kind::upToDate, UpdateChannel::sparkle)}, kCoveredStart + 48h);
    EXPECT_EQ(viaFeed.card.size(), 1u);

    // An update not offered counts as up to date; one held back for this Mac does not count.
    const NowCovered::Offering none = [](const AvailableUpdate&) { return false; };
    EXPECT_EQ(NowCovered::coveredState(covUpdate("x", "2"), none), (Covered{Covered::UpToDate{}}));
    auto heldBack = covUpdate("x", "2");
    RefusedRelease refusal;
    refusal.refusal = ReleaseRefusal::needsAppleSilicon;
    heldBack.update.edit().refusal = refusal;
    EXPECT_FALSE(NowCovered::coveredState(heldBack, offerAll));
    EXPECT_FALSE(NowCovered::coveredState(
        covRow("m", Status::Kind::upToDate, UpdateChannel::manual), offerAll));
}

TEST(NowCovered, WeeklyAnnouncementsWaitForTheDigestDay) {
    const Calendar utc = Calendar::inZone("UTC");
    NowCoveredState state;
    state.seeded = true;
    state.unannounced = {"a"};
    const Date monday9 = dates::parseIso8601("2026-06-01T09:00:00Z").value();  // a Monday
    EXPECT_TRUE(
        NowCovered::announcement(state, NotificationCadence::weekly, 2, false, monday9, utc));
    EXPECT_FALSE(
        NowCovered::announcement(state, NotificationCadence::everyCheck, 2, true, monday9, utc));
    state.lastAnnouncedAt = monday9;
    EXPECT_FALSE(
        NowCovered::announcement(state, NotificationCadence::weekly, 2, false, monday9 + 9h, utc));
    EXPECT_FALSE(NowCovered::announcement(state, NotificationCadence::weekly, 2, false,
                                          monday9 + 6 * 24h, utc));
    EXPECT_EQ(NowCovered::announcement(state, NotificationCadence::weekly, 2, false,
                                       monday9 + 7 * 24h - 8h, utc),
              (std::vector<std::string>{"a"}));
    EXPECT_TRUE(NowCovered::announcement(state, NotificationCadence::everyCheck, 2, false,
                                         monday9 + 1h, utc));
}

TEST(NowCovered, BodiesAndTheStoredForm) {
    EXPECT_EQ(NowCovered::notificationBody({"Alpha"}), "Alpha can now be updated by Quellmark.");
    EXPECT_EQ(NowCovered::notificationBody({"Alpha", "Beta", "C", "D", "E"}),
              "Alpha, Beta and 3 more can now be updated by Quellmark.");
    EXPECT_FALSE(NowCovered::notificationBody({}));

    NowCoveredState state;
    state.seeded = true;
    state.watching["w"] = {"W", kCoveredStart, true};
    state.card = {{"a", "A", Covered{Covered::Update{"2.0"}}, kCoveredStart},
                  {"b", "B", Covered{Covered::UpdatesItself{}}, kCoveredStart}};
    state.unannounced = {"a"};
    const nlohmann::json written = state;
    EXPECT_FALSE(written.contains("lastAnnouncedAt"));
    EXPECT_EQ(written.get<NowCoveredState>(), state);

    for (const char* bad :
         {R"({"seeded":true,"watching":{},"card":[{"bundleID":"a","name":"A","coveredAt":0,
              "state":{"upToDate":{},"update":{"version":"1"}}}],"unannounced":[]})",
          R"({"seeded":true,"watching":{},"card":[{"bundleID":"a","name":"A","coveredAt":0,
              "state":{"other":{}}}],"unannounced":[]})",
          R"({})", R"({"seeded":1,"watching":{},"card":[],"unannounced":[]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<NowCoveredState>(), std::exception);
    }
}

TEST(NowCovered, StoreSetsAnUndecodableFileAsideAndLeavesAnUnreadableOne) {
    testing::TempDir temp;
    const NowCoveredStore store{temp.path() / "support" / NowCoveredStore::fileName};
    EXPECT_EQ(store.load(), NowCoveredState::unseeded());
    NowCoveredState state;
    state.seeded = true;
    state.lastAnnouncedAt = kCoveredStart;
    store.save(state);
    EXPECT_EQ(store.load(), state);

    writeFileAtomically(store.stateFile, "{}");
    EXPECT_EQ(store.load(), NowCoveredState::unseeded());
    EXPECT_FALSE(std::filesystem::exists(store.stateFile));

    std::filesystem::create_directory(store.stateFile);  // cannot be read as a file
    EXPECT_EQ(store.load(), NowCoveredState::unseeded());
    EXPECT_THROW(store.save(state), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(store.stateFile));
}

}  // namespace
}  // namespace quellmark
