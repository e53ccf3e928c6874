#include <gtest/gtest.h>

#include "ManagedFixtures.hpp"
#include "QuellmarkCore/models/AppStoreRollout.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark::testing {
namespace {

const Date kSubtitleNow = Date{std::chrono::seconds{1'800'000'000}};

std::optional<std::string> subtitleOf(const DigestItem& item,
                                      std::optional<AppStoreUpdateRoute::StoreReason> reason = {},
                                      const DigestItem::IsInstalled& installed = {},
                                      std::optional<Url> homePage = {}) {
    return item.subtitle(kSubtitleNow, reason, installed, homePage);
}

DigestItem itemWith(std::function<void(AvailableUpdate&)> change, bool withDownload = true,
                    UpdateChannel channel = UpdateChannel::sparkle) {
    auto update = managedOffer("com.example.app", channel, withDownload);
    change(update);
    return DigestItem(update, UpdateAttention::straightforward);
}

RefusedRelease refusalOf(ReleaseRefusal refusal) {
    RefusedRelease record;
    record.refusal = refusal;
    record.version = "2.0";
    return record;
}

TEST(DigestItemSubtitleTest, StoreSentencesComeFirst) {
    auto rolling = itemWith(
        [](auto& u) {
            u.release.storeID = 42;
            u.release.storeReleasedAt = kSubtitleNow - std::chrono::hours{1};
        },
        false, UpdateChannel::appStore);
    EXPECT_EQ(subtitleOf(rolling), AppStoreRollout::rowSentence());

    auto notOffered =
        itemWith([](auto& u) { u.release.storeOffer = StoreOfferVerdict::notOfferedHere; }, false,
                 UpdateChannel::appStore);
    EXPECT_EQ(subtitleOf(notOffered, AppStoreUpdateRoute::StoreReason::tooLarge),
              AppStoreRollout::offerSentence(notOffered.update));

    auto store = itemWith([](auto&) {}, false, UpdateChannel::appStore);
    EXPECT_EQ(subtitleOf(store), "Updates through the App Store");
    EXPECT_EQ(subtitleOf(store, AppStoreUpdateRoute::StoreReason::installerUnavailable),
              "Updates through the App Store");
    EXPECT_EQ(subtitleOf(store, AppStoreUpdateRoute::StoreReason::iOSApp),
              "This is an iPhone or iPad app, and the App Store is the only place it can be "
              "updated");
}

TEST(DigestItemSubtitleTest, ChannelLinesAndTheUnreadableBaseline) {
    EXPECT_EQ(subtitleOf(itemWith([](auto&) {}, false, UpdateChannel::community)),
              "A newer version was reported on other Macs. No source Quellmark checks offers it "
              "yet");
    auto choose = itemWith([](auto& u) { u.release.microsoftChannelToChoose = "Beta"; }, false,
                           UpdateChannel::microsoftAutoUpdate);
    EXPECT_EQ(subtitleOf(choose),
              "Microsoft AutoUpdate installs this build once you choose Beta Channel under Update "
              "Channel in its settings");
    // Without a channel to choose, an AutoUpdate package goes on to the package lines.
    auto package = itemWith([](auto& u) { u.release.downloadURL = pageUrl("Office.PKG"); }, true,
                            UpdateChannel::microsoftAutoUpdate);
    EXPECT_EQ(subtitleOf(package), "Installs with your password");

    auto unreadable = itemWith([](auto& u) {
        u.unknownBaseline = true;
        u.unverifiable = true;
    });
    EXPECT_EQ(subtitleOf(unreadable), "Installed version unreadable, this installs the latest");
}

TEST(DigestItemSubtitleTest, DownloadLinesInOrder) {
    auto differentApp =
        itemWith([](auto& u) { u.refusal = refusalOf(ReleaseRefusal::differentApp); });
    EXPECT_EQ(subtitleOf(differentApp), differentApp.update.refusal->sentence());

    auto newerMacOSPlain =
        itemWith([](auto& u) { u.refusal = refusalOf(ReleaseRefusal::needsNewerMacOS); });
    EXPECT_EQ(subtitleOf(newerMacOSPlain), std::nullopt);

    auto pkg = [](AvailableUpdate& u) { u.release.downloadURL = pageUrl("app.pkg"); };
    auto newerMacOSPackage = itemWith([&](auto& u) {
        pkg(u);
        u.refusal = refusalOf(ReleaseRefusal::needsNewerMacOS);
    });
    EXPECT_EQ(subtitleOf(newerMacOSPackage), "Installs with your password");

    EXPECT_EQ(subtitleOf(itemWith([](auto& u) { u.unverifiable = true; })),
              "Newer version exists, but nothing can vouch for its download. Install it from the "
              "developer's page");

    DigestItem review(itemWith(pkg).update, UpdateAttention::needsVendorInstaller, false, true,
                      true);
    EXPECT_EQ(subtitleOf(review), "Opens for your review before it installs");
    DigestItem quiet(itemWith(pkg).update, UpdateAttention::needsVendorInstaller, true, true);
    EXPECT_EQ(subtitleOf(quiet), "Installs as a package");
    DigestItem asking(itemWith(pkg).update, UpdateAttention::needsVendorInstaller, false, true);
    EXPECT_EQ(subtitleOf(asking), "Installs as a package, and may ask for your password");
    EXPECT_EQ(subtitleOf(itemWith([](auto& u) { u.release.downloadURL = pageUrl("app.pkg.zip"); })),
              std::nullopt);

    auto selfUpdating = itemWith([](auto& u) { u.selfUpdatingHint = true; });
    EXPECT_EQ(subtitleOf(selfUpdating),
              "This app updates itself, 1.0 is the installed version it reports");
}

TEST(DigestItemSubtitleTest, LinesWithoutADownload) {
    auto bresink = DigestItem(managedOffer(kReleaseUpdaterApp), UpdateAttention::straightforward);
    EXPECT_EQ(subtitleOf(bresink, std::nullopt, installedSet({})),
              "Updates through Bresink Software Updater, which is not on this Mac");
    EXPECT_EQ(subtitleOf(bresink), "Updates through Bresink Software Updater");

    auto selfish = itemWith([](auto& u) { u.selfUpdatingHint = true; }, false);
    EXPECT_EQ(subtitleOf(selfish), "Updates itself. Open the app to install this version");

    auto plain = itemWith([](auto&) {}, false);
    EXPECT_EQ(subtitleOf(plain), "No download offered. Get it from the developer's website");
    EXPECT_EQ(subtitleOf(plain, std::nullopt, installedSet({}), pageUrl("home")),
              "Newer version exists, no direct download");
    auto notes = itemWith([](auto& u) { u.release.releaseNotesURL = pageUrl("notes"); }, false);
    EXPECT_EQ(subtitleOf(notes), "Newer version exists, no direct download");
}

}  // namespace
}  // namespace quellmark::testing
