// Which installed cask stands for an application, whether its update goes through Homebrew, the
// packages of ignored applications, and the library model's waiting packages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/models/HomebrewLibraryModel.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

using Presentation = LibraryUpdatePresentation;

HomebrewPackage handoffCask(std::string fullName, bool outdated = true) {
    HomebrewPackage package;
    package.kind = HomebrewPackage::Kind::cask;
    const auto slash = fullName.rfind('/');
    package.name = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
    package.fullName = std::move(fullName);
    package.installedVersions = {"1.0"};
    package.availableVersion = "2.0";
    package.isOutdated = outdated;
    return package;
}

HomebrewPackage handoffFormula(std::string name) {
    auto package = handoffCask(std::move(name));
    package.kind = HomebrewPackage::Kind::formula;
    return package;
}

AvailableUpdate handoffUpdate(std::optional<std::string> token,
                              UpdateChannel channel = UpdateChannel::sparkle,
                              std::string id = "org.example.browser") {
    auto app = testing::sampleApp("org.example.browser");
    app.id = std::move(id);  // a further copy of the bundle has a row id of its own
    app.homebrewToken = std::move(token);
    RemoteRelease release;
    release.latestVersion = "2.0";
    return AvailableUpdate(std::move(app), channel, std::move(release));
}

TEST(HomebrewHandoff, InstalledCaskLooksUpByFullNameThenByUniqueShortName) {
    const std::vector<HomebrewPackage> both{handoffCask("firefox"), handoffCask("acme/tap/firefox"),
                                            handoffFormula("wget")};
    EXPECT_EQ(Presentation::installedCask("firefox", both)->fullName, "firefox");
    EXPECT_EQ(Presentation::installedCask("homebrew/cask/firefox", both)->fullName, "firefox");
    EXPECT_EQ(Presentation::installedCask("acme/tap/firefox", both)->fullName, "acme/tap/firefox");
    EXPECT_EQ(Presentation::installedCask("wget", both), std::nullopt);  // formulae take no part

    const std::vector<HomebrewPackage> twoTaps{handoffCask("acme/tap/firefox"),
                                               handoffCask("other/tap/firefox")};
    EXPECT_EQ(Presentation::installedCask("firefox", twoTaps), std::nullopt);
    const std::vector<HomebrewPackage> oneTap{handoffCask("acme/tap/firefox")};
    EXPECT_EQ(Presentation::installedCask("firefox", oneTap)->fullName, "acme/tap/firefox");
    EXPECT_EQ(Presentation::installedCask("x/firefox", oneTap), std::nullopt);

    const Presentation::InstalledCasks index(twoTaps);
    EXPECT_EQ(index.cask("firefox"), std::nullopt);
    EXPECT_EQ(index.cask("other/tap/firefox")->fullName, "other/tap/firefox");
}

