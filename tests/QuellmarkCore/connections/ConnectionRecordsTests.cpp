// The connection window, its detail, the all-time tally and its file, the map's places and lines.
#include "QuellmarkCore/connections/ConnectionPlace.hpp"
#include "QuellmarkCore/connections/ConnectionTally.hpp"
#include "QuellmarkCore/connections/ConnectionWindow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmark {
namespace {

const Date kCheckedAt = dates::fromSecondsSinceReferenceDate(700'000'000);

std::vector<std::string> hostsOf(const ConnectionSummary& summary) {
    std::vector<std::string> hosts;
    for (const auto& server : summary.servers) {
        hosts.push_back(server.host);
    }
    return hosts;
}

const ConnectionSummary::Server& serverNamed(const ConnectionSummary& summary,
                                             std::string_view host) {
    for (const auto& server : summary.servers) {
        if (server.host == host) {
            return server;
        }
    }
    throw std::runtime_error("no server " + std::string(host));
}

TEST(ConnectionWindow, PoolsHostsAndAddressesAndPlacesEachServerWhereSeenMost) {
    ConnectionWindow window;
    window.note("Feeds.Example.COM.", ConnectionPurpose::ownFeed, "DE", "com.a");
    window.note("feeds.example.com", ConnectionPurpose::download, "DE", "com.b");
    window.note("...", ConnectionPurpose::other, "US", "com.c");
    window.note("", ConnectionPurpose::other, "US", "com.c");
    window.note("203.0.113.9", ConnectionPurpose::download, "FR", "com.c");
    window.note("198.51.100.1", ConnectionPurpose::ownFeed, "NL", std::nullopt);
    window.note("[2001:db8::1]", ConnectionPurpose::ownFeed, std::nullopt, "com.d");
    // Seen twice in US, then twice in CA: the first seen wins the tie.
    for (const char* country : {"US", "US", "CA", "CA"}) {
        window.note("tie.example", ConnectionPurpose::gitHub, std::string(country), "com.e");
    }
    window.note("nowhere.example", ConnectionPurpose::gitHub, std::nullopt, "com.f");

    const auto detail = window.detail(kCheckedAt, {});
    const auto& summary = detail.summary;
    EXPECT_EQ(summary.checkedAt, kCheckedAt);
    // More applications first, then host.
    EXPECT_EQ(hostsOf(summary), (std::vector<std::string>{"IP", "feeds.example.com",
                                                          "nowhere.example", "tie.example"}));

    const auto& feeds = serverNamed(summary, "feeds.example.com");
    EXPECT_EQ(feeds.purposes, (std::vector<ConnectionPurpose>{ConnectionPurpose::ownFeed,
                                                              ConnectionPurpose::download}));
    EXPECT_EQ(feeds.apps, 2);
    EXPECT_EQ(feeds.country, "DE");

    const auto& pooled = serverNamed(summary, "IP");
    EXPECT_EQ(pooled.apps, 2);
    EXPECT_EQ(pooled.country, "FR");  // FR and NL once each: the first seen
    EXPECT_EQ(serverNamed(summary, "tie.example").country, "US");
    EXPECT_FALSE(serverNamed(summary, "nowhere.example").country);

    // Countries: more servers first, then code; an unplaced server counts nowhere.
    std::vector<std::string> codes;
    for (const auto& country : summary.countries) {
        codes.push_back(country.code);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"DE", "FR", "US"}));
    EXPECT_EQ(detail.appsFor("nowhere.example"), (std::set<std::string>{"com.f"}));
    EXPECT_TRUE(detail.appsFor("absent.example").empty());

    window.note("tie.example", ConnectionPurpose::gitHub, "CA", "com.e");
    EXPECT_EQ(serverNamed(window.detail(kCheckedAt, {}).summary, "tie.example").country, "CA");
}

