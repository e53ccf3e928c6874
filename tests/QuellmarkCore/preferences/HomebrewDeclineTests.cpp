// Upgrade declines: finding Homebrew's refusal in a cask upgrade's output, judging the record of
// the copy it looked at, and keeping that offer out of the lists while the copy and the cask stay
// as they were.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/QuellmarkCore/preferences/OfferFixtures.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

const Date kDeclinedAt = Date{} + 790'000'000s;

HomebrewPackage declineCask() {
    HomebrewPackage cask;
    cask.kind = HomebrewPackage::Kind::cask;
    cask.name = "viewer";
    cask.fullName = "homebrew/cask/viewer";
    cask.installedVersions = {"1.9", "2.0"};
    cask.availableVersion = "2.1.0,4512";
    cask.isOutdated = true;
    cask.installedOnRequest = true;
    cask.appPaths = std::vector<std::string>{"/Applications/Gone.app", "/Applications/Viewer.app"};
    return cask;
}

// Bundle versions by application path, as the workspace reads them from disk.
HomebrewUpgradeDecline::BundleVersionsReader declineBundles(
    std::map<std::string, HomebrewUpgradeDecline::BundleVersions> bundles) {
    return [bundles = std::move(bundles)](
               const std::string& path) -> std::optional<HomebrewUpgradeDecline::BundleVersions> {
        const auto found = bundles.find(path);
        return found == bundles.end() ? std::nullopt : std::optional(found->second);
    };
}

// The installed copy Homebrew looked at: recorded 2.0, bundle 2.1 build 4500.
InstalledApp declinedCopy() {
    auto app = testing::appWithID("com.example.viewer", "2.1");
    app.buildVersion = "4500";
    app.homebrewToken = "viewer";
    app.homebrewVersion = "2.0";
    return app;
}

TEST(HomebrewUpgradeDeclines, FindsHomebrewsRefusalInTheOutput) {
    const std::string latest =
        "==> Upgrading 1 outdated package:\r\n"
        "Warning: Not upgrading viewer, the latest version is already "
        "installed\n";
    struct Case {
        const char* name;
        std::string output;
        std::string token;
        bool found;
    };
    const std::vector<Case> cases = {
        {"bare token", latest, "viewer", true},
        {"full name by its last piece", latest, "homebrew/cask/viewer", true},
        {"full name in the line",
         "Not upgrading homebrew/cask/viewer, no newer app version was "
         "detected",
         "homebrew/cask/viewer", true},
        {"full name in the line, bare token asked",
         "Not upgrading homebrew/cask/viewer, no newer app version was detected", "viewer", false},
        {"artifact unchanged after a line separator",
         "done\u2028Not upgrading viewer, the downloaded artifact has not changed", "viewer", true},
        {"another ending", "Not upgrading viewer, the latest version is installed", "viewer",
         false},
        {"another letter case", "not upgrading viewer, the latest version is already installed",
         "viewer", false},
        {"another cask", "Not upgrading viewers, the latest version is already installed", "viewer",
         false},
        {"broken across lines", "Not upgrading viewer,\n the latest version is already installed",
         "viewer", false},
        {"nothing printed", "", "viewer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HomebrewUpgradeDecline::declined(c.token, c.output), c.found);
    }
}

TEST(HomebrewUpgradeDeclines, JudgedOnlyForACaskWithARecordAndABundleOnDisk) {
    const std::string output = "Not upgrading viewer, the latest version is already installed";
    const auto bundles =
        declineBundles({{"/Applications/Viewer.app", {"2.1", std::string(" 4500\t")}}});

    const auto decline =
        HomebrewUpgradeDecline::judged(declineCask(), output, kDeclinedAt, bundles);
    ASSERT_TRUE(decline);
    EXPECT_EQ(*decline, (HomebrewUpgradeDecline{"homebrew/cask/viewer", "2.0", "2.1.0,4512", "2.1",
                                                "4500", kDeclinedAt}));
    EXPECT_EQ(decline->runSentence("Viewer"),
              "Homebrew found nothing newer than this copy of Viewer and installed nothing. "
              "Quellmark stops offering 2.1.0 for it.");
    EXPECT_EQ(decline->heldSentence(),
              "Homebrew found this copy current when asked to install 2.1.0, so the lists leave "
              "that release out until the copy or the cask changes.");

    auto formula = declineCask();
    formula.kind = HomebrewPackage::Kind::formula;
    auto unrecorded = declineCask();
    unrecorded.installedVersions.clear();
    auto noPaths = declineCask();
    noPaths.appPaths.reset();
    EXPECT_FALSE(HomebrewUpgradeDecline::judged(formula, output, kDeclinedAt, bundles));
    EXPECT_FALSE(HomebrewUpgradeDecline::judged(unrecorded, output, kDeclinedAt, bundles));
    EXPECT_FALSE(HomebrewUpgradeDecline::judged(noPaths, output, kDeclinedAt, bundles));
    EXPECT_FALSE(
        HomebrewUpgradeDecline::judged(declineCask(), output, kDeclinedAt, declineBundles({})));
    EXPECT_FALSE(HomebrewUpgradeDecline::judged(declineCask(), "==> Upgrading viewer", kDeclinedAt,
                                                bundles));

    // A build of spaces only is no build, and matches a copy whose build is empty or blank.
    const auto blank = HomebrewUpgradeDecline::judged(
        declineCask(), output, kDeclinedAt,
        declineBundles({{"/Applications/Viewer.app", {"2.1", std::string("  ")}}}));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->bundleBuild, std::nullopt);
    auto unbuilt = declinedCopy();
    unbuilt.buildVersion = " ";
    EXPECT_TRUE(blank->copyIsTheOneJudged(unbuilt));
    EXPECT_FALSE(blank->copyIsTheOneJudged(declinedCopy()));
}

