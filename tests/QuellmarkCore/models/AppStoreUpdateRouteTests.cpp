#include <gtest/gtest.h>

#include "QuellmarkCore/models/AppStoreUpdateRoute.hpp"

namespace quellmark {
namespace {

using Route = AppStoreUpdateRoute;
using Reason = AppStoreUpdateRoute::StoreReason;

const Route::InPlaceSupport kStoreReady{Route::Installer::ready, true};

struct DecideCase {
    const char* name;
    std::optional<std::int64_t> storeID;
    std::optional<std::int64_t> bytes;
    Route::InPlaceSupport support;
    bool iOS;
    std::optional<StoreOfferVerdict> offer;
    std::optional<std::filesystem::path> copy;
    std::optional<Reason> reason;  // none: in place
};

TEST(AppStoreUpdateRouteTest, DecideTakesTheFirstReasonThatApplies) {
    const std::filesystem::path apps = "/Applications/Maps.app";
    const DecideCase cases[] = {
        {"largest id in place", 999'999'999'999, 1000, kStoreReady, false, {}, apps, {}},
        {"id zero", 0, 1000, kStoreReady, false, {}, apps, Reason::noStoreID},
        {"negative id", -4, 1000, kStoreReady, false, {}, apps, Reason::noStoreID},
        {"id too large", 1'000'000'000'000, 1000, kStoreReady, false, {}, apps, Reason::noStoreID},
        {"no id", std::nullopt, 1000, kStoreReady, false, {}, apps, Reason::noStoreID},
        {"phone app not offered", 7, 1000, kStoreReady, true, StoreOfferVerdict::notOfferedHere,
         apps, Reason::iOSApp},
        {"not offered", 7, 1000, kStoreReady, false, StoreOfferVerdict::notOfferedHere, apps,
         Reason::notOfferedHere},
        {"unconfirmed passes", 7, 1000, kStoreReady, false, StoreOfferVerdict::unconfirmed, apps, {}},
        {"user folder", 7, 1000, kStoreReady, false, {}, "/home/anna/Applications/Maps.app",
         Reason::notWhereTheStoreInstalls},
        {"no copy passes", 7, 1000, kStoreReady, false, {}, std::nullopt, {}},
        {"not set up beats not offering", 7, 1000, {Route::Installer::notSetUp, false}, false, {},
         apps, Reason::installerNotSetUp},
        {"unavailable", 7, 1000, Route::InPlaceSupport::unavailable(), false, {}, apps,
         Reason::installerUnavailable},
        {"ready but no store updates", 7, 1000, {Route::Installer::ready, false}, false, {}, apps,
         Reason::installerDidNotOfferStoreUpdates},
        {"exactly the ceiling", 7, 675'000'000, kStoreReady, false, {}, apps, {}},
        {"one byte over", 7, 675'000'001, kStoreReady, false, {}, apps, Reason::tooLarge},
        {"negative size", 7, -1, kStoreReady, false, {}, apps, Reason::tooLarge},
        {"no size", 7, std::nullopt, kStoreReady, false, {}, apps, {}},
    };
    for (const auto& c : cases) {
        const auto decision =
            Route::decide(c.storeID, {}, c.bytes, c.support, c.iOS, c.offer, c.copy);
        EXPECT_EQ(decision.reason, c.reason) << c.name;
        if (c.reason) {
            // Left to the App Store, carrying the identifier as it was passed.
            EXPECT_EQ(decision.route, Route::Route(Route::AppStore{c.storeID})) << c.name;
        } else {
            EXPECT_EQ(decision.route, Route::Route(Route::InApp{c.storeID})) << c.name;
        }
    }
}

TEST(AppStoreUpdateRouteTest, WhereTheStoreInstalls) {
    const std::pair<const char*, bool> cases[] = {
        {"/Applications/Maps.app", true},
        {"/applications/TOOL.APP", true},
        {"/System/Volumes/Data/Applications/Maps.app", true},
        {"/Volumes/Backup/Applications/Maps.app", true},
        {"/Applications/.app", false},
        {"/Applications/Utilities/Tool.app", false},
        {"/Users/anna/Applications/Tool.app", false},
        {"/Applications/Tool", false},
        {"/Tool.app", false},
        {"Applications/Tool.app", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(Route::isWhereTheStoreInstalls(path), expected) << path;
    }
}

TEST(AppStoreUpdateRouteTest, AlternativeRunsTheFirstKnownToolThatExists) {
    const std::set<std::filesystem::path> both(Route::knownExecutables.begin(),
                                               Route::knownExecutables.end());
    const std::optional<std::filesystem::path> apps = "/Applications/Maps.app";
    EXPECT_EQ(Route::alternative(42, both, false, apps),
              Route::Route(Route::Terminal{"/opt/homebrew/bin/mas", {"update", "42"}}));
    EXPECT_EQ(Route::alternative(42, {"/usr/local/bin/mas"}, false, std::nullopt),
              Route::Route(Route::Terminal{"/usr/local/bin/mas", {"update", "42"}}));
    // The range is the gate's to judge, not this one's.
    EXPECT_EQ(Route::alternative(0, both, false, apps),
              Route::Route(Route::Terminal{"/opt/homebrew/bin/mas", {"update", "0"}}));
    EXPECT_EQ(Route::alternative(42, {}, false, apps), std::nullopt);
    EXPECT_EQ(Route::alternative(42, {"/tmp/mas"}, false, apps), std::nullopt);
    EXPECT_EQ(Route::alternative(std::nullopt, both, false, apps), std::nullopt);
    EXPECT_EQ(Route::alternative(42, both, true, apps), std::nullopt);
    EXPECT_EQ(Route::alternative(42, both, false, "/Users/anna/Maps.app"), std::nullopt);
}

}  // namespace
}  // namespace quellmark
