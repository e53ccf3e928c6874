#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "tests/QuellmarkCore/scanning/resolver/ResolverFakes.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace quellmark {
namespace {

using C = UpdateChannel;
using O = SourceReport::Outcome;
using testing::answering;
using testing::silent;
using testing::throwing;

InstalledApp routeApp(std::string shortVersion) {
    InstalledApp a;
    a.id = a.bundleID = "com.example.word";
    a.name = "Word";
    a.path = *Url::parse("file:///Applications/Word.app/");
    a.shortVersion = std::move(shortVersion);
    return a;
}

const Date kReleased = dates::fromSecondsSinceReferenceDate(7e8);
const Date kConfirmed = dates::fromSecondsSinceReferenceDate(7.1e8);

RemoteRelease storeRelease(std::string version) {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    r.downloadURL = Url::parse("https://store.example.com/pkg");
    r.storeReleasedAt = kReleased;
    r.sourceConfirmedAt = kConfirmed;
    r.storeLookupGap = StoreLookupGap::noMacRecord;
    r.storeID = 42;
    return r;
}

TEST(StoreRoute, DecidesFromTheStoresRelease) {
    auto heldForMacOS = storeRelease("2.0");
    heldForMacOS.minSystemVersion = "15.0";
    heldForMacOS.versionsNeedingNewerMacOS = std::map<std::string, std::string>{{"2.0", "15.0"}};
    heldForMacOS.needsAppleSilicon = true;  // the macOS check comes first
    auto appleSilicon = storeRelease("2.0");
    appleSilicon.needsAppleSilicon = true;
    auto noMac = storeRelease("2.0");
    noMac.storeOffer = StoreOfferVerdict::notOfferedHere;
    noMac.storePageNamesNoMac = true;
    auto offeredHere = noMac;
    offeredHere.storeOffer = StoreOfferVerdict::unconfirmed;

    struct Row {
        std::string name;
        RemoteRelease release;
        std::string installed;
        bool update;
        O outcome;
        bool dated;
    };
    const std::vector<Row> rows = {
        {"held for macOS", heldForMacOS, "1.0", false,
         O::Withheld{"2.0", ReasonSentences::storeNeedsNewerMacOSReason("15.0")}, false},
        {"held for macOS but not newer", heldForMacOS, "2.0", false, O::Version{"2.0"}, true},
        {"Apple silicon only", appleSilicon, "1.0", false,
         O::Withheld{"2.0", ReasonSentences::appleSiliconOnlyReason()}, true},
        {"no longer for the Mac", noMac, "1.0", false,
         O::Withheld{"2.0", ReasonSentences::noLongerOfferedForMacReason()}, true},
        {"no Mac page but offered by this Mac's store", offeredHere, "1.0", true, O::Version{"2.0"},
         true},
        {"newer", storeRelease("2.0"), "1.0", true, O::Version{"2.0"}, true},
        {"not newer", storeRelease("2.0"), "2.0", false, O::Version{"2.0"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateResolver r;
        r.store = answering(C::appStore, row.release);
        const auto a = routeApp(row.installed);
        const auto result = r.resolveStoreApp(a, {}, {});
        EXPECT_TRUE(result.failedSources.empty());
        ASSERT_EQ(result.sourceReports.size(), 1u);
        const auto& report = result.sourceReports.front();
        EXPECT_EQ(report.channel, C::appStore);
        EXPECT_EQ(report.outcome, row.outcome);
        EXPECT_EQ(report.latestReleaseDate.has_value(), row.dated);
        EXPECT_EQ(report.storeLookupGap.has_value(), row.dated);
        const auto* update = std::get_if<AppStatus::UpdateAvailable>(&result.status.value());
        ASSERT_EQ(update != nullptr, row.update);
        if (update) {
            EXPECT_FALSE(update->update.release.downloadURL);  // the store installs it
            EXPECT_FALSE(update->update.release.storeLookupGap);
            EXPECT_EQ(update->update.release.storeID, 42);
        } else {
            EXPECT_EQ(result.status, AppStatus(AppStatus::Managed{a, ManagedSource::appStore()}));
        }
    }
}

TEST(StoreRoute, WithoutAStoreSourceTheCheckFailsVisibly) {
    // Nobody asked the store, so the application must not read as looked after by it.
    UpdateResolver r;
    const auto a = routeApp("1.0");
    const auto result = r.resolveStoreApp(a, {}, {});
    EXPECT_EQ(result.status,
              AppStatus(AppStatus::CheckFailed{a, "Could not check App Store & Setapp"}));
    EXPECT_TRUE(result.failedSources.empty());
    ASSERT_EQ(result.sourceReports.size(), 1u);
    EXPECT_EQ(result.sourceReports[0].channel, C::appStore);
    EXPECT_EQ(result.sourceReports[0].outcome,
              O(O::Failed{"asking the App Store is not available yet"}));

    auto receipt = a;
    receipt.hasMASReceipt = true;
    EXPECT_FALSE(std::holds_alternative<AppStatus::Managed>(r.resolve(receipt, {}).value()));
}

TEST(StoreRoute, AFailingLookupIsToldInTheReportOnly) {
    UpdateResolver r;
    const auto a = routeApp("1.0");
    auto result = r.resolveStoreApp(a, {}, {});

    r.store = throwing(C::appStore, HTTPError::status(503));
    result = r.resolveStoreApp(a, {}, {});
    EXPECT_EQ(result.status, AppStatus(AppStatus::Managed{a, ManagedSource::appStore()}));
    EXPECT_TRUE(result.failedSources.empty());
    ASSERT_EQ(result.sourceReports.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<O::Failed>(result.sourceReports[0].outcome.value));

    r.store = silent(C::appStore);
    result = r.resolveStoreApp(a, {}, {});
    EXPECT_EQ(result.sourceReports[0].outcome, O(O::NoEntry{}));
}

struct Microsoft {
    std::atomic<int> listed = 0;
    std::optional<std::vector<MicrosoftOffer>> offers;

    UpdateResolver resolver(RemoteRelease release) {
        UpdateResolver r;
        r.sources = {silent(C::sparkle), answering(C::microsoftAutoUpdate, std::move(release))};
        r.microsoftApplicationID = [](const InstalledApp&) { return std::string("MSWD2019"); };
        r.microsoftOffered = [this](std::stop_token) {
            ++listed;
            return offers;
        };
        return r;
    }
};

RemoteRelease microsoftRelease(std::string version) {
    RemoteRelease r;
    r.latestVersion = std::move(version);
    r.downloadURL = Url::parse("https://officecdn.example.com/word.pkg");
    return r;
}

TEST(MicrosoftRoute, HoldsANewerReleaseBackWhileAutoUpdateDoesNotOfferIt) {
    using Offers = std::optional<std::vector<MicrosoftOffer>>;
    struct Row {
        std::string name;
        Offers offers;
        bool offered;
    };
    const std::vector<Row> rows = {
        {"listing names other applications", Offers{{{"XCEL2019", "16.90"}}}, false},
        {"listing names this one in another case", Offers{{{"mswd2019", "16.90"}}}, true},
        {"AutoUpdate's own update is pending", Offers{{{"msau04", std::nullopt}}}, true},
        {"listing unreadable", std::nullopt, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Microsoft microsoft;
        microsoft.offers = row.offers;
        const auto r = microsoft.resolver(microsoftRelease("16.90"));
        const auto a = routeApp("16.80");
        const auto result = r.resolveMicrosoftApp(a, {}, {});
        EXPECT_EQ(microsoft.listed, 1);
        ASSERT_EQ(result.sourceReports.size(), 1u);
        if (row.offered) {
            ASSERT_TRUE(std::holds_alternative<AppStatus::UpdateAvailable>(result.status.value()));
            EXPECT_EQ(result.sourceReports[0].outcome, O(O::Version{"16.90"}));
        } else {
            EXPECT_EQ(result.status, AppStatus(AppStatus::UpToDate{a, C::microsoftAutoUpdate}));
            EXPECT_EQ(result.sourceReports[0].outcome,
                      O(O::Withheld{"16.90", ReasonSentences::stagedRolloutReason("16.90")}));
        }
    }
}

TEST(MicrosoftRoute, OffersAReleaseFromAnotherChannelWithoutAskingAutoUpdate) {
    Microsoft microsoft;
    microsoft.offers = std::vector<MicrosoftOffer>{};
    auto release = microsoftRelease("16.90");
    release.microsoftChannelToChoose = "Preview";
    const auto result = microsoft.resolver(release).resolveMicrosoftApp(routeApp("16.80"), {}, {});
    EXPECT_TRUE(std::holds_alternative<AppStatus::UpdateAvailable>(result.status.value()));
    EXPECT_EQ(microsoft.listed, 0);
}

TEST(MicrosoftRoute, NamesTheRegisteredChannelAsTheManifestDoes) {
    struct Row {
        std::optional<std::string> registered;
        std::optional<std::string> reported;
    };
    const std::vector<Row> rows = {{"InsiderFast", "Beta"},
                                   {"external", "Preview"},
                                   {"", "Current"},
                                   {"Nightly", "Nightly"},
                                   {std::nullopt, std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.registered.value_or("(no channel function)"));
        Microsoft microsoft;
        auto r = microsoft.resolver(microsoftRelease("16.80"));
        if (row.registered) {
            r.microsoftChannel = [&](const InstalledApp&) { return row.registered; };
        }
        const auto result = r.resolveMicrosoftApp(routeApp("16.80"), {}, {});
        ASSERT_EQ(result.sourceReports.size(), 1u);
        EXPECT_EQ(result.sourceReports[0].microsoftChannel, row.reported);
    }
}

TEST(MicrosoftRoute, AFailingSourceFailsTheCheckAndNoSourceLeavesItUncovered) {
    UpdateResolver r;
    r.sources = {throwing(C::microsoftAutoUpdate, HTTPError::status(404))};
    const auto a = routeApp("16.80");
    auto result = r.resolveMicrosoftApp(a, {}, {});
    EXPECT_EQ(result.status,
              AppStatus(AppStatus::CheckFailed{a, "Could not check Microsoft AutoUpdate"}));
    EXPECT_EQ(result.failedSources, std::vector<std::string>{"microsoftAutoUpdate"});
    ASSERT_EQ(result.sourceReports.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<O::Failed>(result.sourceReports[0].outcome.value));

    r.sources = {silent(C::github)};
    result = r.resolveMicrosoftApp(a, {}, {});
    EXPECT_EQ(result.status, AppStatus(AppStatus::Uncovered{a}));
    EXPECT_TRUE(result.sourceReports.empty());
}

}  // namespace
}  // namespace quellmark
