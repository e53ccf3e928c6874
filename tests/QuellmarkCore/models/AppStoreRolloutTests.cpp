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

TEST(AppStoreRolloutTest, OnlyAnAppStoreUpdateRollsOutOrOnlyShowsItsPage) {
    for (auto channel : {UpdateChannel::sparkle, UpdateChannel::github}) {
        auto update = storeUpdate(kRolloutNow);
        update.channel = channel;
        EXPECT_FALSE(AppStoreRollout::mayStillBeRollingOut(update, kRolloutNow));
        for (StoreOfferVerdict verdict : kAllStoreOfferVerdicts) {
            update.release.storeOffer = verdict;
            EXPECT_FALSE(AppStoreRollout::buttonOnlyShowsThePage(update));
        }
    }
    for (StoreOfferVerdict verdict : kAllStoreOfferVerdicts) {
        EXPECT_EQ(AppStoreRollout::buttonOnlyShowsThePage(storeUpdate(kRolloutNow, verdict)),
                  verdict != StoreOfferVerdict::offeredHere);
    }
}

TEST(AppStoreRolloutTest, EachVerdictHasItsOwnWrappedSentence) {
    const std::pair<std::optional<StoreOfferVerdict>, std::optional<std::string>> cases[] = {
        {StoreOfferVerdict::notOfferedHere,
         "The App Store lists this version for iPhone and iPad, and is not offering it to this "
         "Mac. Nothing here is waiting to be installed"},
        {StoreOfferVerdict::unconfirmed,
         "The App Store lists this version for iPhone and iPad. Quellmark cannot confirm it is "
         "offered to Macs, so this is not counted as an update. The app's own page in the App "
         "Store is where to see"},
        {StoreOfferVerdict::notListedYet,
         "The App Store lists this version for iPhone and iPad. This Mac's App Store last checked "
         "for updates before it came out or within a day of it, too soon to tell, so it is not "
         "counted unless the App Store here lists it. The app's own page in the App Store shows "
         "whether it is offered now"},
        {StoreOfferVerdict::offeredHere, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [verdict, sentence] : cases) {
        EXPECT_EQ(AppStoreRollout::wrappedRowSentence(verdict), sentence);
        auto phone = storeUpdate(kRolloutNow, verdict);
        phone.release.storeRecordIsIOSApp = true;
        EXPECT_EQ(AppStoreRollout::offerSentence(phone), sentence);
    }
    EXPECT_EQ(AppStoreRollout::rowSentence(),
              "The App Store may still be rolling this version out. If the update does not "
              "arrive, get it from the app's own page in the App Store");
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
