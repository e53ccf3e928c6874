#pragma once
// The two ways the command executor itself ends a run: no progress for too long, or the time
// limit. Any other ending (a non-zero exit, a signal from elsewhere) is a result, not an error.

#include "QuellmarkCore/support/Error.hpp"

#include <string>

namespace quellmark {

enum class CommandExecutionErrorKind { stalled, timedOut };

class CommandExecutionError : public KindedError<CommandExecutionErrorKind> {
  public:
    /// Ended after no progress for `afterSeconds` (the limit, not the time that passed).
    static CommandExecutionError stalled(double afterSeconds);
    static CommandExecutionError timedOut();

    /// The exceeded limit in seconds for `stalled`; 0 for `timedOut`.
    double after() const noexcept { return after_; }

    /// A duration as whole minutes: "5 minutes", and "1 minute" for anything under two minutes.
    /// Other areas word their own stall sentences with it.
    static std::string minutes(double seconds);

    friend bool operator==(const CommandExecutionError& a, const CommandExecutionError& b) {
        return a.kind() == b.kind() && a.after_ == b.after_;
    }

  private:
    CommandExecutionError(CommandExecutionErrorKind kind, double after, std::string sentence);
    double after_;
};

}  // namespace quellmark