TEST(ConnectionWindow, CreditsIndexServersWithEveryAnsweredApplication) {
    ConnectionWindow window;
    window.note("formulae.example", ConnectionPurpose::homebrew, "US", std::nullopt);
    window.note("cdn.example", ConnectionPurpose::download, "US", "com.a");
    window.note("cdn2.example", ConnectionPurpose::download, "US", "com.a");
    ConnectionIndexAnswers answers;
    for (int i = 0; i < 40; ++i) {
        answers[ConnectionPurpose::homebrew].insert("com.cask" + std::to_string(i));
    }
    const auto detail = window.detail(kCheckedAt, answers);
    EXPECT_EQ(serverNamed(detail.summary, "formulae.example").apps, 40);
    EXPECT_EQ(detail.appsFor("formulae.example").size(), 40U);
    ASSERT_EQ(detail.summary.countries.size(), 1U);
    EXPECT_EQ(detail.summary.countries[0].servers, 3);
    EXPECT_EQ(detail.summary.countries[0].apps, 41);
}

TEST(ConnectionTally, KeepsAtMostTheLimitOfHostsButEveryCountry) {
    ConnectionTally tally;
    for (std::size_t i = 0; i < ConnectionTally::serverLimit - 1; ++i) {
        tally.servers.insert("host" + std::to_string(i) + ".example");
    }
    ConnectionSummary summary;
    summary.servers = {{"new-b.example", {}, 1, "JP"},
                       {"new-a.example", {}, 1, "JP"},
                       {"new-c.example", {}, 1, "BR"}};
    summary.countries = {{"JP", 2, 2}, {"BR", 1, 1}};
    tally.add(summary);
    EXPECT_EQ(tally.servers.size(), ConnectionTally::serverLimit);
    EXPECT_TRUE(tally.servers.contains("new-b.example"));  // the first in summary order
    EXPECT_FALSE(tally.servers.contains("new-a.example"));
    EXPECT_EQ(tally.countries, (std::set<std::string>{"BR", "JP"}));
}

TEST(ConnectionTally, ReadsAndWritesItsFile) {
    ConnectionTally tally{{"b.example", "a.example"}, {"US", "DE"}};
    EXPECT_EQ(tally.json(), R"({"countries":["DE","US"],"servers":["a.example","b.example"]})");
    EXPECT_EQ(ConnectionTally::fromJson(tally.json()), tally);

    struct Case {
        const char* text;
        std::optional<ConnectionTally> read;
    };
    const std::vector<Case> cases = {
        {R"({"countries":["FR"]})", ConnectionTally{{}, {"FR"}}},
        {R"({"servers":["x","x"]})", ConnectionTally{{"x"}, {}}},
        {R"({"servers":"x"})", std::nullopt},
        {R"({"servers":[1]})", std::nullopt},
        {R"([])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectionTally::fromJson(c.text), c.read) << c.text;
    }
    EXPECT_EQ(tally.headline(), "2 servers in 2 countries");
    EXPECT_EQ(tally.allTimeLine(), "All time: 2 servers in 2 countries");
    EXPECT_EQ(ConnectionTally({{"a"}, {}}).headline(), "1 server");
}

TEST(ConnectionTally, FaintDotsLeaveOutTheCurrentCountries) {
    const ConnectionTally tally{{}, {"US", "DE", "ZZ", "FR"}};
    ConnectionSummary current;
    current.countries = {{"DE", 1, 1}};
    std::vector<std::string> codes;
    for (const auto& dot : tally.faintDots(&current, LandMask::world())) {
        codes.push_back(dot.code);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"FR", "US"}));  // ZZ has no point
    EXPECT_EQ(tally.faintDots(nullptr, LandMask::world()).size(), 3U);
}

TEST(LatestWrites, AnOlderGenerationNeverOverwritesANewerOne) {
    LatestWrites written;
    EXPECT_TRUE(written.admits("/a", 2));
    EXPECT_FALSE(written.admits("/a", 1));
    EXPECT_FALSE(written.admits("/a", 2));
    EXPECT_TRUE(written.admits("/b", 1));
    EXPECT_TRUE(written.admits("/a", 3));
}

