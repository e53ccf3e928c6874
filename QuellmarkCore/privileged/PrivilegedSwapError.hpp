#pragma once
// The errors of a privileged swap, and the record of one batch entry that was refused. Each error
// carries its message (root's or the prompt's own text); the failure wording turns them into
// sentences, so `what()` is that message, for the log.
//
// Thread contract: plain values; any thread.

#include <exception>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {

enum class PrivilegedSwapErrorKind {
    invalidVersionBaseline,  // the installed copy's version could not serve as the baseline
    notAuthorized,           // the administrator password was not accepted
    scriptFailed,            // the root script failed
    backupFailed,            // the installed copy could not be backed up
    cancelled,               // the administrator prompt was dismissed
    unsignedPayload,         // the payload is not signed by a developer the system can verify
};

class PrivilegedSwapError : public KindedError<PrivilegedSwapErrorKind> {
  public:
    static PrivilegedSwapError invalidVersionBaseline(std::string message);
    static PrivilegedSwapError notAuthorized(std::string message);
    static PrivilegedSwapError scriptFailed(std::string message);
    static PrivilegedSwapError backupFailed(std::string message);
    static PrivilegedSwapError cancelled();
    static PrivilegedSwapError unsignedPayload();

    /// The message of the first four cases as given; empty for the other two.
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const PrivilegedSwapError& a, const PrivilegedSwapError& b) {
        return a.kind() == b.kind() && a.message_ == b.message_;
    }

  private:
    PrivilegedSwapError(PrivilegedSwapErrorKind kind, std::string message);
    std::string message_;
};

/// The stable case name ("scriptFailed").
std::string_view privilegedSwapErrorKindName(PrivilegedSwapErrorKind kind) noexcept;

/// One refused batch entry: its bundle identifier and the error that refused it (thrown as it
/// came, so it keeps its own type). `what()` is that error's `what()`.
class PrivilegedSwapEntryRefusal : public QuellmarkError {
  public:
    PrivilegedSwapEntryRefusal(std::string bundleID, std::exception_ptr error);

    const std::string& bundleID() const noexcept { return bundleID_; }
    const std::exception_ptr& error() const noexcept { return error_; }

  private:
    std::string bundleID_;
    std::exception_ptr error_;
};

}  // namespace quellmark
