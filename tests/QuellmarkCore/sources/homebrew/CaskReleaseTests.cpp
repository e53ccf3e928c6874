#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/SourceDeclined.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "tests/QuellmarkCore/sources/homebrew/CaskSourceFixture.hpp"
#include "tests/support/BundleBuilder.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;
using testing::CaskIndexFixture;

Cask::CaskEntry releaseCask(const std::string& fields) {
    return Cask::CaskEntry::decoding(nlohmann::json::parse(
        R"({"token": "tool", "artifacts": [{"app": ["Tool.app"]}], )" + fields + "}"));
}

std::unique_ptr<Cask> releaseSource(std::string architecture = "arm64") {
    return std::make_unique<Cask>(nullptr, *Url::parse(Cask::kIndexAddress),
                                  Cask::Platform::current(std::move(architecture), 14, 5),
                                  kSharedLoadCacheLifetime,
                                  [](const std::string&) { return std::set<std::string>{}; });
}

InstalledApp releaseApp(std::string name = "Tool", std::string build = "1399") {
    InstalledApp app;
    app.id = app.bundleID = "com.vendor.tool";
    app.name = std::move(name);
    app.path = Url::fileUrl("/Applications/Tool.app");
    app.shortVersion = "1.0";
    app.buildVersion = std::move(build);
    return app;
}

TEST(CaskRemoteRelease, VersionBuildAndPlatformRules) {
    const auto arm = releaseSource("arm64");
    const auto intel = releaseSource("x86_64");
    const auto app = releaseApp();
    const auto dotted = releaseApp("Tool", "1.0.0");

    const auto split = releaseCask(R"("version": "1.4.2,1402", "url": "https://example.com/t.dmg",
        "sha256": "no_check", "auto_updates": true)");
    auto release = arm->remoteRelease(split, nullptr, std::nullopt);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->latestVersion, "1.4.2");
    EXPECT_EQ(release->buildVersion, std::nullopt);
    EXPECT_EQ(release->sha256, std::nullopt);  // "no_check" is no checksum
    EXPECT_EQ(release->downloadURL, Url::parse("https://example.com/t.dmg"));
    EXPECT_TRUE(release->isSelfUpdating);
    EXPECT_EQ(release->homebrewCaskToken, "tool");
    EXPECT_EQ(release->stability, ReleaseStability::unstated);
    EXPECT_EQ(arm->remoteRelease(split, &app, std::nullopt)->buildVersion, "1402");
    EXPECT_EQ(arm->remoteRelease(split, &dotted, std::nullopt)->buildVersion, std::nullopt);

    // A minimum above this Mac still gives a release, marked with the macOS it needs.
    const auto floor =
        releaseCask(R"("version": "3.0", "depends_on": {"macos": {">=": ["15", "16"]}})");
    release = arm->remoteRelease(floor, nullptr, std::nullopt);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->minSystemVersion, "15");
    EXPECT_EQ(release->versionsNeedingNewerMacOS,
              (std::map<std::string, std::string>{{"3.0", "15"}}));
    const auto met =
        releaseCask(R"("version": "3.0", "depends_on": {"macos": {">=": ["12", "13"]}})");
    EXPECT_EQ(arm->remoteRelease(met, nullptr, std::nullopt)->minSystemVersion, "12");
    const auto ceiling =
        releaseCask(R"("version": "3.0", "depends_on": {"macos": {"<=": ["12"]}})");
    EXPECT_FALSE(arm->remoteRelease(ceiling, nullptr, std::nullopt));

    const auto armOnly =
        releaseCask(R"("version": "2", "depends_on": {"arch": [{"type": "arm"}]})");
    EXPECT_EQ(intel->remoteRelease(armOnly, nullptr, std::nullopt)->needsAppleSilicon, true);
    EXPECT_EQ(arm->remoteRelease(armOnly, nullptr, std::nullopt)->needsAppleSilicon, std::nullopt);
    const auto intelOnly =
        releaseCask(R"("version": "2", "depends_on": {"arch": [{"type": "intel"}]})");
    EXPECT_FALSE(arm->remoteRelease(intelOnly, nullptr, std::nullopt));
    const auto noArchWord =
        releaseCask(R"("version": "2", "depends_on": {"arch": [{"bits": 64}]})");
    EXPECT_TRUE(arm->remoteRelease(noArchWord, nullptr, std::nullopt));

    EXPECT_FALSE(arm->remoteRelease(releaseCask(R"("version": "")"), nullptr, std::nullopt));
}

