#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "QuellmarkCore/look/Format.hpp"

namespace quellmark {
namespace {

const Date formatNow = *dates::parseIso8601("2026-12-17T12:00:00Z");

TEST(FormatTests, RelativeTimesAreJustNowUnderAMinuteAndWordedAfter) {
    using namespace std::chrono_literals;
    struct Case {
        std::chrono::seconds ago;
        const char* text;
    };
    const Case cases[] = {
        {0s, "just now"},
        {59s, "just now"},
        {-3600s, "just now"},  // the future
        {60s, "1 minute ago"},
        {119s, "1 minute ago"},
        {45min, "45 minutes ago"},
        {3h, "3 hours ago"},
        {24h, "1 day ago"},
        {24h * 13, "1 week ago"},
        {24h * 45, "1 month ago"},
        {24h * 800, "2 years ago"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format::relative(formatNow - c.ago, formatNow, "en_US"), c.text) << c.ago.count();
    }
    EXPECT_EQ(Format::relative(formatNow - 2h, formatNow, "de_DE"), "vor 2 Stunden");
}

TEST(FormatTests, MinutesAndDaysInTheLocale) {
    EXPECT_EQ(Format::minutes(1, "en_US"), "about a minute");
    EXPECT_EQ(Format::minutes(0, "en_US"), "about 0 minutes");
    EXPECT_EQ(Format::minutes(2, "en_US"), "about 2 minutes");
    EXPECT_EQ(Format::minutes(1500, "en_US"), "about 1,500 minutes");
    const std::string day = Format::day(formatNow, "en_US");
    EXPECT_NE(day.find("2026"), std::string::npos) << day;
    EXPECT_NE(day.find("Dec"), std::string::npos) << day;
    EXPECT_EQ(day.find(':'), std::string::npos) << day;  // no time
}

TEST(FormatTests, ByteCountsUseDecimalMegabytesBelowAGigabyte) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {-5, "0 MB"},
        {0, "0 MB"},
        {1, "0.1 MB"},
        {149'999, "0.1 MB"},
        {150'000, "0.2 MB"},
        {1'000'000, "1 MB"},
        {1'540'000, "1.5 MB"},
        {12'000'000, "12 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1 GB"},
        {1'000'000'000, "1 GB"},
        {1'250'000'000, "1.3 GB"},
        {12'000'000'000, "12 GB"},
        {INT64_MAX, "9223372036.9 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format::bytes(c.bytes), c.text) << c.bytes;
    }
}

TEST(FormatTests, ThreadsFormatWithFormattersOfTheirOwn) {
    std::string there;
    std::thread other([&] { there = Format::relative(formatNow - std::chrono::hours(2), formatNow, "en_US"); });
    const std::string here = Format::relative(formatNow - std::chrono::hours(2), formatNow, "en_US");
    other.join();
    EXPECT_EQ(there, here);
    EXPECT_EQ(here, "2 hours ago");
}

}  // namespace
}  // namespace quellmark
