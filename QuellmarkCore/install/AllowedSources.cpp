#include "QuellmarkCore/install/AllowedSources.hpp"

#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/platform/OtherAppPreferences.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <mutex>
#include <variant>

namespace quellmark {
namespace {

std::optional<bool> boolean(const std::optional<plist::Value>& value) {
    if (!value || !value->is<bool>()) {
        return std::nullopt;
    }
    return *value->as<bool>();
}

AllowedSources::Managed readSystem(std::string_view key) {
    const auto forced = other_app_preferences::copyForcedValue(key, AllowedSources::kDomain);
    if (forced) {
        return {true, boolean(forced)};
    }
    return {false, boolean(other_app_preferences::copyValue(key, AllowedSources::kDomain,
                                                            other_app_preferences::User::current,
                                                            other_app_preferences::Host::any))};
}

std::mutex& readerMutex() {
    static std::mutex mutex;
    return mutex;
}

AllowedSources::Reader& readerOverride() {
    static AllowedSources::Reader reader;
    return reader;
}

}  // namespace

AllowedSources::Reader AllowedSources::systemReader() {
    std::lock_guard lock(readerMutex());
    if (readerOverride()) {
        return readerOverride();
    }
    return readSystem;
}

void AllowedSources::setSystemReaderForTesting(Reader reader) {
    std::lock_guard lock(readerMutex());
    readerOverride() = std::move(reader);
}

bool AllowedSources::restrictsToAppStore(const Reader& read) {
    const auto assessment = read("EnableAssessment");
    if (!assessment.isForced || assessment.value != true) {
        return false;
    }
    const auto identified = read("AllowIdentifiedDevelopers");
    return identified.isForced && identified.value == false;
}

AllowedSources::PayloadEvidence AllowedSources::evidence(const SignatureTools& tools,
                                                         const std::filesystem::path& payload) {
    if (unicode::lowercased(payload.extension().string()) == ".pkg") {
        const auto check = TrustPolicy::checkPackageSignature(tools, payload);
        return packageEvidence(check.output, check.status);
    }
    const auto state = TrustPolicy::systemState(tools, payload);
    const auto* valid = std::get_if<SignatureState::Valid>(&state.value);
    if (valid == nullptr) {
        return {};
    }
    if (!TrustPolicy::isNotarizedDeveloperID(tools, payload)) {
        return {true, std::nullopt};
    }
    return {true, valid->teamID};
}

AllowedSources::PayloadEvidence AllowedSources::packageEvidence(std::string_view output,
                                                                int status) {
    const auto signature = TrustPolicy::parseInstallerSignature(output, status);
    const auto* team = std::get_if<InstallerSignature::Signed>(&signature.value);
    if (team == nullptr) {
        return {};
    }
    const bool notarised = unicode::lowercased(output).find(
                               "notarization: trusted by the apple notary service") !=
                           std::string::npos;
    return {true, notarised ? std::optional(team->teamID) : std::nullopt};
}

std::optional<std::string> AllowedSources::installedTeam(const SignatureTools& tools,
                                                         const std::filesystem::path& installed) {
    const auto state = TrustPolicy::systemState(tools, installed);
    if (const auto* valid = std::get_if<SignatureState::Valid>(&state.value)) {
        return valid->teamID;
    }
    return std::nullopt;
}

std::optional<AllowedSourcesRefusal> AllowedSources::refusal(
    bool restricted, const std::optional<std::string>& installedTeam,
    const PayloadEvidence& payload) {
    if (!restricted || !payload.signatureHolds) {
        return std::nullopt;
    }
    return AllowedSourcesRefusal{installedTeam && payload.notarizedDeveloperIDTeam &&
                                 *installedTeam == *payload.notarizedDeveloperIDTeam};
}

std::optional<AllowedSourcesRefusal> AllowedSources::explainRefusal(
    const std::filesystem::path& installed, const std::filesystem::path& payload,
    const Reader& read, const TeamReader& installedTeam, const EvidenceReader& evidence) {
    if (!read || !restrictsToAppStore(read)) {
        return std::nullopt;
    }
    const auto team = installedTeam ? installedTeam(installed) : std::nullopt;
    return refusal(true, team, evidence ? evidence(payload) : PayloadEvidence{});
}

std::optional<AllowedSourcesRefusal> AllowedSources::explainRefusal(
    const SignatureTools& tools, const std::filesystem::path& installed,
    const std::filesystem::path& payload) {
    return explainRefusal(
        installed, payload, systemReader(),
        [&](const std::filesystem::path& bundle) { return installedTeam(tools, bundle); },
        [&](const std::filesystem::path& file) { return evidence(tools, file); });
}

std::string AllowedSourcesRefusal::sentence() const {
    // Each form is translated whole.
    if (payloadVerified) {
        return tr(
            "The organisation that manages this Mac only allows apps from the App Store, so "
            "Quellmark cannot install this update. The update itself is correctly signed by the "
            "same developer as your copy and notarised by Apple");
    }
    return tr(
        "The organisation that manages this Mac only allows apps from the App Store, so "
        "Quellmark cannot install this update");
}

std::string AllowedSourcesRefusal::nextStep() const {
    return tr(
        "Ask the people who manage this Mac to install this update, or get the app from the App "
        "Store if it is offered there");
}

}  // namespace quellmark
