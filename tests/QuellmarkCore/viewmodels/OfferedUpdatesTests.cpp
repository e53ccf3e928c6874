#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;

const Date kOfferedAt = dates::fromSecondsSinceReferenceDate(800'000'000);

TEST(OfferedUpdates, SkippedAreNotOfferedAndOnlyWaitingOffersCount) {
    ScanResult scan;
    auto store = digestOffer("store", "3.0", UpdateChannel::appStore);
    store.release.storeOffer = StoreOfferVerdict::unconfirmed;
    auto storeHere = digestOffer("store.here", "3.0", UpdateChannel::appStore);
    storeHere.release.storeOffer = StoreOfferVerdict::offeredHere;
    auto failedWithOffer = offerRow(digestOffer("failed.offer"));
    failedWithOffer.kind = ScanResult::StoredStatus::Kind::checkFailed;
    scan.statuses = {
        offerRow(digestOffer("plain")),
        offerRow(digestOffer("skipped")),
        offerRow(digestOffer("reported", "4.0", UpdateChannel::community)),
        offerRow(store),
        offerRow(storeHere),
        offerRow(digestOffer("settled")),
        failedWithOffer,
        plainRow("current", ScanResult::StoredStatus::Kind::upToDate),
    };
    UpdatePreferences preferences;
    preferences.skip("skipped", "2.0");

    EXPECT_EQ(appIDsOf(AppListModel::offeredUpdates(scan, preferences, kOfferedAt)),
              (std::vector<std::string>{"plain", "reported", "store", "store.here", "settled",
                                        "failed.offer"}));
    const AppListModel::Settled settled{"settled"};
    EXPECT_EQ(appIDsOf(AppListModel::countedUpdates(scan, preferences, settled, kOfferedAt)),
              (std::vector<std::string>{"plain", "store.here", "failed.offer"}));
    EXPECT_EQ(AppListModel::updateCount(scan, preferences, settled, kOfferedAt), 3u);
    EXPECT_EQ(AppListModel::updateCount(scan), 6u);  // rows of kind updateAvailable
}

TEST(OfferedUpdates, VersionFirstTrimsTheInstalledVersionAndSkipsABlankOne) {
    EXPECT_EQ(AppListModel::versionFirst("Up to date", "2.4.1"), "2.4.1 \u00B7 Up to date");
    EXPECT_EQ(AppListModel::versionFirst("Up to date", " \t2.4.1 "), "2.4.1 \u00B7 Up to date");
    EXPECT_EQ(AppListModel::versionFirst("Up to date", " \t"), "Up to date");
    EXPECT_EQ(AppListModel::versionFirst("Up to date", ""), "Up to date");
}

}  // namespace
}  // namespace quellmark
