#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/models/SecurityEvidenceFreshness.hpp"
#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/security/SecurityCacheValidity.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using testing::decoded;
using testing::parseJson;
using O = SourceReport::Outcome;
using namespace std::chrono_literals;

Date at(const char* iso) {
    return *dates::parseIso8601(iso);
}

SourceReport report(UpdateChannel channel, O outcome) {
    SourceReport r;
    r.channel = channel;
    r.outcome = std::move(outcome);
    return r;
}

// --- JSON ---

TEST(SourceReportJson, OutcomesAreSpreadOverStateVersionReasonAndTurnedOff) {
    struct Case {
        O outcome;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {O::Version{"2.0"}, R"({"channel": "github", "state": "version", "version": "2.0"})"},
        {O::Failed{"timed out"},
         R"({"channel": "github", "state": "failed", "reason": "timed out"})"},
        {O::Withheld{"2.0", "needs review"},
         R"({"channel": "github", "state": "withheld", "version": "2.0", "reason": "needs review"})"},
        {O::TurnedOff{"2.0"},
         R"({"channel": "github", "state": "noEntry", "turnedOff": true, "version": "2.0"})"},
        {O::TurnedOff{}, R"({"channel": "github", "state": "noEntry", "turnedOff": true})"},
        {O::NoEntry{}, R"({"channel": "github", "state": "noEntry"})"},
    };
    for (const auto& c : cases) {
        const auto r = report(UpdateChannel::github, c.outcome);
        EXPECT_EQ(json(r), parseJson(c.stored)) << c.stored;
        EXPECT_EQ(decoded<SourceReport>(parseJson(c.stored)), r) << c.stored;
    }
}

TEST(SourceReportJson, EveryFieldSurvivesARoundTripAndTrueOnlyFlagsAreWrittenOnlyWhenTrue) {
    auto r = report(UpdateChannel::appStore, O::Withheld{"3.1", "rolling out"});
    r.homePage = Url::parse("https://example.com/");
    r.latestReleaseDate = at("2024-05-01T12:00:00Z");
    r.sourceConfirmedAt = at("2024-05-02T09:00:00Z");
    r.provenance = "defaults";
    r.requiresMacOS = "14.0";
    r.requiresAppleSilicon = true;
    r.notOfferedForMac = true;
    r.storeLookupGap = StoreLookupGap::noMacRecord;
    r.noBetaChannel = true;
    r.managedEntry = true;
    r.namesBetaFeed = true;
    r.microsoftChannel = "Beta";
    EXPECT_EQ(testing::roundTripped(r), r);

    const json plain = report(UpdateChannel::sparkle, O::NoEntry{});
    for (const char* key : {"requiresAppleSilicon", "notOfferedForMac", "noBetaChannel",
                            "managedEntry", "namesBetaFeed", "homePage", "latestReleaseDate"}) {
        EXPECT_FALSE(plain.contains(key)) << key;
    }
}

TEST(SourceReportJson, MostBadValuesReadAsAbsentButSomeFailTheReport) {
    const auto base = parseJson(R"({"channel": "sparkle", "state": "version", "version": "2.0"})");
    auto lenient = base;
    lenient["requiresAppleSilicon"] = false;
    lenient["notOfferedForMac"] = "yes";
    lenient["noBetaChannel"] = "true";
    lenient["managedEntry"] = 1;
    lenient["latestReleaseDate"] = "yesterday";
    lenient["sourceConfirmedAt"] = nullptr;
    lenient["requiresMacOS"] = 14;
    lenient["storeLookupGap"] = "MacPageUnreadable";
    lenient["microsoftChannel"] = json::object();
    lenient["futureKey"] = true;
    EXPECT_EQ(decoded<SourceReport>(lenient), report(UpdateChannel::sparkle, O::Version{"2.0"}));

    auto unknownChannel = base;
    unknownChannel["channel"] = "carrierPigeon";
    EXPECT_EQ(decoded<SourceReport>(unknownChannel).channel, UpdateChannel::uncovered);

    // "noEntry" with a false mark is a plain no-entry, whatever else it holds.
    EXPECT_EQ(decoded<SourceReport>(parseJson(
                  R"({"channel": "sparkle", "state": "noEntry", "turnedOff": false,
                      "version": "2.0", "reason": "x"})")),
              report(UpdateChannel::sparkle, O::NoEntry{}));
    EXPECT_EQ(
        decoded<SourceReport>(parseJson(
            R"({"channel": "sparkle", "state": "noEntry", "turnedOff": true, "version": 2})")),
        report(UpdateChannel::sparkle, O::TurnedOff{}));

    struct Case {
        const char* what;
        const char* key;
        json value;
        bool remove = false;
    };
    const std::vector<Case> cases = {
        {"home page as a number", "homePage", 5},
        {"provenance as a number", "provenance", 5},
        {"state named after the turned-off case", "state", "turnedOff"},
        {"missing state", "state", nullptr, true},
        {"missing channel", "channel", nullptr, true},
        {"channel as a number", "channel", 3},
        {"version state without a version", "version", nullptr, true},
    };
    for (const auto& c : cases) {
        auto j = base;
        if (c.remove) {
            j.erase(c.key);
        } else {
            j[c.key] = c.value;
        }
        EXPECT_THROW(decoded<SourceReport>(j), JsonDecodeError) << c.what;
    }
    EXPECT_THROW(decoded<SourceReport>(
                     parseJson(R"({"channel": "sparkle", "state": "withheld", "version": "2.0"})")),
                 JsonDecodeError);
    EXPECT_THROW(decoded<SourceReport>(parseJson(R"({"channel": "sparkle", "state": "failed"})")),
                 JsonDecodeError);
}

