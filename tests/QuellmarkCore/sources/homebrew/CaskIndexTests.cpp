#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/QuellmarkCore/sources/homebrew/CaskSourceFixture.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Cask = HomebrewCaskSource;
using testing::CaskIndexFixture;
using testing::RecordedRequest;

const char* kIndexBody = R"([
  {"token": "foo", "name": ["Foo"], "version": "1.0",
   "artifacts": [{"app": ["Foo.app", {"target": "/Applications/Foo.app"}]},
                 {"uninstall": [{"quit": "com.foo.app"}]}]},
  {"token": "Foo@Beta", "version": "2.0b", "artifacts": [{"app": ["Foo.app"]},
                 {"uninstall": [{"quit": "com.foo.beta"}]}]},
  {"token": "bar-installer", "name": ["Bar Bar 2", ""], "version": "3",
   "artifacts": [{"pkg": ["Bar.pkg"]}, {"uninstall": [{"pkgutil": "com.bar.pkg"}]}]},
  {"token": "named-app", "name": ["Named App"], "version": "1", "artifacts": [{"app": ["Nm.app"]}]},
  {"token": "shared-strong-a", "version": "1", "artifacts": [{"uninstall": [{"quit": "com.shared.id"}]}]},
  {"token": "shared-strong-b", "version": "1", "artifacts": [{"uninstall": [{"quit": "com.shared.id"}]}]},
  {"token": "old-shared", "version": "1", "deprecated": true,
   "artifacts": [{"uninstall": [{"quit": ["com.shared.id", "com.old.only"]}]},
                 {"zap": [{"trash": "~/Library/Preferences/com.old.weak.plist"}]}]},
  {"token": "old-rival", "version": "1", "disabled": true,
   "artifacts": [{"uninstall": [{"quit": "com.foo.app"}]}]},
  {"token": "vlc-nightly", "version": "1", "artifacts": [{"uninstall": [{"quit": "com.vlc.nightly"}]}]}
])";

TEST_F(CaskIndexFixture, BuildsEveryLookupInOnePass) {
    serveIndex(kIndexBody);
    const auto indexes = makeSource()->loadIndex();

    const auto& foo = indexes->byFileName.at("foo.app");
    ASSERT_EQ(foo.size(), 3u);  // foo twice (two mentions), then Foo@Beta
    EXPECT_EQ(foo[0]->token, "foo");
    EXPECT_EQ(foo[1]->token, "foo");
    EXPECT_EQ(foo[2]->token, "Foo@Beta");
    EXPECT_EQ(indexes->byToken.at("foo@beta")->version, "2.0b");
    EXPECT_EQ(indexes->byFileName.at("nm.app").front()->token, "named-app");

    // Only a cask without an application file name, that can leave one, goes by display name.
    EXPECT_EQ(indexes->byDisplayName.size(), 1u);
    EXPECT_EQ(indexes->byDisplayName.at("barbar2").front()->token, "bar-installer");

    // Identities: "@" and prerelease tokens take no part; retired casks fill only what no active
    // cask mentions, even when the active casks left it unassigned.
    EXPECT_EQ(indexes->byBundleID.at("com.foo.app"), "foo");
    EXPECT_FALSE(indexes->byBundleID.contains("com.foo.beta"));
    EXPECT_FALSE(indexes->byBundleID.contains("com.vlc.nightly"));
    EXPECT_FALSE(indexes->byBundleID.contains("com.shared.id"));
    EXPECT_EQ(indexes->byBundleID.at("com.old.only"), "old-shared");
    EXPECT_EQ(indexes->byBundleID.at("com.old.weak"), "old-shared");
    EXPECT_TRUE(indexes->weakIdentities.contains("com.old.weak"));
    EXPECT_FALSE(indexes->weakIdentities.contains("com.old.only"));
    EXPECT_EQ(indexes->byBundleID.at("com.bar.pkg"), "bar-installer");
    EXPECT_TRUE(indexes->weakIdentities.contains("com.bar.pkg"));
}

