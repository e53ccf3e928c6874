#pragma once
// The one place where an error from downloading, unpacking, verifying or installing an update
// becomes words for the person: a friendly line (what went wrong), an optional detail (the
// technical fact behind it) and an optional next step (what they can do). The engine shows the
// three in an application's failed state and in its run diagnostic.
//
// The error is read by kind, first match: a refused privileged batch entry (its inner error is
// read instead), a failed download signature (as `DownloadError` signatureInvalid), a transport
// error (`URLError`, by kind), `DownloadError`, `ExtractError` (a failed tool by the class of its
// text), `PrivilegedSwapError`, `InstallInterruption`; anything else gets a general line. Every
// sentence goes through `tr` when it is produced.
//
// Errors come in as the thrown object (`const std::exception&`) or as a `std::exception_ptr`
// (an empty pointer or a thrown value of another type gets the general line).
//
// Thread contract: pure functions of the error (and the current language); any thread.

#include <exception>
#include <optional>
#include <string>

namespace quellmark::FailureText {

std::string friendly(const std::exception& error);
std::optional<std::string> detail(const std::exception& error);
std::optional<std::string> nextStep(const std::exception& error);

std::string friendly(const std::exception_ptr& error);
std::optional<std::string> detail(const std::exception_ptr& error);
std::optional<std::string> nextStep(const std::exception_ptr& error);

/// Gatekeeper alone refused the update; with `sameDeveloper`, the sentence adds that it is signed
/// by the same developer as the installed copy.
std::string gatekeeperAloneRefused(bool sameDeveloper);
/// The replacement does not meet the code-signature or notarization requirements.
const std::string& replacementTrustFailure();

}  // namespace quellmark::FailureText
