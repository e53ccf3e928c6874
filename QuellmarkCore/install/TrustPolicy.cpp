#include "QuellmarkCore/install/TrustPolicy.hpp"

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/platform/StaticCodeSignature.hpp"
#include "QuellmarkCore/platform/ToolCodeSignatureVerifier.hpp"
#include "QuellmarkCore/platform/ToolGatekeeperAssessor.hpp"
#include "QuellmarkCore/security/SignedFile.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <exception>

namespace quellmark {
namespace {

constexpr std::string_view kDeveloperIDRequirement =
    "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
    "certificate leaf[field.1.2.840.113635.100.6.1.13] exists";
constexpr std::string_view kNotarizedDeveloperIDRequirement =
    "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
    "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and notarized";
static_assert(kDeveloperIDRequirement.size() == 138);
static_assert(kNotarizedDeveloperIDRequirement.size() == 152);

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string toolPathOf(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).string();
}

/// One verification; nothing when the tool could not be asked at all (absent, failed, stopped).
std::optional<SignatureVerification> verification(const SignatureTools& tools,
                                                  const std::filesystem::path& code,
                                                  const VerifyOptions& options) {
    if (!tools.verifier) {
        Log::engine().error("no signature verifier is set up; {} counts as not verified",
                            code.string());
        return std::nullopt;
    }
    try {
        return tools.verifier->verify(code, options, tools.stop, tools.watch);
    } catch (const std::exception& error) {
        Log::engine().notice("codesign did not finish for {}: {}", code.string(), error.what());
        return std::nullopt;
    }
}

bool verified(const std::optional<SignatureVerification>& answer) {
    return answer && answer->status == SignatureStatus::valid;
}

/// What the tool said on standard error; empty when it did not run to its end.
std::string complaintOf(const std::optional<SignatureVerification>& answer) {
    return answer && answer->run ? answer->run->stderr : std::string();
}

std::string_view whyNoAnswer(UnknownReason reason) {
    switch (reason) {
        case UnknownReason::toolNotAvailable:
            return "codesign is not available";
        case UnknownReason::couldNotRun:
            return "codesign could not run";
        case UnknownReason::timedOut:
            return "codesign ran too long";
        case UnknownReason::unreadableOutput:
            break;
    }
    return "codesign answered in a form not read";
}

void logUnknown(const std::optional<SignatureVerification>& answer,
                const std::filesystem::path& code) {
    if (answer && answer->status == SignatureStatus::unknown && answer->whyUnknown) {
        Log::engine().notice("{}; the signature of {} is unknown", whyNoAnswer(*answer->whyUnknown),
                             code.string());
    }
}

/// The team of the bundle's embedded signature, only when its CMS signature is intact over the
/// code directory (anchored or not: this machine holds no Apple anchors).
std::optional<std::string> embeddedTeam(const std::filesystem::path& bundle) {
    try {
        const auto signature = StaticCodeSignatureReader::shared().read(bundle);
        const bool intact = signature.trust == SignatureTrust::anchored ||
                            signature.trust == SignatureTrust::notAnchored;
        if (signature.state == StaticCodeSignature::State::signed_ && intact &&
            signature.teamIdentifier && !signature.teamIdentifier->empty()) {
            return signature.teamIdentifier;
        }
    } catch (const std::exception& error) {
        Log::engine().notice("the embedded signature of {} could not be read: {}", bundle.string(),
                             error.what());
    }
    return std::nullopt;
}

}  // namespace

SignatureTools SignatureTools::over(MacTools tools, std::stop_token stop,
                                    ChildProcessWatch* watch) {
    return SignatureTools{std::make_shared<ToolCodeSignatureVerifier>(tools),
                          std::make_shared<ToolGatekeeperAssessor>(tools), tools, std::move(stop),
                          watch};
}

// --- Rules ---