TEST_F(CaskIndexFixture, OneBadCaskFailsTheLoadWhichIsRepeatedForSixtySeconds) {
    serveIndex(R"([{"token": "good", "version": "1"}, {"token": "bad", "version": 2}])");
    auto source = makeSource();
    for (auto wait : {0s, 30s, 29s}) {
        clock->advance(wait);
        try {
            source->loadIndex();
            ADD_FAILURE() << "a list with a bad cask was served";
        } catch (const JsonDecodeError& error) {
            EXPECT_NE(std::string(error.what()).find("bad"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(indexFetches(), 1u);
    EXPECT_EQ(source->storedIndex(), nullptr);

    serveIndex(R"([{"token": "good", "version": "1"}])");
    clock->advance(1s);
    EXPECT_EQ(source->loadIndex()->byToken.size(), 1u);
    EXPECT_EQ(indexFetches(), 2u);
}

TEST_F(CaskIndexFixture, NoBodyIsAFailureRepeatedForSixtySeconds) {
    serveIndex(kIndexBody);
    client->dropBody = true;
    auto source = makeSource();
    EXPECT_THROW(source->loadIndex(), URLError);
    clock->advance(59s);
    EXPECT_THROW(source->loadIndex(), URLError);
    EXPECT_EQ(indexFetches(), 1u);

    client->dropBody = false;
    clock->advance(1s);
    EXPECT_EQ(source->loadIndex()->byToken.size(), 9u);
    EXPECT_EQ(indexFetches(), 2u);
}

TEST_F(CaskIndexFixture, ServesFromMemoryForTheCacheLifetimeAndKeepsNoStaleAnswer) {
    serveIndex(kIndexBody);
    auto source = makeSource();
    const auto first = source->loadIndex();

    clock->advance(21'599s);
    EXPECT_EQ(source->loadIndex(), first);
    EXPECT_EQ(indexFetches(), 1u);

    // Stale: reloaded; a failed reload is thrown, not answered with the stale index.
    serveIndex("not json");
    clock->advance(1s);
    EXPECT_THROW(source->loadIndex(), JsonDecodeError);
    EXPECT_EQ(indexFetches(), 2u);
    EXPECT_EQ(source->storedIndex(), first);
}

TEST_F(CaskIndexFixture, ConcurrentCallersShareOneLoad) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.get(testing::kCaskIndexPath)
        .body(kIndexBody)
        .handler(
            [released](const RecordedRequest&, testing::HttpReply&) { released.wait_for(30s); });
    auto source = makeSource();

    auto first = std::async(std::launch::async, [&] { return source->loadIndex(); });
    ASSERT_TRUE(server.waitForRequest("GET", testing::kCaskIndexPath));
    // Joins the load in flight or, once it has ended, is answered from memory: never a request.
    auto second = std::async(std::launch::async, [&] { return source->loadIndex(); });
    release.set_value();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(indexFetches(), 1u);
}

TEST_F(CaskIndexFixture, DerivedLookupsLeaveContestedNamesOut) {
    serveIndex(R"([
      {"token": "foo", "version": "1", "artifacts": [{"pkg": ["a.pkg"]},
         {"uninstall": [{"pkgutil": ["com.Shared.Receipt", "com.foo.own", "com.contested"]}]}]},
      {"token": "foo@beta", "version": "1", "artifacts": [{"pkg": ["a.pkg"]},
         {"uninstall": [{"pkgutil": ["com.shared.receipt", "com.beta.only"]}]}]},
      {"token": "bar", "version": "1", "artifacts": [{"installer": [{"manual": "x"}]},
         {"uninstall": [{"pkgutil": "com.contested"}]}]},
      {"token": "with-app", "version": "1", "artifacts": [{"app": ["W.app"]}, {"pkg": ["w.pkg"]},
         {"uninstall": [{"pkgutil": "com.withapp.pkg"}]}]},
      {"token": "saver-a", "version": "1", "artifacts": [{"screen_saver": ["Drift.saver", "A.saver"]},
         {"prefpane": ["Knob.prefPane"]}]},
      {"token": "saver-b", "version": "1", "artifacts": [{"screen_saver": ["drift.SAVER"]}]}
    ])");
    auto source = makeSource();

    EXPECT_EQ(
        source->packageOnlyReceiptIndex(),
        (std::map<std::string, std::string>{
            {"com.Shared.Receipt", "foo"}, {"com.foo.own", "foo"}, {"com.beta.only", "foo@beta"}}));
    EXPECT_EQ(source->screenSaverIndex(),
              (std::map<std::string, std::string>{{"a.saver", "saver-a"}}));
    EXPECT_EQ(source->prefPaneIndex(),
              (std::map<std::string, std::string>{{"knob.prefpane", "saver-a"}}));
    EXPECT_EQ(indexFetches(), 1u);
}

TEST_F(CaskIndexFixture, TheMacsOwnHomebrewCatalogueIsReplacedWhole) {
    auto source = makeSource();
    HomebrewPackage tapCask;
    tapCask.kind = HomebrewPackage::Kind::cask;
    tapCask.name = "Tool";
    tapCask.fullName = "acme/tap/Tool";
    tapCask.availableVersion = "2.0,200";
    tapCask.downloadURL = "https://example.com/tool.dmg";
    HomebrewPackage noVersion = tapCask;
    noVersion.name = noVersion.fullName = "empty";
    noVersion.availableVersion.clear();
    HomebrewPackage formula = tapCask;
    formula.kind = HomebrewPackage::Kind::formula;
    formula.name = formula.fullName = "wget";

    source->adoptHomebrewCatalogue({tapCask, noVersion, formula});
    const Cask::BrewCask expected{"2.0,200", "https://example.com/tool.dmg", std::nullopt};
    EXPECT_EQ(source->brewCatalogue(), (std::map<std::string, Cask::BrewCask>{
                                           {"tool", expected}, {"acme/tap/tool", expected}}));
    source->adoptHomebrewCatalogue({});
    EXPECT_TRUE(source->brewCatalogue().empty());
    EXPECT_EQ(server.requests().size(), 0u);
}

}  // namespace
}  // namespace quellmark
