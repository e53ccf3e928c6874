#pragma once
// The one trust verdict the update engine needs before an unpacked bundle replaces the installed
// copy: both bundles' signature states, Gatekeeper's assessment of the new one, and the signing
// teams the person accepted for the application (kept in the preferences).
//
// Gatekeeper is never asked about a new bundle that is unsigned or invalid. A permanent
// Gatekeeper refusal is a downgrade whatever the teams; a plain refusal of a bundle that would
// otherwise be allowed is `gatekeeperRefused`, for the engine to put to the person.
//
// Thread contract: static functions without state; they block their thread while the tools run.
// The identity maps are read during the call only.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "QuellmarkCore/install/IdentitySwitch.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"

namespace quellmark {

class ReplacementPolicy {
  public:
    ReplacementPolicy() = delete;

    /// The preferences' `trustedIdentities` and `observedIdentities`, keyed by application id.
    struct AcceptedIdentities {
        const std::map<std::string, std::string>& trusted;
        const std::map<std::string, IdentitySwitch>& observed;
    };

    /// The installed application's id as the bundle reader gives it, or nothing when the bundle
    /// cannot be read. Asked only when the two signing teams differ.
    using InstalledIdentifier =
        std::function<std::optional<std::string>(const std::filesystem::path& bundle)>;

    /// The new bundle's state, then the installed one's; Gatekeeper on the new one when it is
    /// validly signed; then `decideSignatures`.
    static TrustDecision decide(const SignatureTools& tools, const std::filesystem::path& old,
                                const std::filesystem::path& newBundle,
                                const AcceptedIdentities& identities,
                                const InstalledIdentifier& installedIdentifier);

    /// The rule after the states are known and Gatekeeper has answered `accepted`:
    /// `TrustPolicy::decideStates`, except that different teams T (installed) and U (new) are
    /// allowed when the person trusts U for the application, or when a switch from U to T was
    /// recorded, T is trusted and the new version returns to U. `installedBundleID` is called
    /// only for different teams.
    static TrustDecision decideSignatures(
        const SignatureState& oldState, const SignatureState& newState,
        const AcceptedIdentities& identities,
        const std::function<std::optional<std::string>()>& installedBundleID);
};

}  // namespace quellmark