TEST(CaskRemoteRelease, DeclinesAndTheMacsOwnHomebrewVersion) {
    const auto source = releaseSource();
    const auto latest = releaseCask(R"("version": "latest", "url": "https://example.com/t.dmg")");
    try {
        source->remoteRelease(latest, nullptr, std::nullopt);
        ADD_FAILURE() << "a cask without a version was read";
    } catch (const SourceDeclined& declined) {
        EXPECT_EQ(declined.kind(), SourceDeclinedKind::nothingToCompare);
        EXPECT_EQ(declined.reason(),
                  "Homebrew publishes no version for this cask, so there is "
                  "nothing to compare; the app usually updates itself");
    }

    // A copy Homebrew installed takes the version the Mac's own Homebrew would install.
    HomebrewPackage package;
    package.kind = HomebrewPackage::Kind::cask;
    package.name = package.fullName = "tool";
    package.availableVersion = "2.5";
    package.sha256 = "abc";
    source->adoptHomebrewCatalogue({package});
    auto installed = releaseApp();
    installed.homebrewToken = "tool";
    const auto release = source->remoteRelease(latest, &installed, std::nullopt);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->latestVersion, "2.5");
    EXPECT_EQ(release->sha256, "abc");
    EXPECT_EQ(release->downloadURL, Url::parse("https://example.com/t.dmg"));
    EXPECT_THROW(source->remoteRelease(latest, nullptr, std::nullopt), SourceDeclined);

    const auto retired = releaseCask(R"("version": "1", "deprecated": true,
        "deprecation_date": "2025-03-04", "deprecation_reason": "fails_gatekeeper_check")");
    try {
        source->remoteRelease(retired, nullptr, std::nullopt);
        ADD_FAILURE() << "a retired cask was read";
    } catch (const SourceDeclined& declined) {
        EXPECT_EQ(declined.kind(), SourceDeclinedKind::nothingToCompare);
        EXPECT_TRUE(declined.failsGatekeeper());
    }

    const auto installer = Cask::CaskEntry::decoding(
        nlohmann::json::parse(R"({"token": "Viber", "version": "25.1"})"));
    const auto viber = source->remoteRelease(installer, nullptr, std::nullopt);
    EXPECT_EQ(viber->versionIsTheInstallers, true);
    EXPECT_TRUE(viber->isSelfUpdating);
}

