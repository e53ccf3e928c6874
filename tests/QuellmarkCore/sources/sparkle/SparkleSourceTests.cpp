// The appcast source as the resolver meets it: which feeds are read for an application, how the
// answers are joined, what is thrown, and its place among the resolver's sources.

#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"

#include "QuellmarkCore/models/SourceDeclined.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/sources/homebrew/CaskMatch.hpp"
#include "QuellmarkCore/sources/SparkleSourceError.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/QuellmarkCore/sources/sparkle/AppcastItems.hpp"
#include "tests/QuellmarkCore/sources/sparkle/Printing.hpp"
#include "tests/QuellmarkCore/sources/sparkle/ScriptedFeeds.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quellmark::testing {
namespace {

using Found = SparkleFeedRecovery::Found;
constexpr auto sourceStable = SourceChannelPreference::stable;
constexpr auto sourceBeta = SourceChannelPreference::beta;

/// One appcast item; `channel` empty for none.
std::string xmlItem(std::string_view build, std::string_view shortVersion, std::string_view file,
                    std::string_view channel = {}) {
    std::string item = "<item><sparkle:version>" + std::string(build) + "</sparkle:version>";
    item += "<sparkle:shortVersionString>" + std::string(shortVersion) +
            "</sparkle:shortVersionString>";
    if (!channel.empty()) {
        item += "<sparkle:channel>" + std::string(channel) + "</sparkle:channel>";
    }
    item += "<enclosure url=\"https://cdn.example.com/" + std::string(file) + "\" length=\"10\"/>";
    return item + "</item>";
}

std::string appcast(std::initializer_list<std::string> items) {
    std::string text =
        "<?xml version=\"1.0\"?><rss version=\"2.0\" "
        "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>";
    for (const auto& item : items) {
        text += item;
    }
    return text + "</channel></rss>";
}

std::string versionOf(const std::optional<RemoteRelease>& release) {
    return release ? release->latestVersion : "<none>";
}

class FakeMatcher final : public HomebrewCaskMatching {
  public:
    std::function<void()> during;
    CaskMatch identityMatch(const InstalledApp&, std::stop_token) override {
        if (during) {
            during();
        }
        return CaskMatch{"tool", CaskMatchBranch::brewInstalled, {}};
    }
};

/// Records the provenance the source reports.
struct Provenance {
    std::mutex mutex;
    std::vector<std::string> texts;
    SourceContext context() {
        return {std::make_shared<const SourceProvenance::Sink>(
            [this](UpdateChannel channel, std::string_view text) {
                std::lock_guard lock(mutex);
                EXPECT_EQ(channel, UpdateChannel::sparkle);
                texts.emplace_back(text);
            })};
    }
};

struct SparkleSourceTest : ::testing::Test {
    TempDir dir;
    std::shared_ptr<ScriptedFeeds> feeds = std::make_shared<ScriptedFeeds>();
    SourceChannelPreference preference = sourceStable;
    std::optional<std::string> defaultsFeed;
    std::vector<Url> inExecutable;
    std::shared_ptr<FakeMatcher> matcher = std::make_shared<FakeMatcher>();
    std::map<std::string, Url> appcastsJson;
    Provenance provenance;
    std::stop_source stopSource;

    SparkleFeedRecovery recovery() {
        return SparkleFeedRecovery(
            [this](std::stop_token) { return appcastsJson; },
            [this](const std::string&, const std::string&) { return defaultsFeed; }, matcher,
            [this](const std::filesystem::path&) { return inExecutable; });
    }

    SparkleSource source(bool withRecovery = true) {
        return SparkleSource(
            feeds, "14.0", "arm64",
            SparkleSource::PreferenceFor([this](const std::string&) { return preference; }),
            withRecovery ? std::optional(recovery()) : std::nullopt);
    }

    /// A real bundle that carries the updater and names no feed unless one is given.
    InstalledApp app(std::optional<std::string> feed = std::nullopt,
                     std::string id = "com.example.Tool") {
        PlistValue::Dict info{{"CFBundleExecutable", "Tool"}, {"SUPublicEDKey", "a2V5"}};
        if (feed) {
            info["SUFeedURL"] = *feed;
        }
        const auto path = BundleBuilder("Tool")
                              .info(std::move(info))
                              .file("Contents/Frameworks/Sparkle.framework/Sparkle", "")
                              .build(dir / id);
        InstalledApp installed;
        installed.id = id;
        installed.bundleID = id;
        installed.name = "Tool";
        installed.path = Url::fileUrl(path);
        installed.shortVersion = "1.0";
        installed.buildVersion = "100";
        if (feed) {
            installed.sparkleFeedURL = Url::parse(*feed);
        }
        return installed;
    }

