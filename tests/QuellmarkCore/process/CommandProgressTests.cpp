#include "QuellmarkCore/process/SystemCommandExecutor.hpp"

#include "tests/QuellmarkCore/process/FakeTools.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <variant>

namespace quellmark {
namespace {

using testing::secondsSince;
using testing::TempDir;
using testing::writeScript;
using SteadyClock = std::chrono::steady_clock;

enum class ProbeKind { none, constant, changing };

/// The outcome of a run: a status, or the executor's own ending.
using Outcome = std::variant<std::int32_t, CommandExecutionError>;

std::string describe(const Outcome& o) {
    if (const auto* status = std::get_if<std::int32_t>(&o)) {
        return "status " + std::to_string(*status);
    }
    const auto& e = std::get<CommandExecutionError>(o);
    return e.kind() == CommandExecutionErrorKind::timedOut
               ? "timedOut"
               : "stalled(after: " + std::to_string(e.after()) + ")";
}

struct ProgressCase {
    const char* name;
    const char* script;
    double timeout;
    std::optional<double> stall;
    ProbeKind probe;
    std::optional<double> firstOutput;
    std::optional<double> allowance;
    Outcome expected;
    double minSeconds;  // the run must not end before this
};

TEST(CommandProgress, StallFirstOutputAndAllowanceRules) {
    const ProgressCase cases[] = {
        {"steady output is never a stall",
         "i=0; while [ $i -lt 12 ]; do echo tick; sleep 0.1; i=$((i+1)); done", 30, 1.0,
         ProbeKind::constant, std::nullopt, std::nullopt, Outcome{0}, 1.0},
        {"silence with a still probe stalls after the limit", "exec sleep 30", 30, 0.4,
         ProbeKind::constant, std::nullopt, std::nullopt,
         Outcome{CommandExecutionError::stalled(0.4)}, 0.4},
        {"a moving probe keeps a silent run alive", "exec sleep 1.2", 30, 0.4, ProbeKind::changing,
         std::nullopt, std::nullopt, Outcome{0}, 1.1},
        {"a stall limit of 0 ends the first pass", "exec sleep 30", 30, 0.0, ProbeKind::none,
         std::nullopt, std::nullopt, Outcome{CommandExecutionError::stalled(0)}, 0},
        {"a moving probe pushes the time limit back", "exec sleep 1.2", 0.3, 0.4,
         ProbeKind::changing, std::nullopt, 30.0, Outcome{0}, 1.1},
        {"without an allowance the probe does not move the time limit", "exec sleep 1.2", 0.3, 0.4,
         ProbeKind::changing, std::nullopt, std::nullopt,
         Outcome{CommandExecutionError::timedOut()}, 0.3},
        {"the allowance caps how far the limit moves", "exec sleep 30", 0.3, 0.4,
         ProbeKind::changing, std::nullopt, 1.5, Outcome{CommandExecutionError::timedOut()}, 1.6},
        {"without a stall limit the probe is not used", "exec sleep 1.2", 0.3, std::nullopt,
         ProbeKind::changing, std::nullopt, 30.0, Outcome{CommandExecutionError::timedOut()}, 0.3},
        {"no first output ends the run, probe or not", "exec sleep 30", 30, 30.0,
         ProbeKind::changing, 0.4, std::nullopt, Outcome{CommandExecutionError::stalled(0.4)}, 0.4},
        {"output before the first-output limit lets it run on", "echo hi; exec sleep 1", 30,
         std::nullopt, ProbeKind::none, 0.4, std::nullopt, Outcome{0}, 0.9},
        {"stderr counts as output too", "echo hi >&2; exec sleep 1", 30, std::nullopt,
         ProbeKind::none, 0.4, std::nullopt, Outcome{0}, 0.9},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tool = writeScript(dir, "tool", c.script);
        auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
        std::optional<CommandProgressProbe> probe;
        if (c.probe == ProbeKind::constant) {
            probe = CommandProgressProbe([] { return std::uint64_t{7}; });
        } else if (c.probe == ProbeKind::changing) {
            probe = CommandProgressProbe([counter] { return counter->fetch_add(1) + 1; });
        }
        const CommandRequest request(tool, {}, {}, 8192, c.timeout, std::nullopt, c.stall, probe,
                                     c.firstOutput, c.allowance);
        const auto start = SteadyClock::now();
        std::optional<Outcome> outcome;
        try {
            outcome = SystemCommandExecutor::run(request).status;
        } catch (const CommandExecutionError& e) {
            outcome = e;
        }
        const double elapsed = secondsSince(start);
        EXPECT_EQ(describe(*outcome), describe(c.expected));
        EXPECT_GE(elapsed, c.minSeconds);
    }
}

TEST(CommandProgress, ProbeIsSampledOncePerIntervalAndOnlyWithAStallLimit) {
    TempDir dir;
    const auto tool = writeScript(dir, "tool", "exec sleep 1.2");
    struct Case {
        const char* name;
        std::optional<double> stall;
        int minSamples;
        int maxSamples;
    };
    // A 2 s stall limit samples every 0.5 s: once at the start, then about twice in 1.2 s.
    const Case cases[] = {{"stall limit 2 s", 2.0, 2, 5}, {"no stall limit", std::nullopt, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> samples = 0;
        const CommandProgressProbe probe([&] {
            ++samples;
            return std::uint64_t{1};
        });
        const CommandRequest request(tool, {}, {}, 8192, 30, std::nullopt, c.stall, probe);
        EXPECT_EQ(SystemCommandExecutor::run(request).status, 0);
        EXPECT_GE(samples.load(), c.minSamples);
        EXPECT_LE(samples.load(), c.maxSamples);
    }
}

TEST(CommandProgress, SpawnObserverGetsTheChildsProcessIDOnce) {
    TempDir dir;
    const auto tool = writeScript(dir, "tool", "echo $$");
    std::vector<pid_t> seen;
    const CommandRequest request(tool, {}, {}, 8192, 30,
                                 CommandSpawnObserver([&](pid_t pid) { seen.push_back(pid); }));
    const CommandResult result = SystemCommandExecutor::run(request);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(result.stdout, std::to_string(seen[0]) + "\n");
}

}  // namespace
}  // namespace quellmark