ConnectionSummary::Dot dotAt(std::string code, double x, double y, double radius) {
    return {{std::move(code), 1, 1}, {x, y}, radius};
}

TEST(ConnectionPlace, AClickReachesTheNearestEdgeAndTheSmallerDot) {
    const ConnectionPlace::MapSize size{1000, 500};
    // Drawn radius: radius × width / 1000, at least 3.
    const auto small = dotAt("LU", 0.5, 0.5, 3);
    const auto large = dotAt("DE", 0.5, 0.5, 12);
    EXPECT_EQ(ConnectionPlace::dot({501, 250}, size, {large, small})->country.code, "LU");

    const auto left = dotAt("AA", 0.49, 0.5, 3);   // centre at x 490
    const auto right = dotAt("BB", 0.51, 0.5, 5);  // centre at x 510
    EXPECT_EQ(ConnectionPlace::dot({500, 250}, size, {left, right})->country.code, "BB");
    EXPECT_EQ(ConnectionPlace::dot({499, 250}, size, {left, right})->country.code, "AA");

    const auto lone = dotAt("FR", 0.5, 0.5, 3);
    EXPECT_TRUE(ConnectionPlace::dot({510, 250}, size, {lone}));
    EXPECT_FALSE(ConnectionPlace::dot({512, 250}, size, {lone}));
    EXPECT_FALSE(ConnectionPlace::dot({0, 0}, size, {}));
}

TEST(ConnectionPlace, ClicksChooseAndClearAndAChoiceNeedsAServer) {
    const auto de = dotAt("DE", 0.5, 0.5, 3);
    const ConnectionPlace chosen("DE");
    EXPECT_FALSE(ConnectionPlace::afterClick(std::nullopt, chosen));
    EXPECT_FALSE(ConnectionPlace::afterClick(de, chosen));
    EXPECT_EQ(ConnectionPlace::afterClick(de, std::nullopt), chosen);
    EXPECT_EQ(ConnectionPlace::afterClick(de, ConnectionPlace("FR")), chosen);

    ConnectionSummary summary;
    summary.servers = {
        {"a.example", {}, 1, "DE"}, {"b.example", {}, 1, std::nullopt}, {"c.example", {}, 1, "DE"}};
    EXPECT_EQ(ConnectionPlace::kept(chosen, summary), chosen);
    EXPECT_FALSE(ConnectionPlace::kept(ConnectionPlace("FR"), summary));
    EXPECT_FALSE(ConnectionPlace::kept(chosen, std::nullopt));
    EXPECT_EQ(summary.serversAt(chosen).size(), 2U);
}

TEST(ConnectionPlace, WordsItsLines) {
    EXPECT_EQ(ConnectionPlace::filterLine("Germany", 0),
              "Showing only Germany: no servers in this list");
    EXPECT_EQ(ConnectionPlace::filterLine("Germany", 1), "Showing only Germany: 1 server");
    EXPECT_EQ(ConnectionPlace::spokenDot("Germany", 3), "Germany, 3 servers");

    const std::vector<std::string> names = {"Delta", "Bravo", "7 Seas", "Alpha", "Alpha"};
    EXPECT_EQ(ConnectionPlace::appsLine(names, 9), "7 Seas, Alpha, Bravo and 6 more");
    EXPECT_EQ(ConnectionPlace::appsLine(names, 2), "7 Seas, Alpha");
    EXPECT_EQ(ConnectionPlace::appsLine({"Item 10", "Item 9"}, 2), "Item 9, Item 10");
    EXPECT_FALSE(ConnectionPlace::appsLine({}, 3));
    EXPECT_FALSE(ConnectionPlace::appsLine(names, 0));
    EXPECT_EQ(ConnectionPlace::name("Q7"), "Q7");
}

}  // namespace
}  // namespace quellmark