    std::optional<RemoteRelease> latest(const InstalledApp& installed, bool withRecovery = true) {
        return source(withRecovery)
            .latestRelease(installed, stopSource.get_token(), provenance.context());
    }
};

TEST_F(SparkleSourceTest, UnusableOrRefusedFeedsAreDeclinedBeforeAnythingIsRead) {
    const struct {
        const char* feed;
        const char* id;
        const char* reason;
    } rows[] = {
        {"file:///Users/me/appcast.xml", "com.example.Tool",
         "the app names no usable update feed address"},
        {"https://example.com/appcast.xml", "COM.goldenhillsoftware.CloudPull",
         "CloudPull was discontinued in April 2019 and can no longer back up Google accounts; "
         "see the developer's discontinuation notice"},
    };
    for (const auto& row : rows) {
        try {
            latest(app(row.feed, row.id));
            ADD_FAILURE() << row.feed << " was not declined";
        } catch (const SourceDeclined& declined) {
            EXPECT_EQ(declined.reason(), row.reason);
            EXPECT_EQ(declined.kind(), SourceDeclinedKind::refused);
            EXPECT_FALSE(declined.failsGatekeeper());
        }
    }
    EXPECT_TRUE(feeds->requested().empty());
    EXPECT_EQ(latest(app(), false), std::nullopt) << "no feed and no recovery: no answer";
}

TEST_F(SparkleSourceTest, TheNamedFeedAnswersAndItsFailureEndsTheCheck) {
    const std::string feed = "https://example.com/appcast.xml";
    defaultsFeed = "https://example.com/defaults.xml";  // never read: the app names a feed
    feeds->answer(feed, appcast({xmlItem("200", "2.0", "Tool-2.0.zip"),
                                 xmlItem("210", "2.1b1", "Tool-2.1b1.zip", "beta")}));
    const auto release = latest(app(feed));
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(release->latestVersion, "2.0");
    EXPECT_EQ(release->unchosenChannelVersions, std::vector<std::string>{"2.1b1"});
    EXPECT_EQ(source().releaseHistory(app(feed), {}, {}).size(), 0u) << "one item: no history";

    feeds->fail(feed, 500);
    EXPECT_THROW(latest(app(feed)), HTTPError);
    EXPECT_EQ(feeds->requested(), (std::vector<std::string>{feed, feed, feed}));
    EXPECT_TRUE(source().releaseHistory(app(feed), {}, {}).empty()) << "history never throws";
}

TEST_F(SparkleSourceTest, BetaFeedsInTheExecutableAreReadOnlyUnderTheBetaPreference) {
    const std::string feed = "https://updates.example.com/appcast.xml";
    feeds->answer(feed, appcast({xmlItem("200", "2.0", "Tool-2.0.zip")}));
    feeds->answer("https://updates.example.com/beta/appcast.xml",
                  appcast({xmlItem("250", "2.5b1", "Tool-2.5.1.zip")}));
    feeds->answer("https://nightly.example.com/appcast.xml",
                  appcast({xmlItem("250", "2.5n", "Tool-2.5n.zip")}));
    inExecutable = {url("https://updates.example.com/beta/appcast.xml"),
                    url("https://nightly.example.com/appcast.xml")};

    EXPECT_EQ(versionOf(latest(app(feed))), "2.0");
    EXPECT_EQ(feeds->requested().size(), 1u) << "stable: no beta feed is read";
    EXPECT_TRUE(provenance.texts.empty());

    preference = sourceBeta;
    const auto release = latest(app(feed));
    EXPECT_EQ(release->latestVersion, "2.5b1") << "equal builds: the first beta feed stays";
    EXPECT_EQ(release->stability, ReleaseStability::prerelease);
    EXPECT_EQ(release->stableSetAside, (AppcastRelease{"2.0", "200"}));
    EXPECT_EQ(provenance.texts, std::vector<std::string>{"executable"});

    feeds->answer("https://updates.example.com/beta/appcast.xml",
                  appcast({xmlItem("260", "2.6b1", "Other-2.6b1.zip")}));
    feeds->fail("https://nightly.example.com/appcast.xml", 500);
    EXPECT_EQ(versionOf(latest(app(feed))), "2.0")
        << "a beta whose download names another product, or a failing beta feed, is no answer";
}

TEST_F(SparkleSourceTest, RecoveredFeedsAreTriedInOrderAndOnlyLikelyFailuresAreReported) {
    defaultsFeed = "https://example.com/defaults.xml";
    feeds->fail(*defaultsFeed, 404);
    EXPECT_EQ(latest(app()), std::nullopt) << "a missing feed is no failure";

    feeds->fail(*defaultsFeed, 500);
    inExecutable = {url("https://example.com/guess.xml")};
    feeds->fail("https://example.com/guess.xml", 503);
    try {
        latest(app());
        ADD_FAILURE() << "the defaults feed's failure should be thrown";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.statusCode(), 500) << "not the executable candidate's failure";
    }