// --- Merge by channel ---

TEST(SourceReportMerge, ChoosesOneReportPerChannelByRankThenOrder) {
    const Date now = at("2024-05-10T00:00:00Z");
    auto withProvenance = report(UpdateChannel::sparkle, O::Version{"2.0"});
    withProvenance.provenance = "defaults";
    const auto plain = report(UpdateChannel::sparkle, O::Version{"2.0.1"});

    auto merged = SourceReport::mergedByChannel({withProvenance, plain}, now);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].outcome, O(O::Version{"2.0.1"}));
    merged = SourceReport::mergedByChannel({plain, withProvenance}, now);
    EXPECT_EQ(merged[0].outcome, O(O::Version{"2.0.1"}));

    merged = SourceReport::mergedByChannel({report(UpdateChannel::homebrew, O::Failed{"down"}),
                                            report(UpdateChannel::homebrew, O::Version{"3.0"})},
                                           now);
    EXPECT_EQ(merged[0].outcome, O(O::Version{"3.0"}));

    merged =
        SourceReport::mergedByChannel({report(UpdateChannel::homebrew, O::Version{"3.0"}),
                                       report(UpdateChannel::homebrew, O::Withheld{"3.1", "held"})},
                                      now);
    EXPECT_EQ(merged[0].outcome, O(O::Version{"3.0"}));

    merged = SourceReport::mergedByChannel({report(UpdateChannel::github, O::NoEntry{}),
                                            report(UpdateChannel::sparkle, O::Version{"1"}),
                                            report(UpdateChannel::github, O::TurnedOff{})},
                                           now);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].channel, UpdateChannel::github);
    EXPECT_EQ(merged[0].outcome, O(O::TurnedOff{}));
    EXPECT_EQ(merged[1].channel, UpdateChannel::sparkle);

    EXPECT_TRUE(SourceReport::mergedByChannel({}, now).empty());
}

TEST(SourceReportMerge, DatesComeFromEveryReportOfTheChannelThatCarriesAVersion) {
    const Date now = at("2024-05-10T00:00:00Z");
    auto first = report(UpdateChannel::sparkle, O::Version{"2.0"});
    first.latestReleaseDate = at("2024-05-01T00:00:00Z");
    first.sourceConfirmedAt = at("2024-05-09T09:00:00Z");
    auto second = report(UpdateChannel::sparkle, O::Withheld{"2.1", "held"});
    second.latestReleaseDate = at("2024-05-03T00:00:00Z");
    second.sourceConfirmedAt = at("2024-05-09T10:00:00Z");

    auto merged = SourceReport::mergedByChannel({first, second}, now);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].outcome, O(O::Version{"2.0"}));
    EXPECT_EQ(merged[0].latestReleaseDate, at("2024-05-03T00:00:00Z"));
    EXPECT_EQ(merged[0].sourceConfirmedAt, at("2024-05-09T09:00:00Z"));

    auto undated = second;
    undated.latestReleaseDate.reset();
    merged = SourceReport::mergedByChannel({first, undated}, now);
    EXPECT_EQ(merged[0].latestReleaseDate, std::nullopt);

    auto future = second;
    future.sourceConfirmedAt = at("2024-05-11T00:00:00Z");
    merged = SourceReport::mergedByChannel({first, future}, now);
    EXPECT_EQ(merged[0].sourceConfirmedAt, std::nullopt);

    // Reports without a version do not count, and their own dates are dropped.
    auto failed = report(UpdateChannel::github, O::Failed{"down"});
    failed.latestReleaseDate = at("2024-05-01T00:00:00Z");
    failed.sourceConfirmedAt = at("2024-05-02T00:00:00Z");
    merged = SourceReport::mergedByChannel({failed}, now);
    EXPECT_EQ(merged[0].latestReleaseDate, std::nullopt);
    EXPECT_EQ(merged[0].sourceConfirmedAt, std::nullopt);

    auto turnedOff = report(UpdateChannel::github, O::TurnedOff{"1.0"});
    turnedOff.latestReleaseDate = at("2024-05-04T00:00:00Z");
    merged = SourceReport::mergedByChannel({failed, turnedOff}, now);
    EXPECT_EQ(merged[0].outcome, O(O::Failed{"down"}));
    EXPECT_EQ(merged[0].latestReleaseDate, at("2024-05-04T00:00:00Z"));
}