TEST(HomebrewUpgradeDeclines, RememberedDeclinesKeepTheOfferOutOfTheLists) {
    const auto decline = *HomebrewUpgradeDecline::judged(
        declineCask(), "Not upgrading viewer, the latest version is already installed", kDeclinedAt,
        declineBundles({{"/Applications/Viewer.app", {"2.1", "4500"}}}));
    UpdatePreferences preferences;
    preferences.rememberHomebrewDecline(decline);
    EXPECT_TRUE(preferences.homebrewDeclines.contains("viewer"));

    // The cask's own release: the same offer or an older one is held, a newer one is not.
    struct Offer {
        const char* name;
        std::string latest;
        std::optional<std::string> build;
        std::optional<std::string> cask;
        bool held;
    };
    const std::vector<Offer> offers = {
        {"the declined offer", "2.1.0", "4512", "homebrew/cask/viewer", true},
        {"an older build", "2.1.0", "4511", "viewer", true},
        {"a newer build", "2.1.0", "4513", "viewer", false},
        {"not comparable", "latest", std::nullopt, "viewer", false},
        {"another source, the same version", "2.1.0", std::nullopt, std::nullopt, true},
        {"another source, older", "2.0.5", std::nullopt, std::nullopt, true},
        {"another source, newer", "2.1.1", std::nullopt, std::nullopt, false},
        {"another cask, newer", "2.2", std::nullopt, "viewer-beta", false},
    };
    for (const auto& c : offers) {
        SCOPED_TRACE(c.name);
        auto update = testing::updateOf("com.example.viewer", "2.1", c.latest);
        update.app = declinedCopy();
        update.release.buildVersion = c.build;
        update.release.homebrewCaskToken = c.cask;
        EXPECT_EQ(preferences.homebrewDecline(update).has_value(), c.held);
        if (c.latest == "2.1.1" || c.build == "4512") {
            // A held release is not offered; the one after it is.
            EXPECT_EQ(preferences.shouldOffer(update, kDeclinedAt + 1h), !c.held);
        }
    }

    // The package beside the copy is held while the record and the offer stay.
    EXPECT_TRUE(decline.holds(declineCask(), declinedCopy()));
    auto newerCask = declineCask();
    newerCask.availableVersion = "2.1.1,4600";
    EXPECT_FALSE(decline.holds(newerCask, declinedCopy()));

    // The person put another build of the same version in place: nothing holds any more.
    auto rebuilt = declinedCopy();
    rebuilt.buildVersion = "4501";
    auto update = testing::updateOf("com.example.viewer", "2.1", "2.1.0");
    update.app = rebuilt;
    EXPECT_FALSE(preferences.homebrewDecline(update));
    EXPECT_FALSE(decline.holds(declineCask(), rebuilt));
}

}  // namespace
}  // namespace quellmark