TEST(HomebrewHandoff, HandOffFollowsTheVerdictAndTheToken) {
    const std::vector<HomebrewPackage> installed{handoffCask("firefox")};
    EXPECT_EQ(Presentation::homebrewHandoff(handoffUpdate(std::nullopt), installed),
              HomebrewHandoff{HomebrewHandoff::NotListed{}});
    EXPECT_EQ(Presentation::homebrewHandoff(handoffUpdate("firefox"), installed),
              HomebrewHandoff{installed[0]});

    auto beta = handoffUpdate("firefox");
    beta.homebrewCask = HomebrewCaskVerdict::cask("firefox@beta");
    const auto refused = Presentation::homebrewHandoff(beta, installed);
    const auto* refusal = std::get_if<HomebrewHandoffRefusal>(&refused.value);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->reason(),
              "Homebrew installed this app as firefox, but the copy on disk is firefox@beta. "
              "Updating it through Homebrew would replace it with firefox, so Quellmark will not.");

    auto sameCask = handoffUpdate("homebrew/cask/firefox@beta");
    sameCask.homebrewCask = HomebrewCaskVerdict::cask("firefox@beta");
    EXPECT_EQ(Presentation::homebrewHandoff(sameCask, installed),
              HomebrewHandoff{HomebrewHandoff::NotListed{}});

    for (const auto& [channel, shown] : std::vector<std::pair<std::string, std::string>>{
             {"aurora", "Developer Edition"}, {"Beta", "Beta"}}) {
        auto unpublished = handoffUpdate("firefox");
        unpublished.homebrewCask = HomebrewCaskVerdict::refused("channel-cask-missing:" + channel);
        const auto answer = Presentation::homebrewHandoff(unpublished, installed);
        const auto* channelRefusal = std::get_if<HomebrewHandoffRefusal>(&answer.value);
        ASSERT_NE(channelRefusal, nullptr);
        EXPECT_EQ(channelRefusal->reason(),
                  "This copy of Editor is on the " + shown +
                      " channel, and Homebrew publishes no cask for that channel, so Quellmark "
                      "will not ask Homebrew to update it.");
        EXPECT_EQ(Presentation::homebrewPackage(unpublished, installed), std::nullopt);
    }
    // Any other refusal falls back to the token.
    auto otherRefusal = handoffUpdate("firefox");
    otherRefusal.homebrewCask = HomebrewCaskVerdict::refused("index-unavailable");
    EXPECT_EQ(Presentation::homebrewPackage(otherRefusal, installed), installed[0]);
}

TEST(HomebrewHandoff, RoutingThroughHomebrew) {
    const std::vector<HomebrewPackage> none;
    const std::vector<HomebrewPackage> outdated{handoffCask("firefox")};
    const std::vector<HomebrewPackage> current{handoffCask("firefox", false)};
    EXPECT_FALSE(Presentation::routesThroughHomebrew(
        handoffUpdate(std::nullopt, UpdateChannel::homebrew), outdated));
    EXPECT_TRUE(
        Presentation::routesThroughHomebrew(handoffUpdate("firefox", UpdateChannel::homebrew), none));
    EXPECT_TRUE(Presentation::routesThroughHomebrew(
        handoffUpdate("firefox", UpdateChannel::sparkle, "org.example.browser-2"), none));
    EXPECT_TRUE(Presentation::routesThroughHomebrew(handoffUpdate("firefox"), outdated));
    EXPECT_FALSE(Presentation::routesThroughHomebrew(handoffUpdate("firefox"), current));
}

TEST(HomebrewHandoff, AdministratorAndNothingToInstallAskTheRoutedPackage) {
    auto admin = handoffCask("firefox");
    admin.needsAdministrator = true;
    auto unsure = handoffCask("firefox");
    EXPECT_TRUE(Presentation::homebrewNeedsAdministrator(handoffUpdate("firefox"), {admin}));
    EXPECT_FALSE(Presentation::homebrewNeedsAdministrator(handoffUpdate("firefox"), {unsure}));
    // Not routed (no token), or routed without a package: false.
    EXPECT_FALSE(Presentation::homebrewNeedsAdministrator(handoffUpdate(std::nullopt), {admin}));
    EXPECT_FALSE(Presentation::homebrewNeedsAdministrator(
        handoffUpdate("firefox", UpdateChannel::homebrew), std::vector<HomebrewPackage>{}));

    auto current = handoffCask("firefox", false);
    const auto fromHomebrew = handoffUpdate("firefox", UpdateChannel::homebrew);
    EXPECT_EQ(Presentation::homebrewHasNothingToInstall(fromHomebrew, {current}), current);
    // Only for an update of the homebrew channel, for the first copy of its bundle.
    EXPECT_EQ(Presentation::homebrewHasNothingToInstall(handoffUpdate("firefox"), {current}),
              std::nullopt);
    EXPECT_EQ(
        Presentation::homebrewHasNothingToInstall(
            handoffUpdate("firefox", UpdateChannel::homebrew, "org.example.browser-2"), {current}),
        std::nullopt);
    // A package that needs an update is run; so is one whose catalogue is older than the release.
    EXPECT_EQ(Presentation::homebrewHasNothingToInstall(fromHomebrew, {handoffCask("firefox")}),
              std::nullopt);
    auto older = current;
    older.availableVersion = "1.9";
    EXPECT_EQ(Presentation::homebrewHasNothingToInstall(fromHomebrew, {older}), std::nullopt);
    EXPECT_EQ(Presentation::homebrewHasNothingReason("Firefox"),
              "Homebrew installed Firefox and says this copy needs nothing, so it has no update "
              "to run. Check for Updates to read both again, or update from inside the app.");
}

