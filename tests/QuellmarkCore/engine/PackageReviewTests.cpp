// Whether a package opens for the person's review, the strategy that follows, and the viewers.
#include <gtest/gtest.h>

#include <map>

#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {
namespace {

using S = UpdateStrategy;

TEST(PackageReview, APackageIsAnAddressEndingInPkgInAnyCase) {
    const std::map<std::string, bool> addresses = {
        {"https://example.com/App.pkg", true},      {"https://example.com/App.PKG", true},
        {"https://example.com/App.pkg?x=1", true},  {"https://example.com/App.mpkg", false},
        {"https://example.com/App.pkg.zip", false}, {"https://example.com/App", false},
        {"https://example.com/pkg", false},
    };
    for (const auto& [address, package] : addresses) {
        EXPECT_EQ(PackageReview::isPackage(Url::parse(address)), package) << address;
    }
    EXPECT_FALSE(PackageReview::isPackage(std::nullopt));
}

TEST(PackageReview, TheRouteFollowsThePackageTheReviewAndThePolicy) {
    EnginePolicy handsOff;
    handsOff.allowsHandoff = true;
    const EnginePolicy keeps;  // may not hand off
    const auto pkg = Url::parse("https://example.com/App.pkg");
    const auto zip = Url::parse("https://example.com/App.zip");
    struct Row {
        std::optional<Url> url;
        bool reviews;
        EnginePolicy policy;
        bool known;
        PackageReview::Route route;
    };
    const std::vector<Row> rows = {
        {zip, true, handsOff, false, {S::directSwap, false}},
        {zip, true, handsOff, true, {S::installerHandoff, false}},
        {std::nullopt, false, keeps, false, {S::directSwap, false}},
        {pkg, false, handsOff, false, {S::silentPkg, false}},
        {pkg, false, handsOff, true, {S::installerHandoff, false}},
        {pkg, true, handsOff, false, {S::installerHandoff, true}},
        {pkg, true, handsOff, true, {S::installerHandoff, true}},
        {pkg, true, keeps, true, {S::installerHandoff, false}},
        {pkg, true, keeps, false, {S::silentPkg, false}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(PackageReview::route(row.url, row.known, row.reviews, row.policy), row.route)
            << "row " << i;
    }
    EXPECT_TRUE(PackageReview::applies(true, EnginePolicy::interactive()));
    EXPECT_FALSE(PackageReview::applies(true, EnginePolicy::scheduled()));
    EXPECT_FALSE(PackageReview::applies(false, EnginePolicy::interactive()));
}

TEST(PackageReview, OnlyAPackageOfferedOutsideTheStoreAndHomebrewOpensForReview) {
    UpdatePreferences reviewing;
    reviewing.openPackagesForReview = true;
    const auto update = [](UpdateChannel channel, const std::string& url) {
        InstalledApp app;
        app.id = app.bundleID = "com.example.editor";
        app.path = Url::fileUrl("/Applications/Editor.app");
        RemoteRelease release;
        release.latestVersion = "2.1";
        release.downloadURL = Url::parse(url);
        return AvailableUpdate(app, channel, release);
    };
    const auto pkg = update(UpdateChannel::sparkle, "https://example.com/Editor.pkg");
    EXPECT_TRUE(PackageReview::opensForReview(pkg, reviewing, {}));
    EXPECT_FALSE(PackageReview::opensForReview(pkg, UpdatePreferences{}, {}));
    EXPECT_FALSE(PackageReview::opensForReview(
        update(UpdateChannel::appStore, "https://example.com/Editor.pkg"), reviewing, {}));
    EXPECT_FALSE(PackageReview::opensForReview(
        update(UpdateChannel::sparkle, "https://example.com/Editor.zip"), reviewing, {}));
    auto brewed = update(UpdateChannel::homebrew, "https://example.com/Editor.pkg");
    brewed.app.homebrewToken = "editor";
    EXPECT_FALSE(PackageReview::opensForReview(brewed, reviewing, {}));
}

TEST(PackageReview, ViewersComeInOrderAndOnlyWhenInstalled) {
    const auto locating = [](std::map<std::string, std::string> installed) {
        return [installed](std::string_view id) -> std::optional<std::filesystem::path> {
            const auto found = installed.find(std::string(id));
            return found == installed.end() ? std::nullopt
                                            : std::optional<std::filesystem::path>(found->second);
        };
    };
    EXPECT_TRUE(PackageReview::viewers(locating({})).empty());
    EXPECT_EQ(PackageReview::viewers(locating({{"com.apple.installer", "/I.app"}})),
              std::vector<std::filesystem::path>{"/I.app"});
    EXPECT_EQ(
        PackageReview::viewers(locating({{"com.apple.installer", "/I.app"},
                                         {"com.mothersruin.SuspiciousPackageApp", "/S.app"}})),
        (std::vector<std::filesystem::path>{"/S.app", "/I.app"}));
}

}  // namespace
}  // namespace quellmark
