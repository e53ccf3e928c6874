#pragma once
// The questions asked of a code signature on disk, as the `codesign` tool answers them: does the
// code verify (deeply, strictly, against a requirement, with the notary), and what does the
// signature say of itself (identifier, team, code-directory hash).
//
// Static facts that live in the file itself (the code directory, flags, certificates) are read
// by the bundle reader from the signature blob; this interface is for what needs the tool.
//
// A tool that is missing, cannot run, runs past its limit or answers in a form we do not know
// gives `unknown` — never `valid`. Callers decide what unknown means for them (install checks
// treat it as a broken signature).
//
// `codesign` runs as a `signature` child under the caller's `ChildProcessWatch` when one is given
// (its limits, stop and place in the verification turn), else under a watch of its own: the
// standard limit (or `timeoutSeconds`), the caller's stop, background precedence. A stop ends the
// tool's whole process group.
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

namespace quellmark {

class ChildProcessWatch;

enum class SignatureStatus {
    valid,              // the code verifies
    notSigned,          // "code object is not signed at all"
    invalid,            // the signature is broken (the complaint says how)
    requirementNotMet,  // the signature verifies but the code fails the given requirement
    unknown,            // no usable answer; see `whyUnknown`
};

struct VerifyOptions {
    bool deep = true;                          // "--deep": nested code too
    bool strict = true;                        // "--strict"
    bool checkNotarization = false;            // "--check-notarization"
    std::optional<std::string> requirement{};  // "-R" "=<requirement>", in the requirement language
    std::optional<double> timeoutSeconds{};    // nothing: the standard limit; unused with a watch
};

struct SignatureVerification {
    SignatureStatus status = SignatureStatus::unknown;
    /// Set exactly when `status` is unknown.
    std::optional<UnknownReason> whyUnknown = UnknownReason::unreadableOutput;
    /// What the tool said on standard error when verification failed (for the strict-only rules
    /// and the log); empty otherwise.
    std::string complaint;
    /// The run, when the tool ran to its end.
    std::optional<CommandResult> run;
};

enum class DescriptionStatus {
    described,  // the code carries a signature; the fields below are what it says
    notSigned,  // "code object is not signed at all"
    unknown,
};

struct SignatureDescription {
    DescriptionStatus status = DescriptionStatus::unknown;
    std::optional<UnknownReason> whyUnknown = UnknownReason::unreadableOutput;
    std::string identifier;                     // "Identifier="
    std::optional<std::string> teamIdentifier;  // "TeamIdentifier="; nothing for "not set"
    std::optional<std::string> cdHash;          // "CDHash=", lower-case hexadecimal
    std::optional<CommandResult> run;
};

class CodeSignatureVerifier {
  public:
    virtual ~CodeSignatureVerifier() = default;

    /// Verifies the code (a bundle, a binary) at `code`.
    virtual SignatureVerification verify(const std::filesystem::path& code,
                                         const VerifyOptions& options = {},
                                         std::stop_token stop = {},
                                         ChildProcessWatch* watch = nullptr) const = 0;

    /// Reads what the signature says of itself ("-dvv").
    virtual SignatureDescription describe(const std::filesystem::path& code,
                                          std::stop_token stop = {},
                                          ChildProcessWatch* watch = nullptr) const = 0;
};

}  // namespace quellmark