TrustDecision TrustPolicy::decideStates(const SignatureState& installed,
                                        const SignatureState& payload) {
    const auto* newValid = std::get_if<SignatureState::Valid>(&payload.value);
    if (newValid == nullptr) {
        return {TrustDecision::Downgrade{}};
    }
    // An installed copy the verifier could not judge may be signed: only the team its embedded
    // signature names stands in for it, and nothing else replaces it.
    const bool unknown = std::holds_alternative<SignatureState::Unknown>(installed.value);
    const auto oldTeam = installed.continuityTeam();
    if (!oldTeam) {
        return unknown ? TrustDecision{TrustDecision::Downgrade{}}
                       : TrustDecision{TrustDecision::Allowed{}};
    }
    if (!newValid->teamID) {
        return {TrustDecision::Downgrade{}};
    }
    if (*newValid->teamID == *oldTeam) {
        return {TrustDecision::Allowed{}};
    }
    return {TrustDecision::IdentityChanged{*oldTeam, *newValid->teamID}};
}

TrustDecision TrustPolicy::packageDecision(const SignatureState& installed,
                                           const InstallerSignature& package) {
    const auto* oldValid = std::get_if<SignatureState::Valid>(&installed.value);
    if (oldValid == nullptr || !oldValid->teamID) {
        return {TrustDecision::Downgrade{}};
    }
    const auto* signedPackage = std::get_if<InstallerSignature::Signed>(&package.value);
    if (signedPackage == nullptr) {
        return {TrustDecision::Downgrade{}};
    }
    if (signedPackage->teamID == *oldValid->teamID) {
        return {TrustDecision::Allowed{}};
    }
    return {TrustDecision::IdentityChanged{*oldValid->teamID, signedPackage->teamID}};
}

IdentifierChangeVerdict TrustPolicy::identifierChangeVerdict(
    const SignatureState& installed, const SignatureState& payload,
    const RequirementTest& installedSatisfies, const RequirementTest& payloadSatisfies) {
    const auto* oldValid = std::get_if<SignatureState::Valid>(&installed.value);
    const auto* newValid = std::get_if<SignatureState::Valid>(&payload.value);
    if (oldValid == nullptr || newValid == nullptr || !oldValid->teamID || !newValid->teamID) {
        return {IdentifierChangeVerdict::Unproven{}};
    }
    const std::string& team = *oldValid->teamID;
    const auto requirement = developerIDRequirement(team);
    const auto notarized = notarizedDeveloperIDRequirement(team);
    if (!requirement || !notarized) {
        return {IdentifierChangeVerdict::Unproven{}};
    }
    if (*newValid->teamID != team) {
        return {IdentifierChangeVerdict::DifferentDeveloper{}};
    }
    if (!installedSatisfies(*requirement)) {
        return {IdentifierChangeVerdict::Unproven{}};
    }
    if (payloadSatisfies(*notarized)) {
        return {IdentifierChangeVerdict::SameDeveloper{team}};
    }
    return {IdentifierChangeVerdict::Unproven{}};
}

bool TrustPolicy::installerAppContinuity(const SignatureState& installed,
                                         const RequirementTest& satisfies) {
    const auto* valid = std::get_if<SignatureState::Valid>(&installed.value);
    if (valid == nullptr || !valid->teamID) {
        return false;
    }
    const auto requirement = notarizedDeveloperIDRequirement(*valid->teamID);
    return requirement && satisfies(*requirement);
}

bool TrustPolicy::isStrictOnlyComplaint(std::string_view text) {
    const std::string lower = asciiLower(text);
    for (std::string_view broken : {"invalid signature", "sealed resource is missing",
                                    "not signed at all", "failed to satisfy", "modified"}) {
        if (contains(lower, broken)) {
            return false;
        }
    }
    return contains(lower, "detritus") || contains(lower, "resource envelope is obsolete");
}

