#include <gtest/gtest.h>

#include "QuellmarkCore/downloads/TransferProgress.hpp"

#include <cmath>
#include <limits>

namespace quellmark {
namespace {

TransferProgress runningProgress(std::int64_t received, std::optional<std::int64_t> total,
                                 double rate, double measuredFor) {
    return TransferProgress{received, total, rate, measuredFor, 0, false};
}

TEST(TransferProgressTests, RateAndMegabyteTexts) {
    struct RateCase {
        double bytesPerSecond;
        std::optional<std::string> text;
    };
    const RateCase rates[] = {
        {999, std::nullopt},         {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {1000, "1 KB/s"},            {999'999, "999 KB/s"},
        {1'000'000, "1.0 MB/s"},     {2'550'000, "2.5 MB/s"},
        {9'999'999, "9.9 MB/s"},     {10'000'000, "10 MB/s"},
        {1e30, "900000000000000000 MB/s"},
    };
    for (const auto& c : rates) {
        EXPECT_EQ(TransferProgress::rate(c.bytesPerSecond), c.text) << c.bytesPerSecond;
    }
    struct CountCase {
        std::int64_t bytes;
        const char* text;
    };
    const CountCase counts[] = {{-5, "0.0"},           {99'999, "0.0"},   {1'500'000, "1.5"},
                                {9'999'999, "9.9"},    {10'000'000, "10"}, {123'456'789, "123"}};
    for (const auto& c : counts) {
        EXPECT_EQ(TransferProgress::megabyteCount(c.bytes), c.text) << c.bytes;
    }
    EXPECT_EQ(TransferProgress::megabytes(20'000'000), "20 MB");
}

TEST(TransferProgressTests, TimeLeftFromSeconds) {
    struct Case {
        std::int64_t seconds;
        std::optional<TimeLeft> left;
    };
    const Case cases[] = {
        {0, std::nullopt},
        {-3, std::nullopt},
        {1, TimeLeft::underAMinute()},
        {59, TimeLeft::underAMinute()},
        {60, TimeLeft::minutes(1)},
        {61, TimeLeft::minutes(2)},
        {3600, TimeLeft::minutes(60)},
        {3601, TimeLeft::hours(1)},
        {5400, TimeLeft::hours(2)},
        {88'199, TimeLeft::hours(24)},
        {88'200, TimeLeft::overADay()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeLeft::fromSeconds(c.seconds), c.left) << c.seconds;
    }
}

TEST(TransferProgressTests, LinesFromFullestToShortest) {
    using Lines = std::vector<std::string>;
    struct Case {
        TransferProgress progress;
        Lines lines;
    };
    const Case cases[] = {
        {runningProgress(1'500'000, 20'000'000, 850'000, 4),
         {"Downloading 1.5 of 20 MB at 850 KB/s, under a minute left",
          "Downloading 1.5 of 20 MB at 850 KB/s", "Downloading 1.5 of 20 MB"}},
        {runningProgress(1'500'000, 200'000'000, 850'000, 4),
         {"Downloading 1.5 of 200 MB at 850 KB/s, about 4 min left",
          "Downloading 1.5 of 200 MB at 850 KB/s", "Downloading 1.5 of 200 MB"}},
        {runningProgress(1'500'000, 200'000'000, 850'000, 2.9),
         {"Downloading 1.5 of 200 MB at 850 KB/s", "Downloading 1.5 of 200 MB"}},
        {runningProgress(1'500'000, 20'000'000, 999, 4), {"Downloading 1.5 of 20 MB"}},
        {runningProgress(0, 20'000'000, 850'000, 4), {"Downloading"}},
        {runningProgress(0, 20'000'000, 850'000, 4).held(true), {"Download paused"}},
        {runningProgress(30'000'000, 20'000'000, 850'000, 4),
         {"Downloading, 30 MB at 850 KB/s", "Downloading, 30 MB"}},
        {runningProgress(30'000'000, std::nullopt, 0, 4), {"Downloading, 30 MB"}},
        {runningProgress(1'500'000, 20'000'000, 850'000, 4).held(true),
         {"Paused at 1.5 of 20 MB"}},
        {runningProgress(1'500'000, std::nullopt, 850'000, 4).held(true), {"Paused at 1.5 MB"}},
        // About 5,000,000 s left is over a day; 3,601 s left is an hour.
        {runningProgress(1'000'000, 5'000'001'000'000, 1'000'000, 4),
         {"Downloading 1.0 of 5000001 MB at 1.0 MB/s, more than a day left",
          "Downloading 1.0 of 5000001 MB at 1.0 MB/s", "Downloading 1.0 of 5000001 MB"}},
        {runningProgress(1'000'000, 3'601'000'000 + 1'000'000, 1'000'000, 4),
         {"Downloading 1.0 of 3602 MB at 1.0 MB/s, about 1 hr left",
          "Downloading 1.0 of 3602 MB at 1.0 MB/s", "Downloading 1.0 of 3602 MB"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.progress.lines(), c.lines) << c.progress.received;
        EXPECT_EQ(c.progress.line(), c.lines.front());
    }
}

TEST(TransferProgressTests, SecondsLeftFractionAndSuperseding) {
    EXPECT_EQ(runningProgress(1'500'000, 20'000'000, 850'000, 4).secondsRemaining(), 22);
    EXPECT_EQ(runningProgress(1'500'000, 200'000'000, 850'000, 4).secondsRemaining(), 234);
    EXPECT_EQ(runningProgress(1'500'000, 200'000'000, 850'000, 2.9).secondsRemaining(),
              std::nullopt);
    EXPECT_EQ(runningProgress(1'500'000, 200'000'000, 850'000, 4).held(true).secondsRemaining(),
              std::nullopt);
    EXPECT_EQ(runningProgress(20'000'000, 20'000'000, 850'000, 4).secondsRemaining(), std::nullopt);
    EXPECT_EQ(runningProgress(1'500'000, std::nullopt, 850'000, 4).secondsRemaining(), std::nullopt);

    EXPECT_EQ(runningProgress(25, 0, 0, 0).fraction(), std::nullopt);
    EXPECT_EQ(runningProgress(150, 100, 0, 0).fraction(), 1.0);
    EXPECT_EQ(runningProgress(-5, 100, 0, 0).fraction(), 0.0);
    EXPECT_EQ(runningProgress(25, 100, 0, 0).fraction(), 0.25);

    TransferProgress restarted = runningProgress(10, 100, 0, 0);
    restarted.startedOver = 1;
    const TransferProgress before = runningProgress(1'000'000, 100, 0, 0);
    EXPECT_TRUE(restarted.supersedes(before));
    EXPECT_FALSE(before.supersedes(restarted));
    EXPECT_TRUE(before.supersedes(before));
    EXPECT_FALSE(runningProgress(9, 100, 0, 0).supersedes(runningProgress(10, 100, 0, 0)));
}

}  // namespace
}  // namespace quellmark
