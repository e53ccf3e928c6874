#include "QuellmarkCore/sources/sparkle/SparkleFeedRecovery.hpp"

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/sources/homebrew/CaskMatch.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/MachOBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace quellmark::testing {
namespace {

using Found = SparkleFeedRecovery::Found;
using Origin = SparkleFeedRecovery::Origin;

Url url(std::string_view text) {
    return *Url::parse(text);
}

std::vector<std::string> texts(const std::vector<Found>& found) {
    std::vector<std::string> result;
    for (const auto& f : found) {
        result.push_back(f.url.string() + (f.channel ? " [" + *f.channel + "]" : ""));
    }
    return result;
}

/// Real bundles under a temporary platform root, so other applications' preference files are
/// read from <root>/Users/<user>/Library/Preferences.
struct RecoveryFixture : ::testing::Test {
    TempDir dir;
    void SetUp() override { paths::setRootForTesting(dir.path()); }
    void TearDown() override { paths::setRootForTesting(std::nullopt); }

    /// A bundle carrying Sparkle unless told otherwise.
    InstalledApp bundle(PlistValue::Dict info, bool withSparkle = true,
                        std::string bundleID = "com.example.Tool") {
        BundleBuilder builder("Tool" + std::to_string(++built_));
        builder.info(std::move(info));
        if (withSparkle) {
            builder.file("Contents/Frameworks/Sparkle.framework/Versions/A/Sparkle", "");
        }
        InstalledApp app;
        app.path = Url::fileUrl(builder.build(dir / "Applications"));
        app.id = bundleID;
        app.bundleID = std::move(bundleID);
        return app;
    }

    void writePreferences(const std::string& domain, PlistValue::Dict values) {
        writePlistFile(paths::userPreferences() / (domain + ".plist"),
                       PlistValue(std::move(values)));
    }

  private:
    int built_ = 0;
};

using DefaultsCandidateTest = RecoveryFixture;

TEST_F(DefaultsCandidateTest, TakesOnlyHttpsAddressesThatNameMoreThanAServer) {
    const struct {
        PlistValue value;
        std::optional<std::string> expected;
    } rows[] = {
        {"https://example.com/appcast.xml", "https://example.com/appcast.xml"},
        {"https://example.com/", std::nullopt},
        {"https://example.com", std::nullopt},
        {"https://example.com/?channel=beta", "https://example.com/?channel=beta"},
        {"http://example.com/appcast.xml", std::nullopt},
        {"HTTPS://example.com/appcast.xml", std::nullopt},
        {"appcast.xml", std::nullopt},
        {std::int64_t{42}, std::nullopt},
    };
    const SparkleFeedRecovery recovery({});
    for (const auto& row : rows) {
        writePreferences("com.example.Tool", {{"SUFeedURL", row.value}});
        const auto app = bundle({{"CFBundleIdentifier", "com.example.Tool"}});
        const auto found = recovery.defaultsCandidate(app);
        SCOPED_TRACE(row.expected.value_or("none"));
        ASSERT_EQ(found.has_value(), row.expected.has_value());
        if (found) {
            EXPECT_EQ(*found, (Found{url(*row.expected), Origin::defaults, std::nullopt}));
        }
    }
}

TEST_F(DefaultsCandidateTest, ReadsTheDomainTheInfoPlistNamesElseTheBundleIdentifier) {
    writePreferences("com.example.Tool", {{"SUFeedURL", "https://example.com/by-id.xml"}});
    writePreferences("group.example.shared", {{"SUFeedURL", "https://example.com/shared.xml"}});
    const SparkleFeedRecovery recovery({});

    const auto named =
        recovery.defaultsCandidate(bundle({{"SUDefaultsDomain", "group.example.shared"}}));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->url.string(), "https://example.com/shared.xml");

    const auto notText =
        recovery.defaultsCandidate(bundle({{"SUDefaultsDomain", std::int64_t{1}}}));
    ASSERT_TRUE(notText);
    EXPECT_EQ(notText->url.string(), "https://example.com/by-id.xml");

    // A domain from another program's Info.plist never leaves the Preferences folder.
    writePlistFile(paths::userLibrary() / "escaped.plist",
                   PlistValue(PlistValue::Dict{{"SUFeedURL", "https://example.com/escaped.xml"}}));
    EXPECT_FALSE(recovery.defaultsCandidate(bundle({{"SUDefaultsDomain", "../escaped"}})));

    EXPECT_FALSE(recovery.defaultsCandidate(bundle({}, /*withSparkle=*/false)))
        << "an application without the Sparkle framework has no candidates";
}

/// Answers a fixed match, or throws what it is told to, and counts the questions.
class RecoveryCaskMatcher final : public HomebrewCaskMatching {
  public:
    explicit RecoveryCaskMatcher(CaskMatch match) : match_(std::move(match)) {}
    std::function<void()> thrower;

    CaskMatch identityMatch(const InstalledApp&, std::stop_token) override {
        ++calls;
        if (thrower) {
            thrower();
        }
        return match_;
    }
    int calls = 0;

  private:
    CaskMatch match_;
};

using HomebrewCandidateTest = RecoveryFixture;

TEST_F(HomebrewCandidateTest, NeedsTheInstalledCaskMatchAndAnHttpsEntry) {
    const std::map<std::string, Url> appcasts{
        {"tool", url("https://example.com/tool.xml")},
        {"plain", url("http://example.com/plain.xml")},
    };
    const struct {
        const char* name;
        std::string installedToken;
        CaskMatch match;
        bool found;
    } rows[] = {
        {"installed cask", "tool", {"tool", CaskMatchBranch::brewInstalled, {}}, true},
        {"token differs in case only", "tool", {"Tool", CaskMatchBranch::brewInstalled, {}}, true},
        {"other token", "tool", {"tool-beta", CaskMatchBranch::brewInstalled, {}}, false},
        {"display-name match", "tool", {"tool", CaskMatchBranch::displayName, {}}, false},
        {"refused", "tool", {std::nullopt, std::nullopt, "separate-product"}, false},
        {"plain http entry", "plain", {"plain", CaskMatchBranch::brewInstalled, {}}, false},
        {"no entry", "other", {"other", CaskMatchBranch::brewInstalled, {}}, false},
    };
    const auto installed = bundle({});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto app = installed;
        app.homebrewToken = row.installedToken;
        const SparkleFeedRecovery recovery([&](std::stop_token) { return appcasts; }, {},
                                           std::make_shared<RecoveryCaskMatcher>(row.match));
        const auto found = recovery.homebrewCandidate(app);
        EXPECT_EQ(found.has_value(), row.found);
        if (found) {
            EXPECT_EQ(*found, (Found{url("https://example.com/tool.xml"), Origin::homebrew, {}}));
        }
    }
}