TEST(SourceReportMerge, ABetaLineOfTheSameRankWins) {
    const Date now = at("2024-05-10T00:00:00Z");
    auto noBeta = report(UpdateChannel::sparkle, O::Version{"2.0"});
    noBeta.noBetaChannel = true;
    noBeta.provenance = "defaults";
    const auto sameRank = report(UpdateChannel::sparkle, O::Withheld{"2.1", "held"});
    const auto lowerRank = report(UpdateChannel::sparkle, O::Failed{"down"});

    auto merged = SourceReport::mergedByChannel({noBeta, sameRank}, now);
    EXPECT_FALSE(merged[0].noBetaChannel);
    EXPECT_EQ(merged[0].provenance, "defaults");  // otherwise the chosen report
    merged = SourceReport::mergedByChannel({noBeta, lowerRank}, now);
    EXPECT_TRUE(merged[0].noBetaChannel);
}

// --- Freshness ---

TEST(SecurityEvidenceFreshness, OneDayIsStillFreshAndTheFutureNever) {
    const Date now = at("2024-05-10T12:00:00Z");
    struct Case {
        std::optional<Date> date;
        bool fresh;
    };
    const std::vector<Case> cases = {
        {now - 86'400s, true}, {now - 86'401s, false}, {now, true},
        {now + 1s, false},     {std::nullopt, false},  {now - 86'400s - 1ns, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecurityEvidenceFreshness::isFresh(c.date, now), c.fresh)
            << (c.date ? dates::formatIso8601(*c.date) : "absent");
    }

    const std::vector<std::optional<Date>> none;
    EXPECT_EQ(SecurityEvidenceFreshness::oldestConfirmation(none, now), std::nullopt);
    const std::vector<std::optional<Date>> two = {now - 1h, now - 3h};
    EXPECT_EQ(SecurityEvidenceFreshness::oldestConfirmation(two, now), now - 3h);
    const std::vector<std::optional<Date>> gap = {now - 1h, std::nullopt};
    EXPECT_EQ(SecurityEvidenceFreshness::oldestConfirmation(gap, now), std::nullopt);
}

TEST(SecurityEvidenceFreshness, FreshEvidenceBoundsTheValidityOfACachedResult) {
    const Date now = at("2024-05-10T12:00:00Z");
    SecurityCacheValidity scope;
    EXPECT_FALSE(SecurityEvidenceFreshness::isFresh(now - 86'401s, now, &scope));
    EXPECT_EQ(scope.deadline(), std::nullopt);  // stale evidence leaves the scope alone

    EXPECT_TRUE(SecurityEvidenceFreshness::isFresh(now - 2h, now, &scope));
    EXPECT_EQ(scope.deadline(), (SecurityCacheValidity::Deadline{now + 22h, true}));
    EXPECT_TRUE(SecurityEvidenceFreshness::isFresh(now - 1h, now, &scope));  // later: unchanged
    EXPECT_EQ(scope.deadline(), (SecurityCacheValidity::Deadline{now + 22h, true}));
    EXPECT_TRUE(SecurityEvidenceFreshness::isFresh(now - 3h, now, &scope));
    EXPECT_EQ(scope.deadline(), (SecurityCacheValidity::Deadline{now + 21h, true}));
}

TEST(SecurityCacheValidity, AnEqualDateKeepsTheStricterReading) {
    const Date d = at("2024-05-10T12:00:00Z");
    SecurityCacheValidity scope;
    scope.limit(d, false);
    scope.limit(d, true);
    EXPECT_EQ(scope.deadline(), (SecurityCacheValidity::Deadline{d, false}));
    scope.limit(d - 1s, true);
    EXPECT_EQ(scope.deadline(), (SecurityCacheValidity::Deadline{d - 1s, true}));
    scope.limit(d - 1s, false);
    EXPECT_EQ(scope.deadline(), (SecurityCacheValidity::Deadline{d - 1s, false}));
}

}  // namespace
}  // namespace quellmark
