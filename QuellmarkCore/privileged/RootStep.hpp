#pragma once
// The named steps of a root swap or package install, the time each may take for a payload of a
// given size, the sentence shown when one was cut, how long the application waits for a whole
// batch, and the step line a root script prints before each long step.
//
// Thread contract: pure functions and plain values; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct PrivilegedSwapWire;

enum class RootStep {
    copyArchive,
    verifyArchive,
    openArchive,
    verifyPayload,
    verifyIdentity,
    stagePayload,
    verifyStage,
    versionAndJournal,
    checkPackage,
};

namespace root_step {

/// Every step; the first eight are a swap's, in the order they run.
inline constexpr std::array<RootStep, 9> allCases = {
    RootStep::copyArchive,   RootStep::verifyArchive,     RootStep::openArchive,
    RootStep::verifyPayload, RootStep::verifyIdentity,    RootStep::stagePayload,
    RootStep::verifyStage,   RootStep::versionAndJournal, RootStep::checkPackage,
};

std::string_view rawValue(RootStep step) noexcept;
/// Exactly the nine raw values.
std::optional<RootStep> fromRawValue(std::string_view raw) noexcept;

/// Base seconds plus the step's seconds per 10^9 bytes; a negative count counts as 0.
double seconds(RootStep step, std::int64_t bytes) noexcept;
/// "<what> took longer than <minutes>, so Quellmark stopped the update".
std::string sentence(RootStep step, double limit);
/// The next step offered with a cut step's failure.
std::string nextAction();
/// Whole seconds the application waits for the reply to a batch of these requests: the step
/// budgets of every entry plus 600, at least 3,600.
std::int64_t replyWaitSeconds(const std::vector<PrivilegedSwapWire>& requests);

}  // namespace root_step

/// A step the step timer cut: the step and the limit, in seconds, it outlived.
struct RootStepCut {
    RootStep step = RootStep::copyArchive;
    double limit = 0;

    friend bool operator==(const RootStepCut&, const RootStepCut&) = default;
};

/// "QUELLMARK_STEP <bundle id> <step> <work folder name>": the bundle id may hold spaces, the
/// step and the work name hold none. The step is kept as printed, known or not.
struct RootStepLine {
    std::string bundleID;
    std::string step;
    std::string workName;

    static constexpr std::string_view token = "QUELLMARK_STEP";

    /// One line without its line feed; nothing for anything but a well-formed step line. A work
    /// name with "/" or that is "." or ".." is refused, so a line never points outside the work
    /// root.
    static std::optional<RootStepLine> parse(std::string_view line);

    friend bool operator==(const RootStepLine&, const RootStepLine&) = default;
};

}  // namespace quellmark
