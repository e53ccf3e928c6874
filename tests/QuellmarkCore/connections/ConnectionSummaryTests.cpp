// The connection summary: headlines, the spoken map, dots, live lists and connections.json.
#include "QuellmarkCore/connections/ConnectionSummary.hpp"
#include "QuellmarkCore/connections/CountryNames.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cmath>
#include <string>
#include <vector>

namespace quellmark {
namespace {

ConnectionSummary::Server summaryServer(std::string host, std::int64_t apps,
                                        std::optional<std::string> country) {
    return {std::move(host), {ConnectionPurpose::gitHub}, apps, std::move(country)};
}

std::string upperCaseCountryName(std::string_view code) {
    return "Land " + std::string(code);
}

TEST(ConnectionSummary, WordsItsHeadlines) {
    ConnectionSummary none;
    EXPECT_EQ(none.headline(), "0 servers");
    EXPECT_EQ(none.headlineSoFar(), "Checking\u2026");
    EXPECT_EQ(none.spokenMap(upperCaseCountryName), "Map: 0 servers");
    EXPECT_TRUE(none.dots(LandMask::world()).empty());

    ConnectionSummary one;
    one.servers = {summaryServer("a.example", 1, "US")};
    one.countries = {{"US", 1, 1}};
    EXPECT_EQ(one.headline(), "1 server in 1 country");
    EXPECT_EQ(one.headlineSoFar(), "Checking: 1 server in 1 country so far");

    ConnectionSummary unplaced;
    unplaced.servers = {summaryServer("a.example", 2, std::nullopt),
                        summaryServer("b.example", 1, std::nullopt),
                        summaryServer("IP", 1, std::nullopt), summaryServer("c.example", 1, {})};
    EXPECT_EQ(unplaced.headline(), "4 servers");
    EXPECT_EQ(unplaced.unplacedServers(), 4U);
    EXPECT_EQ(unplaced.spokenMap(upperCaseCountryName), "Map: 4 servers");
    EXPECT_TRUE(unplaced.dots(LandMask::world()).empty());
}

// The list's wording is the current locale's; these cases are written for English.
class EnglishListLocale {
  public:
    EnglishListLocale() : before_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en", "US"), status);
    }
    ~EnglishListLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(before_, status);
    }

  private:
    icu::Locale before_;
};

TEST(ConnectionSummary, TheSpokenMapNamesTheFirstFiveCountries) {
    const EnglishListLocale english;
    ConnectionSummary summary;
    for (const auto* code : {"US", "DE", "GB", "FR", "NL", "IE", "JP"}) {
        summary.servers.push_back(summaryServer(std::string(code) + ".example", 1, code));
        summary.countries.push_back({code, 1, 1});
    }
    EXPECT_EQ(summary.headline(), "7 servers in 7 countries");
    EXPECT_EQ(summary.spokenMap(upperCaseCountryName),
              "Map: 7 servers in 7 countries, including Land US, Land DE, Land GB, Land FR, "
              "and Land NL");
    summary.countries.resize(1);
    EXPECT_EQ(summary.spokenMap(upperCaseCountryName),
              "Map: 7 servers in 1 country, including Land US");
}

TEST(CountryNames, NamesCodesInTheCurrentLocale) {
    const EnglishListLocale english;
    EXPECT_EQ(countryDisplayName("DE"), "Germany");
    EXPECT_EQ(countryDisplayName("de"), "Germany");
    EXPECT_EQ(countryDisplayName("XK"), "Kosovo");
    for (const auto* unnamed : {"QQ", "", "D", "DEU", "D1"}) {
        EXPECT_EQ(countryDisplayName(unnamed), std::nullopt) << unnamed;
    }
    ConnectionSummary japan;
    japan.servers = {summaryServer("a.example", 1, "JP")};
    japan.countries = {{"JP", 1, 1}};
    const auto icuName = [](std::string_view code) {
        return countryDisplayName(code).value_or(std::string(code));
    };
    EXPECT_EQ(japan.spokenMap(icuName), "Map: 1 server in 1 country, including Japan");
}

TEST(ConnectionSummary, DotRadiusGrowsWithTheRootOfTheServers) {
    const std::vector<std::pair<std::int64_t, double>> cases = {
        {-3, 3.5}, {0, 3.5},   {1, 3.5},
        {2, 4.6},  {5, 5.7},   {10, 6.8},
        {26, 9.0}, {50, 11.2}, {60, 3.5 + 1.1 * std::sqrt(59.0)},
        {61, 12},  {1000, 12},
    };
    for (const auto& [servers, radius] : cases) {
        EXPECT_NEAR(ConnectionSummary::dotRadius(servers), radius, 1e-9) << servers;
    }
}

