#pragma once
// Every code-signature question the install checks ask of an application bundle or a flat
// installer package, answered with the signature tools, and the rules that turn the answers into
// small verdicts: a bundle's signature state and team, Gatekeeper's answer, whether code meets a
// Developer ID requirement, whether two bundles carry the very same signed code, a package's
// signature, and whether a payload may replace an installed copy.
//
// Nothing here throws. A tool that is absent, cannot run, is stopped, overruns or answers in a
// form we do not read becomes a verdict that refuses: `unknown` for a state (carrying the team of
// the embedded signature, the only fact then left; an unknown installed copy is replaced only by
// a build of that very team), `refusedForGood` from Gatekeeper, false for a requirement,
// `invalid` for a package. A signature state is only ever `valid` after the tool said so, and
// `invalid` only after it said the signature is broken.
//
// The pure rules (`decideStates`, `packageDecision`, `identifierChangeVerdict`,
// `installerAppContinuity`, `parseInstallerSignature`, `gatekeeperAnswer(status, output)`,
// `isStrictOnlyComplaint`) hold the decisions; the functions taking `SignatureTools` gather the
// facts and apply the same rules.
//
// Thread contract: static functions without state; each tool question blocks its thread while the
// tool runs, so call them from worker threads. `TrustPolicy::stateOf` must be safe on any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuellmarkCore/install/SignatureState.hpp"
#include "QuellmarkCore/platform/CodeSignatureVerifier.hpp"
#include "QuellmarkCore/platform/GatekeeperAssessor.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"

namespace quellmark {

/// A flat installer package's signature, as `pkgutil --check-signature` reports it.
struct InstallerSignature {
    struct Signed {
        std::string teamID;
        friend bool operator==(const Signed&, const Signed&) = default;
    };
    struct Unsigned {
        friend bool operator==(const Unsigned&, const Unsigned&) = default;
    };
    struct Invalid {
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    std::variant<Signed, Unsigned, Invalid> value = Invalid{};

    friend bool operator==(const InstallerSignature&, const InstallerSignature&) = default;
};

/// Gatekeeper's answer for running a bundle. `refusedForGood` is a refusal no later look changes
/// (an unnotarised or revoked signature, or no answer at all).
enum class GatekeeperAnswer { accepted, refused, refusedForGood };

/// Whether a payload may replace the installed copy, as far as signatures go.
struct TrustDecision {
    /// The two signing teams differ (installed first).
    struct IdentityChanged {
        std::string from;
        std::string to;
        friend bool operator==(const IdentityChanged&, const IdentityChanged&) = default;
    };
    struct GatekeeperRefused {
        bool sameDeveloper = false;
        friend bool operator==(const GatekeeperRefused&, const GatekeeperRefused&) = default;
    };
    struct Allowed {
        friend bool operator==(const Allowed&, const Allowed&) = default;
    };
    /// The payload is signed worse than the installed copy: no valid signature, no team where
    /// the installed copy has one, or a permanent Gatekeeper refusal.
    struct Downgrade {
        friend bool operator==(const Downgrade&, const Downgrade&) = default;
    };
    std::variant<IdentityChanged, GatekeeperRefused, Allowed, Downgrade> value = Downgrade{};

    bool isAllowed() const noexcept { return std::holds_alternative<Allowed>(value); }
    friend bool operator==(const TrustDecision&, const TrustDecision&) = default;
};

/// Whether a download under a changed bundle identifier is the same developer's application.
struct IdentifierChangeVerdict {
    struct SameDeveloper {
        std::string team;
        friend bool operator==(const SameDeveloper&, const SameDeveloper&) = default;
    };
    struct DifferentDeveloper {
        friend bool operator==(const DifferentDeveloper&, const DifferentDeveloper&) = default;
    };
    struct Unproven {
        friend bool operator==(const Unproven&, const Unproven&) = default;
    };
    std::variant<SameDeveloper, DifferentDeveloper, Unproven> value = Unproven{};

    friend bool operator==(const IdentifierChangeVerdict&, const IdentifierChangeVerdict&) =
        default;
};

/// The tools the signature questions are put to, and the stop that reaches them. `codesign`
/// through `verifier`, `spctl` through `assessor`, `pkgutil` from `tools`. Every tool runs under
/// `watch` when one is given (an install's limits, stop and place on the verification turn),
/// else under a watch of its own with background precedence; `stop` reaches it either way.
struct SignatureTools {
    std::shared_ptr<const CodeSignatureVerifier> verifier;
    std::shared_ptr<const GatekeeperAssessor> assessor;
    MacTools tools;
    std::stop_token stop{};
    /// Not owned; must outlive every question asked with these tools.
    ChildProcessWatch* watch = nullptr;

    /// The tool-backed verifier and assessor over `tools`.
    static SignatureTools over(MacTools tools, std::stop_token stop = {},
                               ChildProcessWatch* watch = nullptr);
};

class TrustPolicy {
  public:
    using StateOf = std::function<SignatureState(const std::filesystem::path&)>;
    /// A test of one requirement text: does the code in question satisfy it.
    using RequirementTest = std::function<bool(std::string_view requirement)>;

    /// How a bundle's state is found for `decide` (usually `systemState` over some tools, or the
    /// signature cache); called from the deciding thread.
    StateOf stateOf;

    /// `decideStates` of the installed bundle's state and the payload's, in that order.
    TrustDecision decide(const std::filesystem::path& old,
                         const std::filesystem::path& payload) const;
    bool allowsReplacing(const std::filesystem::path& old,
                         const std::filesystem::path& payload) const;

    // --- Rules ---