InstallerSignature TrustPolicy::parseInstallerSignature(std::string_view output, int status) {
    const std::string lower = asciiLower(output);
    if (contains(lower, "status: no signature")) {
        return {InstallerSignature::Unsigned{}};
    }
    if (status != 0 || !contains(lower, "status: signed by a developer certificate")) {
        return {InstallerSignature::Invalid{}};
    }
    std::optional<std::string_view> chainLine;
    std::string_view rest = output;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const auto trimmed = unicode::trimWhitespaceAndNewlines(line);
        if (trimmed.starts_with("1. ")) {
            chainLine = line;
            break;
        }
    }
    if (!chainLine) {
        return {InstallerSignature::Invalid{}};
    }
    const auto open = chainLine->rfind('(');
    const auto close = chainLine->rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return {InstallerSignature::Invalid{}};
    }
    const auto team = chainLine->substr(open + 1, close - open - 1);
    const auto points = unicode::codePoints(team);
    const bool wellFormed =
        points.size() == 10 && std::all_of(points.begin(), points.end(), [](char32_t c) {
            return unicode::isLetter(c) || unicode::isNumberCharacter(c);
        });
    if (!wellFormed) {
        return {InstallerSignature::Invalid{}};
    }
    return {InstallerSignature::Signed{std::string(team)}};
}

GatekeeperAnswer TrustPolicy::gatekeeperAnswer(int status, std::string_view output) {
    if (status == 0) {
        return GatekeeperAnswer::accepted;
    }
    const std::string lower = asciiLower(output);
    if (contains(lower, "unnotarized") || contains(lower, "revoked")) {
        return GatekeeperAnswer::refusedForGood;
    }
    return GatekeeperAnswer::refused;
}

// --- Requirement texts ---

