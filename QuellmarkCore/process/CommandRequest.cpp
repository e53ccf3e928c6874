#include "QuellmarkCore/process/CommandRequest.hpp"

#include <cmath>

namespace quellmark {

namespace {

double clampedSeconds(double seconds) {
    return (std::isnan(seconds) || seconds < 0) ? 0 : seconds;
}

std::optional<double> clampedSeconds(std::optional<double> seconds) {
    if (!seconds) {
        return std::nullopt;
    }
    return clampedSeconds(*seconds);
}

}  // namespace

CommandRequest::CommandRequest(std::filesystem::path executable, std::vector<std::string> arguments,
                               std::map<std::string, std::string> environment,
                               std::int64_t outputLimit, double timeoutSeconds,
                               std::optional<CommandSpawnObserver> spawnObserver,
                               std::optional<double> stallTimeoutSeconds,
                               std::optional<CommandProgressProbe> progressProbe,
                               std::optional<double> firstOutputDeadlineSeconds,
                               std::optional<double> progressAllowanceSeconds)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      outputLimit_(outputLimit < 0 ? 0 : outputLimit),
      timeoutSeconds_(clampedSeconds(timeoutSeconds)),
      spawnObserver_(std::move(spawnObserver)),
      stallTimeoutSeconds_(clampedSeconds(stallTimeoutSeconds)),
      progressProbe_(std::move(progressProbe)),
      firstOutputDeadlineSeconds_(clampedSeconds(firstOutputDeadlineSeconds)),
      progressAllowanceSeconds_(clampedSeconds(progressAllowanceSeconds)) {}

}  // namespace quellmark
