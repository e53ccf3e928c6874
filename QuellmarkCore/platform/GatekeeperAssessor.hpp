#pragma once
// The questions asked of Gatekeeper, as the `spctl` tool answers them: would it let this code run
// (or this package install), and is it switched on.
//
// A tool that is missing, cannot run, runs past its limit or answers in a form we do not know
// gives `unknown` — never `accepted`.
//
// `spctl` runs as a `gatekeeper` child under the caller's `ChildProcessWatch` when one is given
// (its limits, stop and place in the verification turn; `timeoutSeconds` is then not used), else
// under a watch of its own: the standard limit (or `timeoutSeconds`), the caller's stop,
// background precedence. A stop ends the tool's whole process group.
//
// Thread contract: implementations are stateless or immutable; call from any worker thread, calls
// may overlap. Each call blocks its thread while the tool runs. A stop requested on the token
// ends the run and throws `CancelledError`.

#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quellmark {

class ChildProcessWatch;

/// What the assessment is for ("--type").
enum class AssessmentType { execute, install };

/// "execute" / "install", as the tool takes it.
std::string_view assessmentTypeName(AssessmentType type);

enum class GatekeeperVerdict { accepted, rejected, unknown };

struct GatekeeperAssessment {
    GatekeeperVerdict verdict = GatekeeperVerdict::unknown;
    std::optional<UnknownReason> whyUnknown = UnknownReason::unreadableOutput;
    /// "source=" ("Notarized Developer ID", "Unnotarized Developer ID", "no usable signature").
    std::optional<std::string> source;
    /// "origin=" (the signing certificate's name), when the tool named one.
    std::optional<std::string> origin;
    std::optional<CommandResult> run;

    /// Standard error, a line feed, then standard output: the text the tool's verdict is in.
    /// Empty when the tool did not run to its end.
    std::string output() const;
};

/// `spctl --status --verbose`: each field is absent when the tool did not say.
struct GatekeeperSetting {
    std::optional<bool> assessmentsEnabled;  // "assessments enabled" / "assessments disabled"
    std::optional<bool> developerIDEnabled;  // "developer id enabled" / "developer id disabled"
    /// Set when nothing usable was said (then both fields are absent).
    std::optional<UnknownReason> whyUnknown = UnknownReason::unreadableOutput;
    std::optional<CommandResult> run;
};

class GatekeeperAssessor {
  public:
    virtual ~GatekeeperAssessor() = default;

    virtual GatekeeperAssessment assess(const std::filesystem::path& item, AssessmentType type,
                                        std::optional<double> timeoutSeconds = std::nullopt,
                                        std::stop_token stop = {},
                                        ChildProcessWatch* watch = nullptr) const = 0;

    virtual GatekeeperSetting setting(std::stop_token stop = {},
                                      ChildProcessWatch* watch = nullptr) const = 0;
};

}  // namespace quellmark