bool TrustPolicy::isWellFormedTeam(std::string_view team) {
    return team.size() == 10 && std::all_of(team.begin(), team.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

std::string_view TrustPolicy::notarizedDeveloperIDRequirement() {
    return kNotarizedDeveloperIDRequirement;
}

std::optional<std::string> TrustPolicy::developerIDRequirement(std::string_view team) {
    if (!isWellFormedTeam(team)) {
        return std::nullopt;
    }
    return std::string(kDeveloperIDRequirement) + " and certificate leaf[subject.OU] = \"" +
           std::string(team) + "\"";
}

std::optional<std::string> TrustPolicy::notarizedDeveloperIDRequirement(std::string_view team) {
    if (!isWellFormedTeam(team)) {
        return std::nullopt;
    }
    return std::string(kNotarizedDeveloperIDRequirement) +
           " and certificate leaf[subject.OU] = \"" + std::string(team) + "\"";
}

// --- Questions put to the tools ---

TrustDecision TrustPolicy::decide(const std::filesystem::path& old,
                                  const std::filesystem::path& payload) const {
    if (!stateOf) {
        return {TrustDecision::Downgrade{}};
    }
    const auto installed = stateOf(old);
    return decideStates(installed, stateOf(payload));
}

bool TrustPolicy::allowsReplacing(const std::filesystem::path& old,
                                  const std::filesystem::path& payload) const {
    return decide(old, payload).isAllowed();
}

SignatureState TrustPolicy::systemState(const SignatureTools& tools,
                                        const std::filesystem::path& bundle) {
    VerifyOptions strict{.deep = true, .strict = true};
    auto answer = verification(tools, bundle, strict);
    if (!verified(answer)) {
        if (isStrictOnlyComplaint(complaintOf(answer))) {
            VerifyOptions plain{.deep = true, .strict = false};
            answer = verification(tools, bundle, plain);
        }
        if (!verified(answer)) {
            if (answer && answer->status == SignatureStatus::notSigned) {
                return {SignatureState::Unsigned{}};
            }
            if (answer && answer->status != SignatureStatus::unknown) {
                return {SignatureState::Invalid{}};
            }
            logUnknown(answer, bundle);
            return {SignatureState::Unknown{embeddedTeam(bundle)}};
        }
    }
    // The code verifies; the team is what the description names. A description that cannot be
    // had leaves the team unknown, not absent: a team-less valid copy would let any developer's
    // build replace it.
    try {
        const auto description = tools.verifier->describe(bundle, tools.stop, tools.watch);
        if (description.status == DescriptionStatus::described) {
            return {SignatureState::Valid{description.teamIdentifier}};
        }
        Log::engine().notice("codesign -dvv gave no description of {}; its signature is unknown",
                             bundle.string());
    } catch (const std::exception& error) {
        Log::engine().notice("codesign -dvv did not finish for {}: {}", bundle.string(),
                             error.what());
    }
    return {SignatureState::Unknown{embeddedTeam(bundle)}};
}

GatekeeperAnswer TrustPolicy::gatekeeperAnswer(const SignatureTools& tools,
                                               const std::filesystem::path& bundle) {
    if (!tools.assessor) {
        return GatekeeperAnswer::refusedForGood;
    }
    try {
        const auto assessment =
            tools.assessor->assess(bundle, AssessmentType::execute, std::nullopt, tools.stop,
                                   tools.watch);
        if (assessment.verdict == GatekeeperVerdict::accepted) {
            return GatekeeperAnswer::accepted;
        }
        if (!assessment.run || assessment.run->status == 0) {
            // No answer, or an acceptance in a form we do not read: never taken as accepted.
            return GatekeeperAnswer::refusedForGood;
        }
        return gatekeeperAnswer(assessment.run->status, assessment.output());
    } catch (const std::exception& error) {
        Log::engine().notice("spctl did not finish for {}: {}", bundle.string(), error.what());
        return GatekeeperAnswer::refusedForGood;
    }
}

bool TrustPolicy::passesGatekeeper(const SignatureTools& tools,
                                   const std::filesystem::path& bundle) {
    return gatekeeperAnswer(tools, bundle) == GatekeeperAnswer::accepted;
}

bool TrustPolicy::passesGatekeeperInstaller(const SignatureTools& tools,
                                            const std::filesystem::path& package) {
    if (!tools.assessor) {
        return false;
    }
    try {
        return tools.assessor->assess(package, AssessmentType::install, std::nullopt, tools.stop,
                                      tools.watch)
                   .verdict == GatekeeperVerdict::accepted;
    } catch (const std::exception& error) {
        Log::engine().notice("spctl did not finish for {}: {}", package.string(), error.what());
        return false;
    }
}

bool TrustPolicy::satisfies(const SignatureTools& tools, const std::filesystem::path& code,
                            std::string_view requirement, bool askingTheNotary) {
    VerifyOptions options{.deep = true,
                          .strict = true,
                          .checkNotarization = askingTheNotary,
                          .requirement = std::string(requirement)};
    auto answer = verification(tools, code, options);
    if (verified(answer)) {
        return true;
    }
    if (!answer || !isStrictOnlyComplaint(complaintOf(answer))) {
        return false;
    }
    options.strict = false;
    return verified(verification(tools, code, options));
}

bool TrustPolicy::isNotarizedDeveloperID(const SignatureTools& tools,
                                         const std::filesystem::path& code) {
    return satisfies(tools, code, kNotarizedDeveloperIDRequirement, true);
}

std::optional<std::vector<std::uint8_t>> TrustPolicy::codeDirectoryHash(
    const SignatureTools& tools, const std::filesystem::path& code) {
    if (!tools.verifier) {
        return std::nullopt;
    }
    std::optional<std::string> hex;
    try {
        const auto description = tools.verifier->describe(code, tools.stop, tools.watch);
        if (description.status == DescriptionStatus::described) {
            hex = description.cdHash;
        }
    } catch (const std::exception& error) {
        Log::engine().notice("codesign -dvv did not finish for {}: {}", code.string(),
                             error.what());
    }
    // The description reader gives lower-case hexadecimal only; an odd length is not a hash.
    if (!hex || hex->empty() || hex->size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex->size() / 2);
    auto nibble = [](char c) {
        return c <= '9' ? c - '0' : c - 'a' + 10;
    };
    for (std::size_t i = 0; i < hex->size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble((*hex)[i]) << 4 | nibble((*hex)[i + 1])));
    }
    return bytes;
}

