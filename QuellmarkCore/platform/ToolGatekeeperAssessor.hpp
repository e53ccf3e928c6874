#pragma once
// `GatekeeperAssessor` answered by `spctl` from the tool table.
//
// Reading is strict; both streams are read, standard error first. An assessment
// ("--assess" "--type" <type> "--verbose=2" <path>) is `accepted` only for status 0 with exactly
// one line "<path>: accepted", and `rejected` only for status 3 with exactly one line
// "<path>: rejected" (optionally followed by " (<reason>)"); every other line must read
// "key=value" ("source=", "origin=", "override=", …). Anything else is `unknown`.
// The setting ("--status" "--verbose") reads the lines "assessments enabled|disabled" and
// "developer id enabled|disabled" (a later line wins) from a run that ended with status 0 or 1;
// any other line, or no line, is unknown.
//
// Thread contract: immutable; see `GatekeeperAssessor`.

#include "QuellmarkCore/platform/GatekeeperAssessor.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"

#include <string>
#include <vector>

namespace quellmark {

class ToolGatekeeperAssessor final : public GatekeeperAssessor {
  public:
    explicit ToolGatekeeperAssessor(MacTools tools = MacTools::live());

    GatekeeperAssessment assess(const std::filesystem::path& item, AssessmentType type,
                                std::optional<double> timeoutSeconds = std::nullopt,
                                std::stop_token stop = {},
                                ChildProcessWatch* watch = nullptr) const override;
    GatekeeperSetting setting(std::stop_token stop = {},
                              ChildProcessWatch* watch = nullptr) const override;

    static std::vector<std::string> assessArguments(const std::filesystem::path& item,
                                                    AssessmentType type);
    /// The rules above, for a run made elsewhere with `assessArguments(item, type)`.
    static GatekeeperAssessment readAssessment(const std::filesystem::path& item,
                                               const CommandResult& result);
    static GatekeeperSetting readSetting(const CommandResult& result);

  private:
    MacTools tools_;
};

}  // namespace quellmark
