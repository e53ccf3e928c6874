#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/process/CommandRequest.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"
#include "QuellmarkCore/process/OutputTail.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace quellmark {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(CommandExecutionError, MinutesWording) {
    const std::pair<double, const char*> cases[] = {
        {0, "1 minute"},    {59, "1 minute"},   {119.9, "1 minute"},
        {120, "2 minutes"}, {300, "5 minutes"}, {359, "5 minutes"},
        {-30, "1 minute"},  {kNaN, "1 minute"}, {14400, "240 minutes"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(CommandExecutionError::minutes(seconds), text) << seconds;
    }
}

TEST(CommandExecutionError, SentencesAndEquality) {
    EXPECT_STREQ(CommandExecutionError::stalled(300).what(),
                 "The command made no progress for 5 minutes, so Quellmark ended it.");
    EXPECT_STREQ(CommandExecutionError::stalled(60).what(),
                 "The command made no progress for 1 minute, so Quellmark ended it.");
    EXPECT_STREQ(CommandExecutionError::timedOut().what(),
                 "The command ran for too long, so Quellmark ended it.");
    EXPECT_EQ(CommandExecutionError::stalled(60), CommandExecutionError::stalled(60));
    EXPECT_FALSE(CommandExecutionError::stalled(60) == CommandExecutionError::stalled(61));
    EXPECT_FALSE(CommandExecutionError::stalled(0) == CommandExecutionError::timedOut());
}

TEST(CommandRequest, ClampsWhenMade) {
    const CommandRequest r("/bin/true", {}, {}, -5, kNaN, std::nullopt, -1.0, std::nullopt, kNaN,
                           std::nullopt);
    EXPECT_EQ(r.outputLimit(), 0);
    EXPECT_EQ(r.timeoutSeconds(), 0);
    EXPECT_EQ(r.stallTimeoutSeconds(), 0.0);
    EXPECT_EQ(r.firstOutputDeadlineSeconds(), 0.0);
    EXPECT_FALSE(r.progressAllowanceSeconds().has_value());

    const CommandRequest open("/bin/true", {}, {}, 64, kInf, std::nullopt, 2.5);
    EXPECT_EQ(open.timeoutSeconds(), kInf);
    EXPECT_EQ(open.stallTimeoutSeconds(), 2.5);
    EXPECT_EQ(CommandRequest("/bin/true", {}, {}, 1, -3).timeoutSeconds(), 0);
}

TEST(CommandRequest, CallbacksCompareByIdentity) {
    const auto sample = [] { return std::uint64_t{1}; };
    const CommandProgressProbe probe(sample);
    const CommandProgressProbe copy = probe;
    const CommandProgressProbe twin(sample);
    EXPECT_EQ(probe, copy);
    EXPECT_FALSE(probe == twin);

    auto make = [](std::optional<CommandProgressProbe> p) {
        return CommandRequest("/bin/true", {"a"}, {{"K", "V"}}, 8192, 30, std::nullopt, 1.0, p);
    };
    EXPECT_EQ(make(probe), make(copy));
    EXPECT_FALSE(make(probe) == make(twin));
    EXPECT_FALSE(make(probe) == make(std::nullopt));
}

TEST(CommandResult, KeepsTheLastCharacters) {
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    struct Case {
        std::string text;
        std::int64_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 10, "hello"},
        {"hello", 5, "hello"},
        {"h\xC3\xA9llo", 3, "llo"},
        {"a" + family + "b", 2, family + "b"},  // one grapheme, many bytes
        {"a" + family + "b", 3, "a" + family + "b"},
        {"hello", 0, ""},
        {"hello", -1, ""},
    };
    for (const auto& c : cases) {
        const CommandResult r(4, c.text, c.text, c.limit);
        EXPECT_EQ(r.stdout, c.expected) << c.text << " / " << c.limit;
        EXPECT_EQ(r.stderr, c.expected);
        EXPECT_EQ(r.status, 4);
    }
}

TEST(OutputTail, AlwaysHoldsTheNewestBytes) {
    std::mt19937 random(12345);
    for (std::int64_t limit : {0, 1, 7, 64}) {
        OutputTail tail(limit);
        std::string all;
        for (int step = 0; step < 200; ++step) {
            const std::size_t n = random() % 150;
            std::string chunk;
            for (std::size_t i = 0; i < n; ++i)
                chunk.push_back(static_cast<char>('a' + random() % 26));
            tail.append(chunk);
            all += chunk;
            const std::size_t keep = std::min<std::size_t>(all.size(), limit);
            ASSERT_EQ(tail.bytes(), all.substr(all.size() - keep))
                << "limit " << limit << " step " << step;
        }
    }
}

}  // namespace
}  // namespace quellmark