std::optional<std::filesystem::path> TrustPolicy::mainExecutable(
    const std::filesystem::path& bundle) {
    const auto info = plist::readDictionary(bundle / "Contents/Info.plist");
    if (!info) {
        return std::nullopt;
    }
    std::string name;
    if (auto it = info->find("CFBundleExecutable"); it != info->end()) {
        if (const auto* text = it->second.as<std::string>(); text != nullptr) {
            name = *text;
        }
    }
    if (name.empty()) {
        std::filesystem::path own = bundle.lexically_normal();
        if (!own.has_filename()) {
            own = own.parent_path();
        }
        name = own.stem().string();
    }
    if (name.empty() || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return bundle / "Contents/MacOS" / name;
}

bool TrustPolicy::sameSignedCode(const SignatureTools& tools, const std::filesystem::path& a,
                                 const std::filesystem::path& b) {
    const auto hashA = codeDirectoryHash(tools, a);
    if (!hashA) {
        return false;
    }
    const auto hashB = codeDirectoryHash(tools, b);
    if (!hashB || *hashA != *hashB) {
        return false;
    }
    const auto executableA = mainExecutable(a);
    const auto digestA = executableA ? signed_file::sha256Hex(*executableA) : std::nullopt;
    if (!digestA) {
        return false;
    }
    const auto executableB = mainExecutable(b);
    const auto digestB = executableB ? signed_file::sha256Hex(*executableB) : std::nullopt;
    return digestB && *digestA == *digestB;
}

TrustPolicy::PackageCheck TrustPolicy::checkPackageSignature(const SignatureTools& tools,
                                                             const std::filesystem::path& package) {
    try {
        auto outcome = tools.tools.runWatched(
            MacTool::pkgutil, {"--check-signature", toolPathOf(package)},
            WatchedToolRun{.child = InstallChild::signature, .watch = tools.watch}, tools.stop);
        if (auto* result = std::get_if<CommandResult>(&outcome)) {
            return {result->stdout, result->status};
        }
        Log::engine().notice("{}", std::get<ToolNotAvailable>(outcome).sentence());
    } catch (const std::exception& error) {
        Log::engine().notice("pkgutil did not finish for {}: {}", package.string(),
                             error.what());
    }
    return {};
}

InstallerSignature TrustPolicy::installerSignature(const SignatureTools& tools,
                                                   const std::filesystem::path& package) {
    const auto check = checkPackageSignature(tools, package);
    return parseInstallerSignature(check.output, check.status);
}

TrustDecision TrustPolicy::packageDecision(const SignatureTools& tools,
                                           const std::filesystem::path& installed,
                                           const std::filesystem::path& package) {
    return packageDecision(systemState(tools, installed), installerSignature(tools, package));
}

bool TrustPolicy::assessHandoffPayload(const SignatureTools& tools,
                                       const std::filesystem::path& payload) {
    if (unicode::lowercased(payload.extension().string()) == ".pkg") {
        return passesGatekeeperInstaller(tools, payload);
    }
    if (!std::holds_alternative<SignatureState::Valid>(systemState(tools, payload).value)) {
        return false;
    }
    return gatekeeperAnswer(tools, payload) == GatekeeperAnswer::accepted;
}

IdentifierChangeVerdict TrustPolicy::identifierChange(const SignatureTools& tools,
                                                      const std::filesystem::path& installed,
                                                      const std::filesystem::path& payload) {
    const auto installedState = systemState(tools, installed);
    const auto payloadState = systemState(tools, payload);
    return identifierChangeVerdict(
        installedState, payloadState,
        [&](std::string_view requirement) {
            return satisfies(tools, installed, requirement, false);
        },
        [&](std::string_view requirement) {
            return satisfies(tools, payload, requirement, true);
        });
}

bool TrustPolicy::verifiesInstallerApp(const SignatureTools& tools,
                                       const std::filesystem::path& installed,
                                       const std::filesystem::path& installer) {
    return installerAppContinuity(systemState(tools, installed),
                                  [&](std::string_view requirement) {
                                      return satisfies(tools, installer, requirement, true);
                                  });
}

}  // namespace quellmark
