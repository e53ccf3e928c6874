#include "QuellmarkCore/support/Date.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

Date unix(std::int64_t secs) {
    return Date{seconds{secs}};
}

constexpr std::int64_t kMay1 = 1714564800;  // 2024-05-01T12:00:00Z

struct ParseCase {
    std::string text;
    std::optional<Date> expected;
};

TEST(Dates, ParsesIso8601) {
    const std::vector<ParseCase> cases = {
        {"2024-05-01T12:00:00Z", unix(kMay1)},
        {"2024-05-01t12:00:00z", unix(kMay1)},
        {"2024-05-01 12:00:00Z", unix(kMay1)},
        {"2024-05-01T12:00:00.250Z", unix(kMay1) + milliseconds{250}},
        {"2024-05-01T12:00:00,5Z", unix(kMay1) + milliseconds{500}},
        {"2024-05-01T12:00:00.1234567891Z", unix(kMay1) + std::chrono::nanoseconds{123456789}},
        {"2024-05-01T14:00:00+02:00", unix(kMay1)},
        {"2024-05-01T14:00:00+0200", unix(kMay1)},
        {"2024-05-01T14:00:00+02", unix(kMay1)},
        {"2024-05-01T06:30:00-05:30", unix(kMay1)},
        {"2024-05-01T00:30:00-11:30", unix(kMay1)},
        {"2024-02-29T00:00:00Z", unix(1709164800)},
        {"2000-02-29T23:59:59Z", unix(951868799)},
        // Not dates, or not whole ones.
        {"", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T12:00:00", std::nullopt},  // no zone: not guessed
        {"2024-05-01T12:00Z", std::nullopt},
        {"2024-13-01T12:00:00Z", std::nullopt},
        {"2023-02-29T12:00:00Z", std::nullopt},
        {"2024-04-31T12:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T12:60:00Z", std::nullopt},
        {"2024-05-01T12:00:00.Z", std::nullopt},
        {"2024-05-01T12:00:00+25:00", std::nullopt},
        {"2024-05-01T12:00:00Zjunk", std::nullopt},
        {" 2024-05-01T12:00:00Z", std::nullopt},
        {"24-05-01T12:00:00Z", std::nullopt},
        {"2024-5-1T12:00:00Z", std::nullopt},
        {"9999-05-01T12:00:00Z", std::nullopt},  // beyond what a Date holds
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dates::parseIso8601(c.text), c.expected) << "input: \"" << c.text << "\"";
    }
}

TEST(Dates, ParsesRfc822) {
    const std::vector<ParseCase> cases = {
        {"Wed, 01 May 2024 12:00:00 GMT", unix(kMay1)},
        {"Wed, 01 May 2024 12:00:00 +0000", unix(kMay1)},
        {"Wed, 1 May 2024 12:00:00 UTC", unix(kMay1)},
        {"01 May 2024 12:00:00 UT", unix(kMay1)},
        {"wednesday, 01 may 2024 12:00:00 gmt", unix(kMay1)},
        {"Wed,  01   May 2024 12:00 GMT", unix(kMay1)},
        {"Wed, 01 May 24 12:00:00 GMT", unix(kMay1)},
        {"Fri, 31 Dec 99 00:00:00 GMT", unix(946598400)},
        {"Wed, 01 May 2024 08:00:00 EDT", unix(kMay1)},
        {"Wed, 01 May 2024 07:00:00 EST", unix(kMay1)},
        {"Wed, 01 May 2024 05:00:00 PDT", unix(kMay1)},
        {"Wed, 01 May 2024 14:00:00 +0200", unix(kMay1)},
        {"Wed, 01 May 2024 14:00:00 +02:00", unix(kMay1)},
        {"Wed, 01 May 2024 02:00:00 -1000", unix(kMay1)},
        {"Mon, 01 May 2024 12:00:00 GMT", unix(kMay1)},  // wrong weekday, as feeds have
        {"Wed, 01 September 2024 12:00:00 GMT", unix(kMay1 + 123 * 86400)},
        {"", std::nullopt},
        {"Wed, 01 May 2024 12:00:00", std::nullopt},  // no zone
        {"Wed, 01 May 2024 12:00:00 XYZ", std::nullopt},
        {"Wed, 32 May 2024 12:00:00 GMT", std::nullopt},
        {"Wed, 01 Foo 2024 12:00:00 GMT", std::nullopt},
        {"Wed, 01 May 202 12:00:00 GMT", std::nullopt},
        {"Wed, 01 May 2024 12-00-00 GMT", std::nullopt},
        {"Wed, 01 May 2024 12:00:00 GMT extra", std::nullopt},
        {"2024-05-01T12:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dates::parseRfc822(c.text), c.expected) << "input: \"" << c.text << "\"";
    }
}

TEST(Dates, FormatsInUtcAndRoundTrips) {
    EXPECT_EQ(dates::formatIso8601(unix(kMay1) + milliseconds{999}), "2024-05-01T12:00:00Z");
    EXPECT_EQ(dates::formatRfc1123(unix(kMay1)), "Wed, 01 May 2024 12:00:00 GMT");
    EXPECT_EQ(dates::formatIso8601(unix(0)), "1970-01-01T00:00:00Z");
    // Before 1970 the second is floored, not truncated towards 1970.
    EXPECT_EQ(dates::formatIso8601(unix(-1) + milliseconds{500}), "1969-12-31T23:59:59Z");
    for (std::int64_t t : {std::int64_t{0}, kMay1, std::int64_t{951868799},
                           std::int64_t{-86400 * 365}, std::int64_t{2493169445}}) {
        EXPECT_EQ(dates::parseIso8601(dates::formatIso8601(unix(t))), unix(t)) << t;
        EXPECT_EQ(dates::parseRfc822(dates::formatRfc1123(unix(t))), unix(t)) << t;
    }
}

TEST(Dates, ReferenceDateSeconds) {
    EXPECT_EQ(dates::secondsSinceReferenceDate(unix(978307200)), 0.0);
    EXPECT_EQ(dates::secondsSinceReferenceDate(unix(kMay1)), 736257600.0);
    EXPECT_EQ(dates::fromSecondsSinceReferenceDate(736257600.25), unix(kMay1) + milliseconds{250});
    EXPECT_EQ(dates::fromSecondsSinceReferenceDate(-0.5), unix(978307200) - milliseconds{500});
    // Far beyond what a nanosecond clock holds: clamped, not overflowed.
    EXPECT_EQ(dates::fromSecondsSinceReferenceDate(1e300), Date::max());
    EXPECT_EQ(dates::fromSecondsSinceReferenceDate(-1e300), Date::min());
    EXPECT_EQ(dates::fromSecondsSinceReferenceDate(std::numeric_limits<double>::infinity()),
              Date::max());
    EXPECT_EQ(dates::fromSecondsSinceReferenceDate(std::numeric_limits<double>::quiet_NaN()),
              unix(978307200));
    EXPECT_FALSE(dates::isRepresentableSecondsSinceReferenceDate(1e12));
    EXPECT_TRUE(dates::isRepresentableSecondsSinceReferenceDate(-3e9));
}

TEST(Dates, ReferenceDateSecondsStoreAsTheyWereRead) {
    // Stored dates carry fractions; what was read must be written back unchanged.
    for (const double stored : {786000000.25, 736257600.1, -0.75, 1e9 + 0.123456789, -3e9 + 0.3}) {
        EXPECT_EQ(dates::secondsSinceReferenceDate(dates::fromSecondsSinceReferenceDate(stored)),
                  stored)
            << stored;
    }
}

}  // namespace
}  // namespace quellmark