TEST(CaskRemoteRelease, StabilityAndPages) {
    const auto firefox = releaseApp("Firefox");
    const auto firefoxBeta = releaseApp("Firefox Beta");
    EXPECT_EQ(Cask::stability("firefox@beta", &firefox), ReleaseStability::prerelease);
    EXPECT_EQ(Cask::stability("firefox@beta", &firefoxBeta), ReleaseStability::unstated);
    EXPECT_EQ(Cask::stability("firefox@beta", nullptr), ReleaseStability::prerelease);
    EXPECT_EQ(Cask::stability("firefox", &firefox), ReleaseStability::unstated);
    EXPECT_EQ(Cask::stability("firefox@esr", &firefox), ReleaseStability::unstated);

    EXPECT_EQ(Cask::notesPage("https://GitHub.com/owner/repo.git", std::nullopt),
              Url::parse("https://github.com/owner/repo/releases"));
    EXPECT_EQ(
        Cask::notesPage("https://example.com", "https://github.com/o/r/releases/download/v1/x.dmg"),
        Url::parse("https://github.com/o/r/releases"));
    EXPECT_EQ(
        Cask::notesPage("https://example.com", "https://github.com/o/r/releases/latest/download/x"),
        Url::parse("https://github.com/o/r/releases"));
    EXPECT_EQ(Cask::notesPage("https://example.com", "https://github.com/o/r/archive/v1.zip"),
              std::nullopt);
    EXPECT_EQ(Cask::githubRepository("http://github.com/o/r"), std::nullopt);
    EXPECT_EQ(Cask::githubRepository("https://github.com/o"), std::nullopt);
    EXPECT_EQ(Cask::homePage(releaseCask(R"("version": "1", "homepage": "http://example.com")")),
              std::nullopt);
    EXPECT_EQ(Cask::homePage(releaseCask(R"("version": "1", "homepage": "https://example.com")")),
              Url::parse("https://example.com"));
}

TEST(CaskRemoteRelease, MacOSRequirementOperators) {
    using Requirement = Cask::MacOSRequirement;
    const Requirement none;
    EXPECT_TRUE(Cask::satisfies("14.5", none));
    EXPECT_TRUE(Cask::satisfies("", Requirement{{{">=", {"15"}}}}));
    EXPECT_TRUE(Cask::satisfies("14.5", Requirement{{{">=", {"15", "14"}}}}));
    EXPECT_TRUE(Cask::satisfies("14.5", Requirement{{{"==", {"14"}}}}));
    EXPECT_FALSE(Cask::satisfies("14.5", Requirement{{{"==", {"13"}}}}));
    EXPECT_TRUE(Cask::satisfies("14.5", Requirement{{{"<=", {}}, {"~>", {"1"}}}}));
    EXPECT_EQ(Cask::floorAboveThisMac("14.5", Requirement{{{">=", {"16", "15.1"}}}}), "15.1");
    EXPECT_EQ(Cask::floorAboveThisMac("14.5", Requirement{{{">=", {"15"}}, {"<=", {"13"}}}}),
              std::nullopt);
    EXPECT_EQ(Cask::floorAboveThisMac("14.5", Requirement{{{">=", {"14"}}}}), std::nullopt);
}

// --- Through the loaded index ---

const char* kSourceIndex = R"([
  {"token": "example", "version": "6.0", "artifacts": [{"app": ["Example 6.app"]}]},
  {"token": "filed", "version": "2.0", "url": "https://example.com/filed.dmg",
   "homepage": "https://github.com/filed-org/filed",
   "artifacts": [{"app": ["Filed.app"]}, {"pkg": ["x.pkg"]}, {"app": [{"target": "Filed Pro.app"}]}]},
  {"token": "filed@5", "version": "5.9", "homepage": "https://github.com/filed-org/filed",
   "artifacts": [{"app": ["Filed 5.app"]}]},
  {"token": "adobe-acrobat-reader", "version": "24", "homepage": "https://adobe.com",
   "artifacts": [{"app": ["Adobe Acrobat Reader.app"]},
                 {"uninstall": [{"quit": ["com.adobe.Reader", "com.adobe.Acrobat.Pro"]}]}]},
  {"token": "plain-site", "version": "1", "homepage": "http://plain.example.com",
   "artifacts": [{"app": ["Plain.app"]}, {"uninstall": [{"quit": "com.plain.app"}]}]},
  {"token": "strong-site", "version": "1", "homepage": "https://strong.example.com",
   "artifacts": [{"app": ["Strong.app"]}, {"uninstall": [{"quit": "com.strong.app"}]},
                 {"zap": [{"trash": "~/Library/Preferences/com.strong.weakly.plist"}]}]},
  {"token": "firefox@esr", "version": "115.9.0esr", "artifacts": [{"app": ["Firefox.app"]}]}
])";

InstalledApp sourceApp(std::string bundleID, std::string name, std::string version,
                       std::string file = "") {
    InstalledApp app;
    app.id = app.bundleID = std::move(bundleID);
    app.name = name;
    app.shortVersion = std::move(version);
    app.path = Url::fileUrl("/Applications/" + (file.empty() ? name : file) + ".app");
    return app;
}

using CaskSourceAnswers = CaskIndexFixture;

TEST_F(CaskSourceAnswers, LatestReleaseFromTheMatchAndItsDeclines) {
    serveIndex(kSourceIndex);
    auto source = makeSource();

    const auto filed = source->latestRelease(sourceApp("com.filed.app", "Filed", "1.0"), {}, {});
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->latestVersion, "2.0");
    EXPECT_EQ(filed->homebrewMatchedOnName, true);
    EXPECT_EQ(filed->releaseNotesURL, Url::parse("https://github.com/filed-org/filed/releases"));

    auto five = sourceApp("com.example.five", "Example 5", "5.2");
    five.homebrewToken = "example";
    try {
        source->latestRelease(five, {}, {});
        ADD_FAILURE() << "the next generation was offered";
    } catch (const SourceDeclined& declined) {
        EXPECT_EQ(declined.kind(), SourceDeclinedKind::refused);
        EXPECT_EQ(declined.reason(),
                  "Homebrew's cask now installs Example 6, a separate app, so "
                  "it has no update for this one");
    }

    // A tap cask the public index does not know is read from the Mac's own Homebrew.
    HomebrewPackage tap;
    tap.kind = HomebrewPackage::Kind::cask;
    tap.name = "foo";
    tap.fullName = "user/tap/foo";
    tap.availableVersion = "3.1,310";
    tap.downloadURL = "https://example.com/foo.zip";
    source->adoptHomebrewCatalogue({tap});
    auto tapped = sourceApp("com.user.foo", "Foo", "3.0");
    tapped.homebrewToken = "user/tap/foo";
    const auto tapRelease = source->latestRelease(tapped, {}, {});
    ASSERT_TRUE(tapRelease);
    EXPECT_EQ(tapRelease->latestVersion, "3.1");
    EXPECT_EQ(tapRelease->homebrewCaskToken, "user/tap/foo");
    EXPECT_EQ(tapRelease->downloadURL, Url::parse("https://example.com/foo.zip"));
    tap.availableVersion = "latest";
    source->adoptHomebrewCatalogue({tap});
    EXPECT_FALSE(source->latestRelease(tapped, {}, {}));

    // A product kept separate from the matched cask's: no release, and the match says why.
    const auto reader = sourceApp("com.adobe.Reader", "Adobe Acrobat Reader", "23");
    EXPECT_FALSE(source->latestRelease(reader, {}, {}));
    EXPECT_EQ(source->identityMatch(reader, {}).refusal, "separate-product:adobe-acrobat-reader");
    EXPECT_FALSE(source->adoptCask(reader));
    EXPECT_FALSE(source->vendorPage(reader, {}));
    EXPECT_EQ(indexFetches(), 1u);
}

TEST_F(CaskSourceAnswers, OlderESRLinesAreNeitherOfferedNorAdopted) {
    serveIndex(kSourceIndex);
    auto source = makeSource();
    testing::BundleBuilder bundle("Firefox");
    bundle.file("Contents/Resources/defaults/pref/channel-prefs.js",
                "pref(\"app.update.channel\", \"esr\");\n");
    auto firefox = sourceApp("org.mozilla.firefox", "Firefox", "128.3.0");
    firefox.path = Url::fileUrl(bundle.build(dir / "apps"));

    try {
        source->latestRelease(firefox, {}, {});
        ADD_FAILURE() << "an older ESR line was offered";
    } catch (const SourceDeclined& declined) {
        EXPECT_EQ(declined.reason(),
                  "Homebrew's firefox@esr cask is on the 115 ESR line and this "
                  "copy is on the 128 ESR line, so Homebrew has no update for it");
    }
    EXPECT_FALSE(source->adoptCask(firefox));

    firefox.shortVersion = "102.1";
    const auto offered = source->latestRelease(firefox, {}, {});
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->latestVersion, "115.9.0esr");
    const auto adopt = source->adoptCask(firefox);
    ASSERT_TRUE(adopt);
    EXPECT_EQ(adopt->token, "firefox@esr");
}