    /// Unsigned, invalid or unknown payload: downgrade. Unsigned, invalid or team-less installed
    /// copy: allowed. An unknown installed copy counts with its embedded signature's team, and
    /// without one refuses (downgrade). The same team: allowed; a payload without a team:
    /// downgrade; another team: identity changed.
    static TrustDecision decideStates(const SignatureState& installed,
                                      const SignatureState& payload);
    /// Stricter on the installed side: only an installed copy of a team T accepts a package
    /// signed by T; another team is an identity change; everything else is a downgrade.
    static TrustDecision packageDecision(const SignatureState& installed,
                                         const InstallerSignature& package);
    /// Same developer only when both are valid with teams, the installed team is well formed,
    /// both teams match, the installed copy meets the Developer ID requirement of that team and
    /// the payload the notarised one; different teams are a different developer; else unproven.
    static IdentifierChangeVerdict identifierChangeVerdict(const SignatureState& installed,
                                                           const SignatureState& payload,
                                                           const RequirementTest& installedSatisfies,
                                                           const RequirementTest& payloadSatisfies);
    /// A vendor's installer app may run when the installed copy is valid with a well-formed team
    /// T and the installer meets the notarised Developer ID requirement of T.
    static bool installerAppContinuity(const SignatureState& installed,
                                       const RequirementTest& satisfies);
    /// A complaint that only `--strict` raises (detritus, an obsolete resource envelope) and
    /// nothing that says the code itself is broken or changed.
    static bool isStrictOnlyComplaint(std::string_view text);
    /// `pkgutil --check-signature` output and exit status read into a signature.
    static InstallerSignature parseInstallerSignature(std::string_view output, int status);
    /// Exit status 0: accepted; otherwise "unnotarized" or "revoked" in the text (any case):
    /// refused for good; else refused.
    static GatekeeperAnswer gatekeeperAnswer(int status, std::string_view output);

    // --- Requirement texts ---

    /// Exactly 10 ASCII letters and digits, either case.
    static bool isWellFormedTeam(std::string_view team);
    /// The Developer ID requirement (152 characters) with " and notarized".
    static std::string_view notarizedDeveloperIDRequirement();
    /// The Developer ID requirement limited to `team`'s leaf certificate; nothing when the team
    /// is not well formed.
    static std::optional<std::string> developerIDRequirement(std::string_view team);
    static std::optional<std::string> notarizedDeveloperIDRequirement(std::string_view team);

    // --- Questions put to the tools ---

    /// Deep strict verification (a strict-only complaint is forgiven when plain verification
    /// passes), then the team from the description. No answer from codesign to either question
    /// gives `unknown` with the embedded signature's team (an intact CMS signature only).
    static SignatureState systemState(const SignatureTools& tools,
                                      const std::filesystem::path& bundle);
    /// The assessment for execution.
    static GatekeeperAnswer gatekeeperAnswer(const SignatureTools& tools,
                                             const std::filesystem::path& bundle);
    static bool passesGatekeeper(const SignatureTools& tools, const std::filesystem::path& bundle);
    /// The assessment for installation accepted the package.
    static bool passesGatekeeperInstaller(const SignatureTools& tools,
                                          const std::filesystem::path& package);
    static bool satisfies(const SignatureTools& tools, const std::filesystem::path& code,
                          std::string_view requirement, bool askingTheNotary);
    static bool isNotarizedDeveloperID(const SignatureTools& tools,
                                       const std::filesystem::path& code);
    /// The code directory hash the signature names ("CDHash="), as bytes.
    static std::optional<std::vector<std::uint8_t>> codeDirectoryHash(
        const SignatureTools& tools, const std::filesystem::path& code);
    /// Contents/MacOS/ plus `CFBundleExecutable` (else the bundle's name); nothing when the
    /// Info.plist does not read or the name is empty or holds a "/".
    static std::optional<std::filesystem::path> mainExecutable(
        const std::filesystem::path& bundle);
    /// Equal code directory hashes and equal main-executable bytes (SHA-256).
    static bool sameSignedCode(const SignatureTools& tools, const std::filesystem::path& a,
                               const std::filesystem::path& b);

    struct PackageCheck {
        std::string output;
        int status = 1;
        friend bool operator==(const PackageCheck&, const PackageCheck&) = default;
    };
    /// `pkgutil --check-signature`: its standard output and status; a tool that is absent or
    /// fails to run gives empty output and status 1.
    static PackageCheck checkPackageSignature(const SignatureTools& tools,
                                              const std::filesystem::path& package);
    static InstallerSignature installerSignature(const SignatureTools& tools,
                                                 const std::filesystem::path& package);
    /// `packageDecision` over the installed bundle's `systemState` and the package's signature.
    static TrustDecision packageDecision(const SignatureTools& tools,
                                         const std::filesystem::path& installed,
                                         const std::filesystem::path& package);
    /// Whether a payload handed to the person's review passes Gatekeeper: a ".pkg" (any case)
    /// by the assessment for installation; anything else only when it is validly signed and
    /// accepted for execution (an unsigned or invalid one is not assessed).
    static bool assessHandoffPayload(const SignatureTools& tools,
                                     const std::filesystem::path& payload);

    /// `identifierChangeVerdict` over the two bundles' states, asking the installed copy for the
    /// Developer ID requirement and the payload (with the notary) for the notarised one.
    static IdentifierChangeVerdict identifierChange(const SignatureTools& tools,
                                                    const std::filesystem::path& installed,
                                                    const std::filesystem::path& payload);
    /// `installerAppContinuity` over the installed bundle's state, asking the installer app.
    static bool verifiesInstallerApp(const SignatureTools& tools,
                                     const std::filesystem::path& installed,
                                     const std::filesystem::path& installer);
};

}  // namespace quellmark
