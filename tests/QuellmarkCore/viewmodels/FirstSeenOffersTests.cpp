#include "QuellmarkCore/viewmodels/FirstSeenOffers.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using namespace std::chrono_literals;
using Sight = FirstSeenOffers::Sight;
using Kind = ScanResult::StoredStatus::Kind;

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FirstSeenOffersAdvance, OffersKeepTheirFirstSightingUntilTheVersionChangesOrGoes) {
    ManualClock clock;
    const auto a = digestOffer("a", "3.1");
    const auto b = digestOffer("b", "5.0");

    // Recording begins: what is on offer has no first-seen time.
    auto record = FirstSeenOffers::advance(FirstSeenOffers::unseeded(),
                                           {offerRow(a), offerRow(b)}, clock.now());
    EXPECT_TRUE(record.seeded);
    EXPECT_EQ(record.sight(a), Sight::beforeRecord());
    EXPECT_EQ(record.date(a), std::nullopt);
    EXPECT_EQ(record.sightings.at("b"), (FirstSeenOffers::Sighting{"5.0", std::nullopt}));

    // b moves on: stamped now; a respelled 3.1.0 is the same offer and keeps its text.
    clock.advance(1h);
    const Date bSeenAt = clock.now();
    const auto aRespelled = digestOffer("a", "3.1.0");
    const auto bNewer = digestOffer("b", "5.1");
    const auto unchanged = record;
    record = FirstSeenOffers::advance(record, {offerRow(aRespelled), offerRow(bNewer)}, bSeenAt);
    EXPECT_EQ(record.sightings.at("a"), unchanged.sightings.at("a"));
    EXPECT_EQ(record.sight(aRespelled), Sight::beforeRecord());
    EXPECT_EQ(record.sight(bNewer), Sight::dated(bSeenAt));
    EXPECT_EQ(record.sight(b), Sight::unseen());
    EXPECT_EQ(record.date(b), std::nullopt);

    // The same scan again changes nothing, so nothing needs writing.
    clock.advance(1h);
    EXPECT_EQ(FirstSeenOffers::advance(record, {offerRow(aRespelled), offerRow(bNewer)},
                                       clock.now()),
              record);

    // A failed check keeps b's sighting; up to date drops a's; a vanished app is forgotten.
    clock.advance(1h);
    auto failed = plainRow("b", Kind::checkFailed);
    record = FirstSeenOffers::advance(record, {plainRow("a", Kind::upToDate), failed}, clock.now());
    EXPECT_FALSE(record.sightings.contains("a"));
    EXPECT_EQ(record.date(bNewer), bSeenAt);
    record = FirstSeenOffers::advance(record, {plainRow("b", Kind::upToDate)}, clock.now());
    EXPECT_TRUE(record.sightings.empty());

    // An offer that returns after a gap is new, and dated now that the record is seeded.
    clock.advance(1h);
    record = FirstSeenOffers::advance(record, {offerRow(a)}, clock.now());
    EXPECT_EQ(record.sight(a), Sight::dated(clock.now()));

    const auto empty = FirstSeenOffers::advance(FirstSeenOffers::unseeded(), {}, clock.now());
    EXPECT_TRUE(empty.seeded);
    EXPECT_TRUE(empty.sightings.empty());
}

TEST(FirstSeenOffersAdvance, ALaterRowOfOneApplicationWinsUnlessItStoresNothing) {
    const Date now = dates::fromSecondsSinceReferenceDate(1000);
    FirstSeenOffers seeded;
    seeded.seeded = true;
    const auto record = FirstSeenOffers::advance(
        seeded,
        {offerRow(digestOffer("a", "1.5")), offerRow(digestOffer("a", "2.0")),
         plainRow("a", Kind::upToDate)},
        now);
    EXPECT_EQ(record.sightings.at("a"), (FirstSeenOffers::Sighting{"2.0", now}));
}

TEST(FirstSeenOffersStoreTest, RoundTripsCompactlyWithDatesSince2001) {
    TempDir dir;
    const FirstSeenOffersStore store{dir / "support" / FirstSeenOffersStore::fileName};
    EXPECT_EQ(store.load(), FirstSeenOffers::unseeded());  // missing file
    EXPECT_TRUE(filesIn(dir.path()).empty());

    FirstSeenOffers record;
    record.seeded = true;
    record.sightings["dated"] = {"2.0", dates::fromSecondsSinceReferenceDate(86400.5)};
    record.sightings["undated"] = {"1.0", std::nullopt};
    store.save(record);

    const auto written = nlohmann::json::parse(dir.read("support/first-seen-offers.json"));
    EXPECT_EQ(written, nlohmann::json::parse(
                           R"({"seeded":true,"sightings":{"dated":{"version":"2.0","at":86400.5},
                               "undated":{"version":"1.0"}}})"));
    EXPECT_EQ(dir.read("support/first-seen-offers.json").find('\n'), std::string::npos);
    EXPECT_EQ(store.load(), record);

    // Written by another build: whole seconds since 1 January 2001, 00:00 UTC.
    dir.write("support/first-seen-offers.json",
              R"({"seeded":false,"sightings":{"x":{"version":"3","at":0}}})");
    const auto read = store.load();
    EXPECT_FALSE(read.seeded);
    EXPECT_EQ(read.sightings.at("x").at, dates::parseIso8601("2001-01-01T00:00:00Z"));
}

TEST(FirstSeenOffersStoreTest, AnUnreadableFileIsSetAsideAndTheRecordStartsUnseeded) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"not JSON", "{\"seeded\":"},
        {"no sightings", R"({"seeded":true})"},
        {"no seeded", R"({"sightings":{}})"},
        {"one bad version", R"({"seeded":true,"sightings":{"a":{"version":"1"},"b":{"version":2}}})"},
        {"a date that is text", R"({"seeded":true,"sightings":{"a":{"version":"1","at":"x"}}})"},
        {"not an object", "[]"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        const auto path = dir.write(FirstSeenOffersStore::fileName, text);
        const FirstSeenOffersStore store{path};
        EXPECT_EQ(store.load(), FirstSeenOffers::unseeded());
        const auto files = filesIn(dir.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files[0].string().starts_with("first-seen-offers.json.unreadable-"));
        EXPECT_EQ(dir.read(files[0].string()), text);  // kept as it was

        // The next save writes a fresh file and leaves the set-aside one alone.
        FirstSeenOffers next;
        next.seeded = true;
        store.save(next);
        EXPECT_EQ(filesIn(dir.path()).size(), 2u);
        EXPECT_EQ(store.load(), next);
    }
}

TEST(FirstSeenOffersStoreTest, SaveThrowsWhenTheFolderCannotBeMade) {
    TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    const FirstSeenOffersStore store{dir / "blocker" / FirstSeenOffersStore::fileName};
    EXPECT_THROW(store.save(FirstSeenOffers{}), FileError);
}

}  // namespace
}  // namespace quellmark
