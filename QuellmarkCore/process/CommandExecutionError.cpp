#include "QuellmarkCore/process/CommandExecutionError.hpp"

#include "QuellmarkCore/support/Localized.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quellmark {

CommandExecutionError::CommandExecutionError(CommandExecutionErrorKind kind, double after,
                                             std::string sentence)
    : KindedError(kind, std::move(sentence)), after_(after) {}

CommandExecutionError CommandExecutionError::stalled(double afterSeconds) {
    return CommandExecutionError(
        CommandExecutionErrorKind::stalled, afterSeconds,
        fmt::format(fmt::runtime(tr("The command made no progress for {}, so Quellmark ended it.")),
                    minutes(afterSeconds)));
}

CommandExecutionError CommandExecutionError::timedOut() {
    return CommandExecutionError(CommandExecutionErrorKind::timedOut, 0,
                                 tr("The command ran for too long, so Quellmark ended it."));
}

std::string CommandExecutionError::minutes(double seconds) {
    const double whole = std::floor(seconds / 60);
    // Compared and printed as a double: an infinite limit must not reach an integer conversion.
    if (whole > 1) {
        return fmt::format(fmt::runtime(tr("{} minutes")), fmt::format("{:.0f}", whole));
    }
    return tr("1 minute");
}

}  // namespace quellmark
