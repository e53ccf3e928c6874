#include "QuellmarkCore/install/ReplacementPolicy.hpp"

namespace quellmark {

TrustDecision ReplacementPolicy::decideSignatures(
    const SignatureState& oldState, const SignatureState& newState,
    const AcceptedIdentities& identities,
    const std::function<std::optional<std::string>()>& installedBundleID) {
    auto decision = TrustPolicy::decideStates(oldState, newState);
    const auto* changed = std::get_if<TrustDecision::IdentityChanged>(&decision.value);
    if (changed == nullptr) {
        return decision;
    }
    const auto id = installedBundleID ? installedBundleID() : std::nullopt;
    if (!id) {
        return decision;
    }
    const auto trusted = identities.trusted.find(*id);
    if (trusted != identities.trusted.end() && trusted->second == changed->to) {
        return {TrustDecision::Allowed{}};
    }
    const auto observed = identities.observed.find(*id);
    if (observed != identities.observed.end() && trusted != identities.trusted.end() &&
        trusted->second == observed->second.to && observed->second.to == changed->from &&
        observed->second.from == changed->to) {
        return {TrustDecision::Allowed{}};
    }
    return decision;
}

TrustDecision ReplacementPolicy::decide(const SignatureTools& tools,
                                        const std::filesystem::path& old,
                                        const std::filesystem::path& newBundle,
                                        const AcceptedIdentities& identities,
                                        const InstalledIdentifier& installedIdentifier) {
    const auto newState = TrustPolicy::systemState(tools, newBundle);
    const auto oldState = TrustPolicy::systemState(tools, old);
    auto installedBundleID = [&]() -> std::optional<std::string> {
        return installedIdentifier ? installedIdentifier(old) : std::nullopt;
    };
    const auto* newValid = std::get_if<SignatureState::Valid>(&newState.value);
    if (newValid == nullptr) {
        return decideSignatures(oldState, newState, identities, installedBundleID);
    }
    switch (TrustPolicy::gatekeeperAnswer(tools, newBundle)) {
        case GatekeeperAnswer::accepted:
            return decideSignatures(oldState, newState, identities, installedBundleID);
        case GatekeeperAnswer::refusedForGood:
            return {TrustDecision::Downgrade{}};
        case GatekeeperAnswer::refused:
            break;
    }
    if (!newValid->teamID) {
        return {TrustDecision::Downgrade{}};
    }
    if (!decideSignatures(oldState, newState, identities, installedBundleID).isAllowed()) {
        return {TrustDecision::Downgrade{}};
    }
    const auto oldTeam = oldState.continuityTeam();
    const bool sameDeveloper = oldTeam && *oldTeam == *newValid->teamID;
    return {TrustDecision::GatekeeperRefused{sameDeveloper}};
}

}  // namespace quellmark
