#include <gtest/gtest.h>

#include "ManagedFixtures.hpp"
#include "QuellmarkCore/viewmodels/NoDownloadOffer.hpp"

namespace quellmark::testing {
namespace {

using Offer = NoDownloadOffer;

TEST(NoDownloadOfferTest, DecideTakesTheFirstOfferThatApplies) {
    const auto bresink = *ManagedUpdaterCatalog::releaseUpdater(kReleaseUpdaterApp);
    const auto none = installedSet({});
    struct Case {
        const char* name;
        AvailableUpdate update;
        std::optional<Url> homePage;
        std::function<bool(const std::string&)> installed;
        std::optional<Offer> expected;
    };
    auto withNotes = [](AvailableUpdate u) {
        u.release.releaseNotesURL = pageUrl("notes");
        return u;
    };
    auto withManual = [](AvailableUpdate u) {
        u.release.manualPage = pageUrl("manual");
        return u;
    };
    auto withHome = [](AvailableUpdate u) {
        u.release.homePage = pageUrl("release-home");
        return u;
    };
    auto selfish = managedOffer("com.example.selfish");
    selfish.selfUpdatingHint = true;
    auto receipt = managedOffer("com.example.plain");
    receipt.app.hasMASReceipt = true;

    const std::vector<Case> cases = {
        {"download", withNotes(managedOffer("com.example.plain", UpdateChannel::sparkle, true)),
         pageUrl("home"), none, std::nullopt},
        {"app store", managedOffer("com.example.plain", UpdateChannel::appStore), pageUrl("home"),
         none, std::nullopt},
        {"autoupdate", managedOffer("com.example.plain", UpdateChannel::microsoftAutoUpdate),
         pageUrl("home"), none, std::nullopt},
        {"store receipt", receipt, pageUrl("home"), none, std::nullopt},
        {"installed release updater wins over notes", withNotes(managedOffer(kReleaseUpdaterApp)),
         std::nullopt, installedSet({kReleaseUpdaterID}), Offer(Offer::OpenUpdater{bresink})},
        {"missing updater, notes", withNotes(managedOffer(kReleaseUpdaterApp)), pageUrl("home"),
         none, Offer(Offer::ViewRelease{pageUrl("notes")})},
        {"missing updater, home page", managedOffer(kReleaseUpdaterApp), pageUrl("home"), none,
         Offer(Offer::OpenHomepage{pageUrl("home")})},
        {"missing updater only", managedOffer(kReleaseUpdaterApp), std::nullopt, none,
         Offer(Offer::UpdaterNotOnThisMac{bresink})},
        {"opens itself", selfish, pageUrl("home"), none, Offer(Offer::OpenApp{})},
        {"manual page", withManual(managedOffer("com.example.plain")), std::nullopt, none,
         Offer(Offer::ViewRelease{pageUrl("manual")})},
        {"community with notes",
         withNotes(managedOffer("com.example.plain", UpdateChannel::community)), pageUrl("home"),
         none, Offer(Offer::ViewRelease{pageUrl("notes")})},
        {"community with home page", managedOffer("com.example.plain", UpdateChannel::community),
         pageUrl("home"), none, Offer(Offer::ReportedOnly{})},
        {"caller's home page first", withHome(managedOffer("com.example.plain")), pageUrl("home"),
         none, Offer(Offer::OpenHomepage{pageUrl("home")})},
        {"release's home page", withHome(managedOffer("com.example.plain")), std::nullopt, none,
         Offer(Offer::OpenHomepage{pageUrl("release-home")})},
        {"nothing known", managedOffer("com.example.plain"), std::nullopt, none,
         Offer(Offer::GetItFromTheDeveloper{})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Offer::decide(c.update, c.homePage, c.installed), c.expected) << c.name;
    }
}

TEST(NoDownloadOfferTest, OnlyAMissingUpdaterAndTheDeveloperHaveALine) {
    const auto bresink = *ManagedUpdaterCatalog::releaseUpdater(kReleaseUpdaterApp);
    EXPECT_EQ(Offer(Offer::UpdaterNotOnThisMac{bresink}).line(),
              "Updates through Bresink Software Updater, which is not on this Mac");
    EXPECT_EQ(Offer(Offer::GetItFromTheDeveloper{}).line(),
              "No download offered. Get it from the developer's website");
    EXPECT_EQ(Offer::sentence(), "No download offered. Get it from the developer's website");
    for (const auto& offer :
         {Offer(Offer::OpenUpdater{bresink}), Offer(Offer::OpenApp{}), Offer(Offer::ReportedOnly{}),
          Offer(Offer::ViewRelease{pageUrl("n")}), Offer(Offer::OpenHomepage{pageUrl("h")})}) {
        EXPECT_EQ(offer.line(), std::nullopt);
    }
}

}  // namespace
}  // namespace quellmark::testing