TEST_F(HomebrewCandidateTest, FailuresGiveNoneButCancellationEscapes) {
    auto app = bundle({});
    auto matcher = std::make_shared<RecoveryCaskMatcher>(
        CaskMatch{"tool", CaskMatchBranch::brewInstalled, {}});
    int appcastCalls = 0;
    SparkleFeedRecovery recovery(
        [&](std::stop_token) {
            ++appcastCalls;
            return std::map<std::string, Url>{{"tool", url("https://example.com/tool.xml")}};
        },
        {}, matcher);

    EXPECT_FALSE(recovery.homebrewCandidate(app)) << "no token installed";
    EXPECT_EQ(matcher->calls, 0);

    app.homebrewToken = "tool";
    matcher->thrower = [] { throw std::runtime_error("the cask index could not be loaded"); };
    EXPECT_FALSE(recovery.homebrewCandidate(app));
    EXPECT_EQ(appcastCalls, 0);

    matcher->thrower = [] { throw CancelledError(); };
    EXPECT_THROW(recovery.homebrewCandidate(app), CancelledError);
    EXPECT_FALSE(SparkleFeedRecovery({}, {}, nullptr).homebrewCandidate(app)) << "no matcher";
}

using ExecutableCandidateTest = RecoveryFixture;

PlistValue::Dict executableInfo() {
    return {{"CFBundleExecutable", "Tool"}, {"SUPublicEDKey", "c29tZSBrZXk="}};
}

TEST_F(ExecutableCandidateTest, PlainAddressesFirstAtMostThree) {
    std::vector<std::filesystem::path> asked;
    std::mutex mutex;
    const std::vector<Url> inExecutable{
        url("https://example.com/beta/appcast.xml"),
        url("https://example.com/a.xml"),
        url("https://example.com/b.xml"),
        url("https://example.com/c.xml"),
    };
    SparkleFeedRecovery recovery({}, {}, nullptr, [&](const std::filesystem::path& executable) {
        std::lock_guard lock(mutex);
        asked.push_back(executable);
        return inExecutable;
    });
    const auto app = bundle(executableInfo());
    EXPECT_EQ(texts(recovery.executableCandidates(app)),
              (std::vector<std::string>{"https://example.com/a.xml", "https://example.com/b.xml",
                                        "https://example.com/c.xml"}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], app.path.filePath() / "Contents/MacOS/Tool");

    const auto mixed = SparkleFeedRecovery({}, {}, nullptr, [&](const std::filesystem::path&) {
        return std::vector<Url>{url("https://nightly.example.com/appcast.xml"),
                                url("https://example.com/appcast.xml")};
    });
    const auto found = mixed.executableCandidates(app);
    EXPECT_EQ(
        found,
        (std::vector<Found>{
            {url("https://example.com/appcast.xml"), Origin::executable, std::nullopt},
            {url("https://nightly.example.com/appcast.xml"), Origin::executable, "nightly"}}));
}

