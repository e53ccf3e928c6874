#include <gtest/gtest.h>

#include "QuellmarkCore/models/AppStoreRollout.hpp"
#include "QuellmarkCore/models/AppStoreUpdateRoute.hpp"

namespace quellmark {
namespace {

const Date kRolloutNow = Date{std::chrono::seconds{1'800'000'000}};

AvailableUpdate storeUpdate(std::optional<Date> releasedAt,
                            std::optional<StoreOfferVerdict> offer = std::nullopt) {
    RemoteRelease release;
    release.latestVersion = "2.0";
    release.storeID = 497799835;
    release.storeReleasedAt = releasedAt;
    release.storeOffer = offer;
    InstalledApp app;
    app.id = app.bundleID = "com.example.store";
    return AvailableUpdate(app, UpdateChannel::appStore, release);
}

TEST(AppStoreRolloutTest, RollingOutWithinTheWindowUntilTheAgentSpeaks) {
    using std::chrono::seconds;
    EXPECT_FALSE(AppStoreRollout::mayStillBeRollingOut(storeUpdate(kRolloutNow - seconds{604'800}),
                                                       kRolloutNow));
    EXPECT_TRUE(AppStoreRollout::mayStillBeRollingOut(storeUpdate(kRolloutNow - seconds{604'799}),
                                                      kRolloutNow));
    EXPECT_TRUE(
        AppStoreRollout::mayStillBeRollingOut(storeUpdate(kRolloutNow + seconds{1}), kRolloutNow));
    for (StoreOfferVerdict verdict : kAllStoreOfferVerdicts) {
        EXPECT_FALSE(
            AppStoreRollout::mayStillBeRollingOut(storeUpdate(kRolloutNow, verdict), kRolloutNow));
    }
    auto noID = storeUpdate(kRolloutNow);
    noID.release.storeID.reset();
    auto otherChannel = storeUpdate(kRolloutNow, StoreOfferVerdict::unconfirmed);
    otherChannel.channel = UpdateChannel::sparkle;
    EXPECT_FALSE(AppStoreRollout::mayStillBeRollingOut(noID, kRolloutNow));
    EXPECT_FALSE(AppStoreRollout::mayStillBeRollingOut(storeUpdate(std::nullopt), kRolloutNow));
    EXPECT_FALSE(AppStoreRollout::buttonOnlyShowsThePage(otherChannel));

    EXPECT_TRUE(AppStoreRollout::buttonOnlyShowsThePage(
        storeUpdate(kRolloutNow, StoreOfferVerdict::notListedYet)));
    EXPECT_FALSE(AppStoreRollout::buttonOnlyShowsThePage(
        storeUpdate(kRolloutNow, StoreOfferVerdict::offeredHere)));
    EXPECT_FALSE(AppStoreRollout::buttonOnlyShowsThePage(storeUpdate(kRolloutNow)));
}

TEST(AppStoreRolloutTest, OfferSentenceDependsOnTheRecordKind) {
    auto mac = storeUpdate(kRolloutNow, StoreOfferVerdict::notOfferedHere);
    EXPECT_EQ(AppStoreRollout::offerSentence(mac),
              "The App Store lists this version, and is not offering it to this Mac. Nothing here "
              "is waiting to be installed");
    for (auto verdict : {StoreOfferVerdict::unconfirmed, StoreOfferVerdict::notListedYet,
                         StoreOfferVerdict::offeredHere}) {
        EXPECT_EQ(AppStoreRollout::offerSentence(storeUpdate(kRolloutNow, verdict)), std::nullopt);
    }
    auto phone = storeUpdate(kRolloutNow, StoreOfferVerdict::unconfirmed);
    phone.release.storeRecordIsIOSApp = true;
    phone.channel = UpdateChannel::sparkle;  // the channel is not looked at
    EXPECT_EQ(AppStoreRollout::offerSentence(phone),
              AppStoreRollout::wrappedRowSentence(StoreOfferVerdict::unconfirmed));
    EXPECT_TRUE(AppStoreRollout::offerSentence(phone)->starts_with(
        "The App Store lists this version for iPhone and iPad. Quellmark cannot confirm"));
    phone.release.storeOffer = StoreOfferVerdict::offeredHere;
    EXPECT_EQ(AppStoreRollout::offerSentence(phone), std::nullopt);
    EXPECT_EQ(AppStoreRollout::wrappedRowSentence(std::nullopt), std::nullopt);
}

TEST(StoreReasonTest, RawValuesRoundTripAndFourReasonsHaveARowSentence) {
    int withSentence = 0;
    for (auto reason : kAllStoreReasons) {
        EXPECT_EQ(storeReasonFromRawValue(rawValue(reason)), reason);
        withSentence += rowSentence(reason) ? 1 : 0;
    }
    EXPECT_EQ(withSentence, 4);
    EXPECT_EQ(storeReasonFromRawValue("iosApp"), std::nullopt);
    EXPECT_EQ(rowSentence(AppStoreUpdateRoute::StoreReason::tooLarge),
              "This update is large enough that Quellmark leaves it to the App Store, where "
              "progress and cancel already exist");
    EXPECT_EQ(rowSentence(AppStoreUpdateRoute::StoreReason::notOfferedHere), std::nullopt);
}

}  // namespace
}  // namespace quellmark