TEST(LibraryUpdateSessionTurns, OneUpdateAtATime) {
    LibraryUpdateSession session;
    EXPECT_FALSE(session.isActive);
    EXPECT_TRUE(session.begin());
    EXPECT_FALSE(session.begin());
    EXPECT_TRUE(session.isActive);
    session.finish();
    EXPECT_FALSE(session.isActive);
    EXPECT_TRUE(session.begin());
}

TEST(HomebrewHandoff, PackageCaskAndIgnoredPackages) {
    auto suite = handoffCask("office");
    suite.installsPackage = true;
    suite.appPaths = std::vector<std::string>{"/Applications/Word.app", "/Applications/Excel.app"};
    auto word = testing::sampleApp("com.example.word");
    word.path = Url::fileUrl("/Applications/./Word.app");
    auto excel = testing::sampleApp("com.example.excel");
    excel.path = Url::fileUrl("/Applications/Excel.app");
    auto browser = testing::sampleApp("org.example.browser");
    browser.homebrewToken = "homebrew/cask/firefox";
    auto stray = testing::sampleApp("com.example.stray");
    const std::vector<HomebrewPackage> packages{suite, handoffCask("firefox")};

    EXPECT_EQ(HomebrewUnadopt::packageCask(word, packages), suite);
    EXPECT_EQ(HomebrewUnadopt::packageCask(browser, packages), std::nullopt);
    auto twice = suite;
    twice.fullName = "office-copy";
    EXPECT_EQ(HomebrewUnadopt::packageCask(word, {suite, twice}), std::nullopt);

    const std::vector<InstalledApp> apps{word, excel, browser, stray};
    using Ids = std::set<std::string>;
    EXPECT_EQ(HomebrewIgnoredPackages::ids(packages, apps, {}), Ids{});
    EXPECT_EQ(HomebrewIgnoredPackages::ids(packages, apps, {word.id}), Ids{});
    EXPECT_EQ(HomebrewIgnoredPackages::ids(packages, apps, {word.id, excel.id}), Ids{"cask:office"});
    EXPECT_EQ(HomebrewIgnoredPackages::ids(packages, apps, {browser.id, stray.id}),
              Ids{"cask:firefox"});
}

TEST(HomebrewLibraryModelWaiting, WaitingPackagesLessThoseAnApplicationRowOffers) {
    auto pinned = handoffFormula("pinned");
    pinned.isPinned = true;
    HomebrewLibraryModel model;
    model.packages = {handoffCask("firefox"), handoffFormula("wget"), handoffFormula("ignored"),
                      handoffFormula("withheld"), handoffCask("current", false), pinned};
    model.ignored = {"formula:ignored"};
    model.withheld = {{"formula:withheld", "Pinned at 1.0"}};
    model.settled = {"cask:current"};

    std::vector<std::string> waiting;
    for (const auto& package : model.waiting()) {
        waiting.push_back(package.id());
    }
    EXPECT_EQ(waiting, (std::vector<std::string>{"cask:firefox", "formula:wget", "formula:pinned"}));

    const std::vector<AvailableUpdate> rows{handoffUpdate("firefox"), handoffUpdate(std::nullopt)};
    EXPECT_EQ(model.handedPackageIDs(rows), std::set<std::string>{"cask:firefox"});
    std::vector<std::string> withoutRow;
    for (const auto& package : model.outdatedWithoutAppRow(rows)) {
        withoutRow.push_back(package.id());
    }
    EXPECT_EQ(withoutRow, (std::vector<std::string>{"formula:wget", "formula:pinned"}));
}

}  // namespace
}  // namespace quellmark