TEST_F(ExecutableCandidateTest, AskNothingOfAnApplicationThatRulesItOut) {
    int asked = 0;
    SparkleFeedRecovery recovery({}, {}, nullptr, [&](const std::filesystem::path&) {
        ++asked;
        return std::vector<Url>{url("https://example.com/appcast.xml")};
    });
    auto with = [](std::string key, PlistValue value) {
        auto info = executableInfo();
        info[key] = std::move(value);
        return info;
    };
    auto without = [](std::string key) {
        auto info = executableInfo();
        info.erase(key);
        return info;
    };
    const struct {
        const char* name;
        PlistValue::Dict info;
        bool withSparkle;
    } rows[] = {
        {"no Sparkle framework", executableInfo(), false},
        {"a feed key, even empty", with("SUFeedURL", ""), true},
        {"no public key", without("SUPublicEDKey"), true},
        {"a blank public key", with("SUPublicEDKey", " \t "), true},
        {"a public key that is not text", with("SUPublicEDKey", std::int64_t{1}), true},
        {"no executable name", without("CFBundleExecutable"), true},
        {"an executable outside the bundle", with("CFBundleExecutable", "../../Tool"), true},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(recovery.executableCandidates(bundle(row.info, row.withSparkle)).empty())
            << row.name;
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(recovery.executableCandidates(bundle(executableInfo())).size(), 1u);
}

TEST_F(ExecutableCandidateTest, CandidatesComeInTheirOrderAndACancelledMatchIsSkipped) {
    writePreferences("com.example.Tool", {{"SUFeedURL", "https://example.com/defaults.xml"}});
    auto matcher = std::make_shared<RecoveryCaskMatcher>(
        CaskMatch{"tool", CaskMatchBranch::brewInstalled, {}});
    SparkleFeedRecovery recovery(
        [&](std::stop_token) {
            return std::map<std::string, Url>{{"tool", url("https://example.com/homebrew.xml")}};
        },
        {}, matcher,
        [&](const std::filesystem::path&) {
            return std::vector<Url>{url("https://example.com/executable.xml")};
        });
    auto app = bundle(executableInfo());
    app.homebrewToken = "tool";
    EXPECT_EQ(texts(recovery.candidates(app)),
              (std::vector<std::string>{"https://example.com/defaults.xml",
                                        "https://example.com/homebrew.xml",
                                        "https://example.com/executable.xml"}));
    EXPECT_EQ(SparkleFeedRecovery::rawValue(recovery.candidates(app)[1].origin), "homebrew");

    matcher->thrower = [] { throw CancelledError(); };
    EXPECT_EQ(texts(recovery.candidates(app)),
              (std::vector<std::string>{"https://example.com/defaults.xml",
                                        "https://example.com/executable.xml"}));
}

TEST(SparkleFeedRecoveryTest, BetaFeedsShareTheFeedsDomainAndNameAChannel) {
    TempDir dir;
    const auto path = BundleBuilder("Tool")
                          .info({{"CFBundleExecutable", "Tool"}, {"SUFeedURL", "x"}})
                          .file("Contents/Frameworks/Sparkle.framework/Sparkle", "")
                          .build(dir.path());
    InstalledApp app;
    app.path = Url::fileUrl(path);
    const Url feed = url("https://updates.example.com/appcast.xml");
    SparkleFeedRecovery recovery({}, {}, nullptr, [&](const std::filesystem::path&) {
        return std::vector<Url>{
            url("https://updates.example.com/appcast.xml"),          // the feed itself
            url("https://updates.example.com/betaish/appcast.xml"),  // no whole channel word
            url("https://other.org/beta/appcast.xml"),               // another domain
            url("https://updates.example.com/beta/appcast.xml"),
            url("https://nightly.EXAMPLE.com/appcast.xml"),
            url("https://example.com/appcast-rc.xml"),
            url("https://example.com/appcast-alpha.xml"),  // past the third
        };
    });
    EXPECT_EQ(texts(recovery.betaFeedCandidates(app, feed)),
              (std::vector<std::string>{"https://updates.example.com/beta/appcast.xml [beta]",
                                        "https://nightly.example.com/appcast.xml [nightly]",
                                        "https://example.com/appcast-rc.xml [rc]"}));
    EXPECT_TRUE(recovery.betaFeedCandidates(app, url("https://localhost/appcast.xml")).empty());
}

TEST(SparkleFeedRecoveryTest, ChannelWordsAndDomains) {
    const std::pair<const char*, std::optional<std::string>> words[] = {
        {"https://nightly.example.com/appcast.xml", "nightly"},
        {"https://example.beta/appcast.xml", std::nullopt},
        {"https://example.com/betafeed/appcast.xml", std::nullopt},
        {"https://example.com/feeds/appcast-Beta.xml", "beta"},
        {"https://dev.example.com/rc/appcast.xml", "dev"},
        {"https://example.com/Appcast_RC.xml", "rc"},
        {"https://example.com/insiders%20feed.xml", "insiders"},
    };
    for (const auto& [text, word] : words) {
        EXPECT_EQ(SparkleFeedRecovery::channelWord(url(text)), word) << text;
    }
    EXPECT_EQ(SparkleFeedRecovery::domain(url("https://a.b.Example.COM/x")), "example.com");
    EXPECT_EQ(SparkleFeedRecovery::domain(url("https://localhost/x")), std::nullopt);
    EXPECT_EQ(SparkleFeedRecovery::origin("executable"), Origin::executable);
    EXPECT_EQ(SparkleFeedRecovery::origin("Defaults"), std::nullopt);
}

std::string cstrings(std::initializer_list<std::string_view> runs) {
    std::string bytes;
    for (auto run : runs) {
        bytes.append(run);
        bytes.push_back('\0');
    }
    return bytes;
}

TEST(SparkleFeedRecoveryTest, UrlsInStringsKeepAppcastLikeHttpsAddressesOfTheHardwaresSlice) {
    TempDir dir;
    const std::string arm =
        MachOBuilder(MachOBuilder::kArm64)
            .section("__TEXT", "__cstring",
                     cstrings({
                         "https://example.com/appcast.xml",
                         "https://example.com/Feeds/Release.XML",
                         "https://sparkle-project.org/files/sparkletestcast.xml",
                         "https://example.com/help.html",
                         "url=https://example.com/other.xml",
                         "https://example.com/appcast.xml",
                         "https://example.com/updates.rss",
                         "https://example.com/appcast?os=mac",
                     }))
            .build();
    const std::string intel =
        MachOBuilder(MachOBuilder::kX86_64)
            .section("__TEXT", "__cstring", cstrings({"https://intel.example.com/appcast.xml"}))
            .build();
    const auto executable = dir.write(
        "Tool", MachOBuilder::fat({{MachOBuilder::kX86_64, intel}, {MachOBuilder::kArm64, arm}}));

    std::vector<std::string> taken;
    for (const auto& u :
         SparkleFeedRecovery::urlsInStrings(executable, SparkleFeedRecovery::kCPUArm64)) {
        taken.push_back(u.string());
    }
    EXPECT_EQ(taken, (std::vector<std::string>{
                         "https://example.com/appcast.xml", "https://example.com/Feeds/Release.XML",
                         "https://example.com/updates.rss", "https://example.com/appcast?os=mac"}));
    const auto intelURLs =
        SparkleFeedRecovery::urlsInStrings(executable, SparkleFeedRecovery::kCPUX86_64);
    ASSERT_EQ(intelURLs.size(), 1u);
    EXPECT_EQ(intelURLs[0].string(), "https://intel.example.com/appcast.xml");

    // The slice follows "hw.optional.arm64": only exactly 1 means Apple silicon.
    EXPECT_EQ(SparkleFeedRecovery::stringsCPU(1), SparkleFeedRecovery::kCPUArm64);
    EXPECT_EQ(SparkleFeedRecovery::stringsCPU(0), SparkleFeedRecovery::kCPUX86_64);
    EXPECT_EQ(SparkleFeedRecovery::stringsCPU(std::nullopt), SparkleFeedRecovery::kCPUX86_64);
    EXPECT_TRUE(SparkleFeedRecovery::urlsInStrings(dir / "missing").empty());
}

}  // namespace
}  // namespace quellmark::testing