    feeds->answer("https://example.com/guess.xml",
                  appcast({xmlItem("300", "3.0", "Tool-3.0.zip")}));
    EXPECT_EQ(versionOf(latest(app())), "3.0");
    EXPECT_EQ(provenance.texts, std::vector<std::string>{"executable"});
}

TEST_F(SparkleSourceTest, ExecutableCandidatesJoinAStableAndABetaAnswer) {
    inExecutable = {url("https://example.com/appcast.xml"),
                    url("https://example.com/beta/appcast.xml")};
    feeds->answer("https://example.com/appcast.xml",
                  appcast({xmlItem("200", "2.0", "Tool-2.0.zip")}));
    feeds->answer("https://example.com/beta/appcast.xml",
                  appcast({xmlItem("300", "3.0b1", "Tool-3.0.1.zip")}));
    EXPECT_EQ(versionOf(latest(app())), "2.0");
    EXPECT_EQ(feeds->requested().size(), 1u);

    preference = sourceBeta;
    const auto joined = latest(app());
    EXPECT_EQ(joined->latestVersion, "3.0b1");
    EXPECT_EQ(joined->stableSetAside, (AppcastRelease{"2.0", "200"}));

    // Only channel candidates: the first that answers, whatever the preference.
    preference = sourceStable;
    inExecutable = {url("https://example.com/beta/appcast.xml")};
    EXPECT_EQ(versionOf(latest(app())), "3.0b1");

    // A Homebrew candidate whose download names another product is passed over silently.
    auto fromHomebrew = app();
    fromHomebrew.homebrewToken = "tool";
    inExecutable.clear();
    appcastsJson = {{"tool", url("https://example.com/cask.xml")}};
    feeds->answer("https://example.com/cask.xml", appcast({xmlItem("400", "4.0", "Else-4.0.zip")}));
    provenance.texts.clear();
    EXPECT_EQ(latest(fromHomebrew), std::nullopt);
    EXPECT_TRUE(provenance.texts.empty());
}

TEST_F(SparkleSourceTest, CancellationDuringTheHomebrewLookupEndsTheCheck) {
    auto installed = app();
    installed.homebrewToken = "tool";
    appcastsJson = {{"tool", url("https://example.com/cask.xml")}};
    matcher->during = [this] { stopSource.request_stop(); };
    EXPECT_THROW(latest(installed), CancelledError);
    EXPECT_TRUE(feeds->requested().empty());
}

TEST_F(SparkleSourceTest, TheResolverAsksTheSourceInItsPlace) {
    const std::string feed = "https://example.com/appcast.xml";
    feeds->answer(feed, appcast({xmlItem("200", "2.0", "Tool-2.0.zip"),
                                 xmlItem("150", "1.5", "Tool-1.5.zip")}));
    const auto sparkle = std::make_shared<SparkleSource>(source());
    const UpdateResolver resolver{.sources = ResolverSources::ordered(
                                      nullptr, sparkle, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)};
    const auto& asked = resolver.sources.at(1);
    ASSERT_EQ(asked, sparkle);
    EXPECT_EQ(asked->channel(), UpdateChannel::sparkle);
    EXPECT_EQ(asked->latestRelease(app(feed), {}, {})->latestVersion, "2.0");
    const auto history = asked->releaseHistory(app(feed), {}, {});
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].latestVersion, "1.5");
}

// Every feed request carries the application it is made for and whether the user asked for a
// fresh answer, through the resolver as through the history.
TEST_F(SparkleSourceTest, RequestsCarryTheQuestionsApplicationAndFreshness) {
    const std::string feed = "https://example.com/appcast.xml";
    feeds->answer(feed, appcast({xmlItem("200", "2.0", "Tool-2.0.zip"),
                                 xmlItem("150", "1.5", "Tool-1.5.zip")}));
    const UpdateResolver resolver{
        .sources = ResolverSources::ordered(nullptr, std::make_shared<SparkleSource>(source()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr)};
    SourceContext userStarted;
    userStarted.asksGitHubAfresh = true;

    resolver.resolveWithDiagnostics(app(feed), {}, {});
    resolver.resolveWithDiagnostics(app(feed), {}, userStarted);
    resolver.releaseHistory(app(feed), {}, userStarted);

    using Carried = std::pair<std::optional<std::string>, bool>;
    const std::optional<std::string> tool = "com.example.Tool";
    EXPECT_EQ(feeds->carried(), (std::vector<Carried>{{tool, false}, {tool, true}, {tool, true}}));
}

}  // namespace
}  // namespace quellmark::testing