TEST_F(CaskSourceAnswers, AdoptionRepositoriesAndPages) {
    auto source = makeSource();
    EXPECT_TRUE(source->knownHomePages({"com.strong.app"}).empty());
    serveIndex("not json");
    EXPECT_FALSE(source->vendorPage(sourceApp("com.strong.app", "Strong", "1"), {}));

    serveIndex(kSourceIndex);
    clock->advance(std::chrono::seconds(60));
    const auto filed = sourceApp("com.filed.app", "Filed", "1.0");
    const auto adopt = source->adoptCask(filed);
    ASSERT_TRUE(adopt);
    EXPECT_EQ(*adopt, (HomebrewAdoptCask{"filed",
                                         "2.0",
                                         false,
                                         false,
                                         {"/Applications/Filed.app", "/Applications/Filed Pro.app"},
                                         true,
                                         Url::parse("https://example.com/filed.dmg")}));
    EXPECT_EQ(source->githubRepository(filed), (GitHubRepository{"filed-org", "filed"}));
    // A pinned major version that shares the main cask's repository names none of its own.
    EXPECT_EQ(source->githubRepository(sourceApp("com.filed.five", "Filed 5", "5.1")),
              std::nullopt);

    EXPECT_EQ(source->vendorPage(sourceApp("com.strong.app", "Strong", "1"), {}),
              Url::parse("https://strong.example.com"));
    EXPECT_FALSE(source->vendorPage(sourceApp("com.plain.app", "Plain", "1"), {}));
    EXPECT_EQ(source->knownHomePages(
                  {"COM.Strong.App", "com.strong.weakly", "com.plain.app", "com.unknown"}),
              (std::map<std::string, Url>{
                  {"com.strong.app", *Url::parse("https://strong.example.com")}}));
}

