#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuellmarkCore/sources/appstore/AppStoreOfferLedger.hpp"
#include "QuellmarkCore/sources/appstore/LenientByteCount.hpp"
#include "tests/support/PlistValue.hpp"

namespace quellmark {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using Waiting = AppStoreOfferLedger::WaitingUpdate;

const Date kLedgerNow = Date{seconds{1'800'000'000}};
constexpr seconds kLedgerDay{86'400};

AppStoreOfferLedger ledgerCheckedAt(std::optional<Date> checkedAt,
                                    std::vector<Waiting> waiting = {}) {
    return AppStoreOfferLedger(waiting, checkedAt);
}

TEST(AppStoreOfferLedgerTest, VerdictBoundaries) {
    struct Case {
        const char* name;
        std::optional<Date> checkedAt;
        std::optional<Date> releasedAt;
        StoreOfferVerdict expected;
    };
    const Date threeDaysAgo = kLedgerNow - 3 * kLedgerDay;
    const Date tenDaysAgo = kLedgerNow - 10 * kLedgerDay;
    const Case cases[] = {
        {"no check time", std::nullopt, std::nullopt, StoreOfferVerdict::unconfirmed},
        {"check in the future", kLedgerNow + hours{1}, std::nullopt,
         StoreOfferVerdict::unconfirmed},
        {"future check, release long before it", kLedgerNow + hours{1},
         kLedgerNow - 20 * kLedgerDay, StoreOfferVerdict::unconfirmed},
        {"check three days ago", threeDaysAgo, std::nullopt, StoreOfferVerdict::notOfferedHere},
        {"check this moment", kLedgerNow, std::nullopt, StoreOfferVerdict::notOfferedHere},
        {"check 604,799 s ago", kLedgerNow - seconds{604'799}, std::nullopt,
         StoreOfferVerdict::notOfferedHere},
        {"check exactly 604,800 s ago", kLedgerNow - seconds{604'800}, std::nullopt,
         StoreOfferVerdict::unconfirmed},
        {"release two hours before a ten-day-old check", tenDaysAgo, tenDaysAgo - hours{2},
         StoreOfferVerdict::notListedYet},
        {"release exactly 86,400 s before the check", threeDaysAgo, threeDaysAgo - kLedgerDay,
         StoreOfferVerdict::notOfferedHere},
        {"release 86,399 s before the check", threeDaysAgo, threeDaysAgo - seconds{86'399},
         StoreOfferVerdict::notListedYet},
        {"release after the check", threeDaysAgo, threeDaysAgo + hours{5},
         StoreOfferVerdict::notListedYet},
        {"release long before a stale check", tenDaysAgo, tenDaysAgo - 30 * kLedgerDay,
         StoreOfferVerdict::unconfirmed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ledgerCheckedAt(c.checkedAt).verdict("com.example.App", c.releasedAt, kLedgerNow),
                  c.expected)
            << c.name;
    }
}

TEST(AppStoreOfferLedgerTest, MacVerdictJudgesOnlyAFreshCheckWellAfterTheRelease) {
    struct Case {
        const char* name;
        std::optional<Date> checkedAt;
        std::optional<Date> releasedAt;
        std::optional<StoreOfferVerdict> expected;
    };
    const Date threeDaysAgo = kLedgerNow - 3 * kLedgerDay;
    const Date oneDayAgo = kLedgerNow - kLedgerDay;
    const Case cases[] = {
        {"no check time", std::nullopt, kLedgerNow - 30 * kLedgerDay, std::nullopt},
        {"no release date", threeDaysAgo, std::nullopt, std::nullopt},
        {"release ten days before a check three days ago", threeDaysAgo,
         threeDaysAgo - 10 * kLedgerDay, StoreOfferVerdict::notOfferedHere},
        {"release three days before that check", threeDaysAgo, threeDaysAgo - 3 * kLedgerDay,
         std::nullopt},
        {"release exactly 604,800 s before a check a day ago", oneDayAgo,
         oneDayAgo - seconds{604'800}, StoreOfferVerdict::notOfferedHere},
        {"release 604,799 s before a check a day ago", oneDayAgo, oneDayAgo - seconds{604'799},
         std::nullopt},
        {"stale check", kLedgerNow - 8 * kLedgerDay, kLedgerNow - 30 * kLedgerDay, std::nullopt},
        {"check in the future", kLedgerNow + hours{1}, kLedgerNow - 30 * kLedgerDay, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ledgerCheckedAt(c.checkedAt)
                      .verdictForMacApp("com.example.App", c.releasedAt, kLedgerNow),
                  c.expected)
            << c.name;
    }
}

TEST(AppStoreOfferLedgerTest, AWaitingUpdateIsOfferedInAnyLetterCaseWhateverTheDates) {
    const auto ledger =
        ledgerCheckedAt(kLedgerNow + hours{1}, {Waiting{.bundleID = "com.example.App"}});
    EXPECT_EQ(ledger.verdict("COM.EXAMPLE.APP", kLedgerNow + kLedgerDay, kLedgerNow),
              StoreOfferVerdict::offeredHere);
    EXPECT_EQ(ledger.verdictForMacApp("com.example.app", std::nullopt, kLedgerNow),
              StoreOfferVerdict::offeredHere);
    EXPECT_EQ(ledger.waitingUpdate("COM.example.APP")->bundleID, "com.example.App");
    EXPECT_EQ(ledger.waitingUpdate("com.example.Other"), std::nullopt);
    EXPECT_EQ(ledgerCheckedAt(std::nullopt, {Waiting{.bundleID = "com.example.App"}})
                  .verdictForMacApp("com.example.Other", kLedgerNow, kLedgerNow),
              std::nullopt);
}

TEST(AppStoreOfferLedgerTest, FirstOfTwoIdentifiersDifferingInCaseWinsAndListsSortByKey) {
    const AppStoreOfferLedger ledger(
        std::vector<Waiting>{Waiting{.bundleID = "com.zeta.App", .storeID = 3},
                             Waiting{.bundleID = "com.Example.app", .storeID = 1},
                             Waiting{.bundleID = "com.example.APP", .storeID = 2}},
        std::nullopt);
    ASSERT_EQ(ledger.waiting().size(), 2u);
    EXPECT_EQ(ledger.waitingUpdate("com.example.app")->storeID, 1);
    const auto listed = ledger.waitingUpdates();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].bundleID, "com.Example.app");
    EXPECT_EQ(listed[1].bundleID, "com.zeta.App");

    const AppStoreOfferLedger identifiersOnly(std::set<std::string>{"com.a.One", "com.A.one"},
                                              kLedgerNow);
    ASSERT_EQ(identifiersOnly.waitingUpdates().size(), 1u);
    EXPECT_EQ(identifiersOnly.waitingUpdates()[0],
              Waiting{.bundleID = identifiersOnly.waitingUpdates()[0].bundleID});
    EXPECT_EQ(identifiersOnly.checkedAt(), kLedgerNow);
}

TEST(AppStoreOfferLedgerTest, DetailRowsAreReadLeniently) {
    const auto rows = AppStoreOfferLedger::waitingUpdatesFromJSON(R"([
        {"bundle_id": " com.example.App ", "item_id": "42", "mac_size": "1024",
         "mac_runs_on_intel": 1, "mac_version": null, "ios_size": null},
        {"bundle_id": "com.example.Zero", "item_id": 0, "mac_runs_on_intel": true,
         "mac_version": "  3.1\n", "ios_version": "", "ios_size": 2048.0, "mac_size": -1},
        {"bundle_id": "com.example.Minus", "item_id": -5, "mac_runs_on_intel": 2,
         "mac_version": "1\n2", "mac_size": "1 024", "ios_size": "+7"},
        {"item_id": 9},
        {"bundle_id": "com.example.\nSplit"},
        {"bundle_id": 12},
        {"bundle_id": "com.example.Texts", "item_id": "+12", "mac_runs_on_intel": 0,
         "mac_size": {"bytes": 1}, "ios_size": "", "mac_version": 5}
    ])");
    ASSERT_TRUE(rows);
    const std::vector<Waiting> expected = {
        {.bundleID = "com.example.App",
         .storeID = 42,
         .macSizeBytes = 1024,
         .macRunsOnIntel = true},
        {.bundleID = "com.example.Zero",
         .macVersion = "3.1",
         .iOSSizeBytes = 2048,
         .macRunsOnIntel = true},
        {.bundleID = "com.example.Minus", .iOSSizeBytes = 7},
        {.bundleID = "com.example.Texts", .storeID = 12, .macRunsOnIntel = false},
    };
    EXPECT_EQ(*rows, expected);

    EXPECT_EQ(AppStoreOfferLedger::waitingUpdatesFromJSON(" \n\t"), std::vector<Waiting>{});
    EXPECT_EQ(AppStoreOfferLedger::waitingUpdatesFromJSON("[]"), std::vector<Waiting>{});
    for (const char* unreadable : {"Parse error", "{\"bundle_id\": \"a\"}",
                                   "[{\"bundle_id\": \"a\"}, 3]", "[{\"bundle_id\": \"a\"}"}) {
        EXPECT_EQ(AppStoreOfferLedger::waitingUpdatesFromJSON(unreadable), std::nullopt)
            << unreadable;
    }
}

TEST(AppStoreOfferLedgerTest, LenientByteCountNeverFails) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1024", 1024},
        {"0", 0},
        {"\"0\"", 0},
        {"\"+15\"", 15},
        {"\"9223372036854775807\"", INT64_MAX},
        {"\"9223372036854775808\"", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"\"-3\"", std::nullopt},
        {"-3", std::nullopt},
        {"\"\"", std::nullopt},
        {"\" 12\"", std::nullopt},
        {"\"12 MB\"", std::nullopt},
        {"12.5", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(nlohmann::json::parse(text).get<LenientByteCount>(),
                  LenientByteCount{.value = expected})
            << text;
    }
}

TEST(AppStoreOfferLedgerTest, PlainRowsAreTrimmedLines) {
    EXPECT_EQ(AppStoreOfferLedger::bundleIDsFromRows("com.a.one\n\n  com.b.two \t\r\n"),
              (std::set<std::string>{"com.a.one", "com.b.two"}));
    EXPECT_EQ(AppStoreOfferLedger::bundleIDsFromRows("com.a.one\xE2\x80\xA8"
                                                     "com.c.three\rcom.d"),
              (std::set<std::string>{"com.a.one", "com.c.three", "com.d"}));
    EXPECT_TRUE(AppStoreOfferLedger::bundleIDsFromRows(" \n\t\n").empty());
}

TEST(AppStoreOfferLedgerTest, LastCheckIsADateUnderItsKey) {
    using testing::PlistValue;
    const Date checked = kLedgerNow - 2 * kLedgerDay;
    const PlistValue withDate(PlistValue::Dict{{"LastUpdatesCheck", PlistValue(checked)},
                                               {"AutoUpdate", PlistValue(true)}});
    for (const auto format : {testing::PlistFormat::xml, testing::PlistFormat::binary}) {
        EXPECT_EQ(
            AppStoreOfferLedger::lastCheckFromPreferences(testing::encodePlist(withDate, format)),
            checked);
    }
    const PlistValue withText(
        PlistValue::Dict{{"LastUpdatesCheck", PlistValue("2026-12-01T00:00:00Z")}});
    const PlistValue inAnArray(PlistValue::Array{withDate});
    EXPECT_EQ(AppStoreOfferLedger::lastCheckFromPreferences(
                  testing::encodePlist(withText, testing::PlistFormat::xml)),
              std::nullopt);
    EXPECT_EQ(AppStoreOfferLedger::lastCheckFromPreferences(
                  testing::encodePlist(inAnArray, testing::PlistFormat::binary)),
              std::nullopt);
    EXPECT_EQ(AppStoreOfferLedger::lastCheckFromPreferences("not a property list"), std::nullopt);
    EXPECT_EQ(AppStoreOfferLedger::lastCheckFromPreferences(""), std::nullopt);
}

}  // namespace
}  // namespace quellmark
