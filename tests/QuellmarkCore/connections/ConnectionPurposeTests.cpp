// Connection purposes: stored texts, titles, the check rule on hosts, and routes.
#include "QuellmarkCore/networking/ConnectionLog.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "QuellmarkCore/support/Json.hpp"

namespace quellmark {
namespace {

const ConnectionCheckHosts kPurposeTestHosts{
    .homebrewAPI = "formulae.brew.sh",
    .iTunesLookup = "itunes.apple.com",
    .appStoreWeb = "apps.apple.com",
    .gitHub = "github.com",
    .gitHubUserContent = "githubusercontent.com",
    .makerDomain = "quellmark.example",
};

TEST(ConnectionPurpose, StoredTextsAndTitlesFollowTheDeclarationOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"homebrew", "Homebrew Cask versions"},
        {"appStore", "App Store versions"},
        {"phoneApps", "App Store versions for iPhone and iPad"},
        {"gitHub", "GitHub releases"},
        {"ownFeed", "An app's own feed"},
        {"catalogue", "Quellmark catalogue and the Vesk"},
        {"download", "Download"},
        {"security", "Security advisories"},
        {"selfUpdate", "Quellmark's own updates"},
        {"popular", "Popular apps list"},
        {"report", "Reports you send to Quellmark"},
        {"other", "Other"},
    };
    ASSERT_EQ(kAllConnectionPurposes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto purpose = kAllConnectionPurposes[i];
        EXPECT_EQ(rawValue(purpose), expected[i].first);
        EXPECT_EQ(title(purpose), expected[i].second);
        EXPECT_EQ(connectionPurposeFromRawValue(expected[i].first), purpose);
    }
    EXPECT_EQ(connectionPurposeFromRawValue("GitHub"), std::nullopt);
    EXPECT_EQ(connectionPurposeFromRawValue(""), std::nullopt);
}

TEST(ConnectionPurpose, JsonReadsUnknownTextsAsOtherAndRefusesOtherTypes) {
    EXPECT_EQ(nlohmann::json(ConnectionPurpose::selfUpdate), nlohmann::json("selfUpdate"));
    EXPECT_EQ(nlohmann::json("gitHub").get<ConnectionPurpose>(), ConnectionPurpose::gitHub);
    EXPECT_EQ(nlohmann::json("carrierPigeon").get<ConnectionPurpose>(), ConnectionPurpose::other);
    EXPECT_EQ(nlohmann::json("GitHub").get<ConnectionPurpose>(), ConnectionPurpose::other);
    EXPECT_THROW((void)nlohmann::json(3).get<ConnectionPurpose>(), JsonDecodeError);
    // A stored list keeps its order.
    const auto list = nlohmann::json::parse(R"(["report","homebrew","gitHub"])")
                          .get<std::vector<ConnectionPurpose>>();
    EXPECT_EQ(list, (std::vector{ConnectionPurpose::report, ConnectionPurpose::homebrew,
                                 ConnectionPurpose::gitHub}));
}

TEST(ConnectionPurpose, HostsAreLowerCasedAndLoseEveryTrailingDot) {
    EXPECT_EQ(normalisedConnectionHost("API.GitHub.COM.."), "api.github.com");
    EXPECT_EQ(normalisedConnectionHost("example.com"), "example.com");
    EXPECT_EQ(normalisedConnectionHost(" Example.com:443 "), " example.com:443 ");
    EXPECT_EQ(normalisedConnectionHost("..."), "");
    EXPECT_EQ(normalisedConnectionHost(""), "");
}

TEST(ConnectionPurpose, CheckHostsDecideThePurposeByTheFirstRuleThatHolds) {
    const struct {
        std::string host;
        ConnectionPurpose expected;
    } cases[] = {
        {"formulae.brew.sh", ConnectionPurpose::homebrew},
        {"FORMULAE.brew.sh.", ConnectionPurpose::homebrew},
        {"api.formulae.brew.sh", ConnectionPurpose::ownFeed},
        {"itunes.apple.com", ConnectionPurpose::appStore},
        {"x.itunes.apple.com", ConnectionPurpose::ownFeed},
        {"apps.apple.com", ConnectionPurpose::appStore},
        {"eu.apps.apple.com", ConnectionPurpose::ownFeed},
        {"GITHUB.COM..", ConnectionPurpose::gitHub},
        {"api.github.com", ConnectionPurpose::gitHub},
        {"notgithub.com", ConnectionPurpose::ownFeed},
        {"github.com.evil.example", ConnectionPurpose::ownFeed},
        {"githubusercontent.com", ConnectionPurpose::gitHub},
        {"raw.githubusercontent.com", ConnectionPurpose::gitHub},
        {"objects.githubusercontent.com", ConnectionPurpose::gitHub},
        {"quellmark.example", ConnectionPurpose::catalogue},
        {"cdn.eu.quellmark.example", ConnectionPurpose::catalogue},
        {"vendor.example.org", ConnectionPurpose::ownFeed},
        {"", ConnectionPurpose::ownFeed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connectionPurposeOfCheck(c.host, kPurposeTestHosts), c.expected) << c.host;
    }
}

TEST(ConnectionPurpose, AnEmptyMakerDomainCountsNoHostAsTheMakers) {
    auto hosts = kPurposeTestHosts;
    hosts.makerDomain.clear();
    EXPECT_EQ(connectionPurposeOfCheck("", hosts), ConnectionPurpose::ownFeed);
    EXPECT_EQ(connectionPurposeOfCheck("quellmark.example", hosts), ConnectionPurpose::ownFeed);
    // The public hosts come configured.
    EXPECT_EQ(connectionPurposeOfCheck("Raw.GitHubUserContent.com."), ConnectionPurpose::gitHub);
    EXPECT_EQ(connectionPurposeOfCheck("formulae.brew.sh"), ConnectionPurpose::homebrew);
}

TEST(ConnectionRoute, FixedKeepsItsPurposeWhateverTheHostAndCheckAsksTheHost) {
    const auto download = ConnectionRoute::fixed(ConnectionPurpose::download);
    EXPECT_EQ(download.purpose("api.github.com"), ConnectionPurpose::download);
    EXPECT_EQ(download.purpose(""), ConnectionPurpose::download);
    EXPECT_EQ(ConnectionRoute::check().purpose("api.github.com"), ConnectionPurpose::gitHub);
    EXPECT_EQ(ConnectionRoute::check().purpose("feeds.vendor.example"), ConnectionPurpose::ownFeed);
}

TEST(ConnectionPurpose, SharedIndexChannelsNameTheIndexServersPurpose) {
    const auto& channels = connectionSharedIndexChannels();
    EXPECT_EQ(channels.size(), 4U);
    EXPECT_EQ(channels.at(UpdateChannel::homebrew), ConnectionPurpose::homebrew);
    EXPECT_EQ(channels.at(UpdateChannel::curated), ConnectionPurpose::catalogue);
    EXPECT_EQ(channels.at(UpdateChannel::vesk), ConnectionPurpose::catalogue);
    EXPECT_EQ(channels.at(UpdateChannel::community), ConnectionPurpose::catalogue);
    EXPECT_FALSE(channels.contains(UpdateChannel::sparkle));
}

}  // namespace
}  // namespace quellmark
