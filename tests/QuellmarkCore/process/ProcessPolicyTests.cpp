#include "QuellmarkCore/process/BrokenPipeSignal.hpp"
#include "QuellmarkCore/process/SingleInstancePolicy.hpp"
#include "QuellmarkCore/process/TerminalChoice.hpp"

#include <gtest/gtest.h>
#include <signal.h>

namespace quellmark {
namespace {

using SingleInstancePolicy::Instance;
using SingleInstancePolicy::Verdict;
using namespace std::chrono_literals;

// Builds in these cases are plain integers, so a numeric comparison stands in for the version
// rules here; the policy only needs their three-way answer.
ComparisonResult compareIntegers(std::string_view a, std::string_view b) {
    return comparisonFromSign(std::stoll(std::string(a)) - std::stoll(std::string(b)));
}

TEST(SingleInstancePolicy, Verdicts) {
    const auto ten = std::chrono::system_clock::time_point(36000s);
    const auto tenFive = ten + 5min;
    struct Case {
        const char* name;
        Instance mine;
        Instance other;
        Verdict expected;
    };
    const Case cases[] = {
        {"other path, mine newer",
         {"/A/Q.app", "57", ten},
         {"/B/Q.app", "56", ten},
         Verdict::terminateOther},
        {"other path, mine older",
         {"/A/Q.app", "56", {}},
         {"/B/Q.app", "57", {}},
         Verdict::yieldToOther},
        {"other path, same build",
         {"/A/Q.app", "57", {}},
         {"/B/Q.app", "57", {}},
         Verdict::yieldToOther},
        {"other path, other build absent",
         {"/A/Q.app", "57", {}},
         {"/B/Q.app", {}, {}},
         Verdict::carryOn},
        {"other path, other build empty",
         {"/A/Q.app", "57", {}},
         {"/B/Q.app", "", {}},
         Verdict::carryOn},
        {"other path, my build absent",
         {"/A/Q.app", {}, {}},
         {"/B/Q.app", "57", {}},
         Verdict::carryOn},
        {"same path, other launched later",
         {"/A/Q.app", "1", ten},
         {"/A/Q.app", "1", tenFive},
         Verdict::carryOn},
        {"same path, other launched earlier",
         {"/A/Q.app", "1", tenFive},
         {"/A/Q.app", "1", ten},
         Verdict::terminateOther},
        {"same path, same instant",
         {"/A/Q.app", "1", ten},
         {"/A/Q.app", "1", ten},
         Verdict::terminateOther},
        {"same path, a date unknown",
         {"/A/Q.app", "1", {}},
         {"/A/Q.app", "1", tenFive},
         Verdict::terminateOther},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SingleInstancePolicy::verdict(c.mine, c.other, compareIntegers), c.expected)
            << c.name;
    }
}

TEST(TerminalChoice, PicksAKnownTerminalElseApples) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> handlers;
        std::string expected;
    };
    const Case cases[] = {
        {"no handlers", {}, "com.apple.Terminal"},
        {"Apple's in another case", {std::nullopt, "COM.APPLE.TERMINAL"}, "com.apple.Terminal"},
        {"first known one, its own case",
         {"COM.GOOGLECODE.ITERM2", "com.mitchellh.ghostty"},
         "COM.GOOGLECODE.ITERM2"},
        {"unknown terminal skipped",
         {"org.example.term", "net.kovidgoyal.kitty"},
         "net.kovidgoyal.kitty"},
        {"Apple's first does not hide a later known one",
         {"com.apple.Terminal", "com.github.wez.wezterm"},
         "com.github.wez.wezterm"},
        {"only unknown", {"org.example.term", std::nullopt}, "com.apple.Terminal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalChoice::bundleID(c.handlers), c.expected) << c.name;
    }
}

/// Restores SIGPIPE's handling when a test ends.
struct SigpipeRestorer {
    struct sigaction saved {};
    SigpipeRestorer() { ::sigaction(SIGPIPE, nullptr, &saved); }
    ~SigpipeRestorer() { ::sigaction(SIGPIPE, &saved, nullptr); }
};

TEST(BrokenPipeSignal, InstallsOverTheDefaultOnly) {
    SigpipeRestorer restore;
    ::signal(SIGPIPE, SIG_DFL);
    EXPECT_FALSE(BrokenPipeSignal::isInstalled());
    EXPECT_TRUE(BrokenPipeSignal::install());
    EXPECT_TRUE(BrokenPipeSignal::isInstalled());
    EXPECT_TRUE(BrokenPipeSignal::install());
    EXPECT_TRUE(BrokenPipeSignal::isInstalled());

    // A write to a pipe without a reader now fails instead of ending the program.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    errno = 0;
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);

    ::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(BrokenPipeSignal::install());
    EXPECT_FALSE(BrokenPipeSignal::isInstalled());
    struct sigaction now {};
    ::sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "an ignore setting is left alone";
}

}  // namespace
}  // namespace quellmark