TEST(ConnectionSummary, DotsArePlacedLargestFirstAndSkipUnknownCodes) {
    ConnectionSummary summary;
    summary.countries = {{"us", 70, 3}, {"DE", 61, 2}, {"EU", 40, 1}, {"JP", 2, 1}, {"AQ", 1, 1}};
    const auto dots = summary.dots(LandMask::world());
    ASSERT_EQ(dots.size(), 4U);
    EXPECT_EQ(dots[0].country.code, "DE");  // equal radii: by code
    EXPECT_EQ(dots[1].country.code, "us");
    EXPECT_EQ(dots[0].radius, 12);
    EXPECT_EQ(dots[1].radius, 12);
    EXPECT_EQ(dots[2].country.code, "JP");
    EXPECT_NEAR(dots[2].radius, 4.6, 1e-9);
    EXPECT_EQ(dots[3].country.code, "AQ");
    EXPECT_EQ(dots[3].position.y, 1.0);
    EXPECT_EQ(dots[1].position, LandMask::world().position(38.90, -77.04));

    EXPECT_EQ(dots[3].drawnRadius(300, false), 3.0);
    EXPECT_EQ(dots[3].drawnRadius(300, true), 2.0);
    EXPECT_NEAR(dots[3].drawnRadius(2000, true), 7.0, 1e-9);
}

TEST(ConnectionSummary, ListsAtMostTwentyWhileChecking) {
    const auto listed = [](std::size_t count) {
        std::vector<int> values(count);
        return ConnectionSummary::listedWhileChecking<int>(values);
    };
    EXPECT_EQ(listed(20).shown.size(), 20U);
    EXPECT_EQ(listed(20).more, 0U);
    EXPECT_EQ(listed(21).shown.size(), 20U);
    EXPECT_EQ(listed(21).more, 1U);
    EXPECT_TRUE(listed(0).shown.empty());
    EXPECT_EQ(listed(0).more, 0U);
}

TEST(ConnectionSummary, ConnectionsJsonRoundTripsAndReadsStrictly) {
    ConnectionSummary summary;
    summary.checkedAt = dates::fromSecondsSinceReferenceDate(787'000'000.25);
    summary.servers = {
        {"api.github.com", {ConnectionPurpose::gitHub, ConnectionPurpose::download}, 3, "US"},
        {"IP", {ConnectionPurpose::ownFeed}, 1, std::nullopt}};
    summary.countries = {{"US", 1, 3}};
    const auto text = summary.json();
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(ConnectionSummary::fromJson(text), summary);

    const auto read = ConnectionSummary::fromJson(
        R"({"checkedAt":1.5,"servers":[{"host":"a","purposes":["pigeon","report"],"apps":2,)"
        R"("country":null},{"host":"b","purposes":[],"apps":0}],"countries":[]})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->servers[0].purposes,
              (std::vector{ConnectionPurpose::other, ConnectionPurpose::report}));
    EXPECT_EQ(read->servers[0].country, std::nullopt);
    EXPECT_EQ(read->servers[1].country, std::nullopt);

    for (
        const auto* broken : {
            R"({"checkedAt":1,"servers":[{"host":"a","purposes":[]}],"countries":[]})",
            R"({"checkedAt":1,"servers":[{"host":"a","purposes":[],"apps":"2"}],"countries":[]})",
            R"({"checkedAt":1,"servers":[{"host":"a","purposes":[3],"apps":2}],"countries":[]})",
            R"({"checkedAt":1,"servers":[{"host":"a","purposes":[],"apps":2,"country":7}],"countries":[]})",
            R"({"checkedAt":1,"servers":[],"countries":[{"code":"US","servers":1}]})",
            R"({"checkedAt":"yesterday","servers":[],"countries":[]})",
            R"({"servers":[],"countries":[]})",
            R"({"checkedAt":1,"countries":[]})",
            R"({"checkedAt":1,"servers":[]})",
            R"([])",
            R"({"checkedAt":1,"servers":[],"countries":[])",
        }) {
        EXPECT_EQ(ConnectionSummary::fromJson(broken), std::nullopt) << broken;
    }
}

}  // namespace
}  // namespace quellmark
