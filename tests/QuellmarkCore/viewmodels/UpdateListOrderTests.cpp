#include "QuellmarkCore/viewmodels/UpdateListOrder.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;

DigestItem namedItem(const std::string& id, const std::string& name, std::string version = "2.0") {
    auto update = digestOffer(id, std::move(version));
    update.app.finderName = name;
    return digestItemOf(std::move(update));
}

TEST(UpdateListOrderTest, NameOrderComparesLikeTheFinderThenByIdThenByPosition) {
    const std::vector<DigestItem> items = {
        namedItem("c", "App 10"), namedItem("b", "app 2"), namedItem("z", "Same"),
        namedItem("y", "Same"),   namedItem("copy", "Twin"), namedItem("copy", "Twin"),
    };
    const UpdateNameRank rank(items);
    EXPECT_EQ(rank.places.count("copy"), 0u);  // two copies of one app have no place
    EXPECT_EQ(rank.places.at("b"), 0u);
    EXPECT_EQ(appIDsOf(UpdateListOrder(UpdateListOrder::name).ordered(items, {})),
              (std::vector<std::string>{"b", "c", "y", "z", "copy", "copy"}));
    EXPECT_EQ(rank.compare(items[4], items[5]), ComparisonResult::same);
    EXPECT_EQ(rank.compare(items[2], items[3]), ComparisonResult::descending);
}

TEST(UpdateListOrderTest, NewestFirstDatesByTheStoreThenByTheFirstSighting) {
    auto store = namedItem("store", "Store");
    store.update.release.storeReleasedAt = dates::fromSecondsSinceReferenceDate(2000);
    const auto seen = namedItem("seen", "Seen", "2.0.0");
    const auto older = namedItem("older", "Older", "1.9");
    const auto undatedB = namedItem("b", "Beta");
    const auto undatedA = namedItem("a", "Alpha");
    FirstSeenOffers firstSeen;
    firstSeen.sightings["seen"] = {"2.0", dates::fromSecondsSinceReferenceDate(3000)};
    firstSeen.sightings["older"] = {"2.0", dates::fromSecondsSinceReferenceDate(4000)};

    EXPECT_EQ(UpdateListOrder::date(seen.update, firstSeen),
              dates::fromSecondsSinceReferenceDate(3000));
    EXPECT_EQ(UpdateListOrder::date(older.update, firstSeen), std::nullopt);
    const std::vector<DigestItem> items = {undatedB, store, older, seen, undatedA};
    EXPECT_EQ(appIDsOf(UpdateListOrder(UpdateListOrder::newestFirst).ordered(items, firstSeen)),
              (std::vector<std::string>{"seen", "store", "a", "b", "older"}));

    // A rank passed in decides the ties of every list of one digest.
    UpdateNameRank reversed;
    reversed.places = {{"a", 1}, {"b", 0}, {"older", 2}};
    EXPECT_EQ(appIDsOf(UpdateListOrder(UpdateListOrder::newestFirst)
                             .ordered({undatedA, older, undatedB}, firstSeen, &reversed)),
              (std::vector<std::string>{"b", "a", "older"}));
}

TEST(UpdateListOrderTest, StoredValuesReadBackOnlyForTheirTwoNames) {
    EXPECT_EQ(UpdateListOrder::fromRawValue("newestFirst"),
              UpdateListOrder(UpdateListOrder::newestFirst));
    EXPECT_EQ(UpdateListOrder::fromRawValue("name"), UpdateListOrder(UpdateListOrder::name));
    EXPECT_EQ(UpdateListOrder::fromRawValue("Name"), std::nullopt);
    EXPECT_EQ(UpdateListOrder(UpdateListOrder::newestFirst).rawValue(), "newestFirst");
    EXPECT_STREQ(UpdateListOrder::storageKey, "updatesSortOrder");
}

}  // namespace
}  // namespace quellmark