TEST_F(CaskSourceAnswers, TokenLookupsAndTheLauncherChannel) {
    serveIndex(R"([
      {"token": "drift", "version": "1.1", "artifacts": [{"screen_saver": ["Drift.saver"]}]},
      {"token": "old-drift", "version": "1", "disabled": true,
       "artifacts": [{"screen_saver": ["Old.saver"]}, {"app": ["Old.app"]}]},
      {"token": "knob", "version": "2", "artifacts": [{"prefpane": ["Knob.prefPane"]}]},
      {"token": "launcher", "version": "2.0", "url": "https://dl.example.com/download/beta/L-2.0.dmg",
       "artifacts": [{"app": ["Launcher.app"]}]}
    ])");
    auto source = makeSource();

    EXPECT_EQ(source->releaseForScreenSaver("Drift")->latestVersion, "1.1");
    EXPECT_FALSE(source->releaseForScreenSaver("knob"));
    EXPECT_FALSE(source->releaseForScreenSaver("old-drift"));  // the decline is no release
    EXPECT_FALSE(source->releaseForScreenSaver("missing"));
    EXPECT_EQ(source->releaseForPrefPane("knob")->latestVersion, "2");
    // By token for an application: a cask that leaves no application gives none, a retired
    // one declines.
    EXPECT_FALSE(source->release("drift", nullptr));
    EXPECT_THROW(source->release("old-drift", nullptr), SourceDeclined);
    EXPECT_EQ(source->release("launcher", nullptr)->latestVersion, "2.0");

    // A copy that follows the stable folder is not offered the beta folder's download.
    testing::BundleBuilder bundle("Launcher");
    bundle.set("JavaVM",
               testing::PlistValue::Dict{
                   {"VMOptionArray",
                    testing::PlistValue::Array{
                        "-DupdateDownloadUrl=https://dl.example.com/download/stable"}}});
    auto launcher = sourceApp("com.example.launcher", "Launcher", "1.0");
    launcher.path = Url::fileUrl(bundle.build(dir / "apps"));
    try {
        source->latestRelease(launcher, {}, {});
        ADD_FAILURE() << "another channel's download was offered";
    } catch (const SourceDeclined& declined) {
        EXPECT_EQ(declined.kind(), SourceDeclinedKind::refused);
        EXPECT_EQ(declined.reason(), "Homebrew's launcher cask downloads from the developer's beta "
                                     "channel and this copy follows its stable channel, so "
                                     "Homebrew has no update for it");
    }
    // Without a readable Info.plist the channel test is skipped.
    launcher.path = Url::fileUrl(dir / "nowhere" / "Launcher.app");
    EXPECT_EQ(source->latestRelease(launcher, {}, {})->latestVersion, "2.0");
    EXPECT_EQ(indexFetches(), 1u);
}

}  // namespace
}  // namespace quellmark
