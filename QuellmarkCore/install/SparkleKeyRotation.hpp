#pragma once
// The proof that an archive which fails the installed copy's EdDSA key still comes from the same
// developer after a change of keys: the new version names a different key (`SUPublicEDKey`), the
// archive verifies against that new key, and both the installed copy and the new version meet
// the Developer ID requirement of the installed copy's (well-formed) team.
//
// Thread contract: static functions without state; `proves` blocks its thread while `codesign`
// runs. Nothing throws: unreadable property lists give no key, an archive that does not verify
// or cannot be read is not signed with the key, and a tool that cannot run fails the proof.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/install/TrustPolicy.hpp"

namespace quellmark {

struct SparkleKeyRotation {
    SparkleKeyRotation() = delete;

    /// What the offered update says: the installed bundle (`InstalledApp.path`), its key
    /// (`InstalledApp.sparklePublicEDKey`) and the release's `edSignature`.
    struct Claim {
        std::filesystem::path installedBundle;
        std::optional<std::string> installedKey;
        std::optional<std::string> edSignature;
    };

    using KeyTest = std::function<bool(std::string_view key)>;

    /// The release's EdDSA signature must be given. Then `verdict` with the installed bundle's
    /// state, the archive verified against the new key, and both bundles asked (without the
    /// notary) for the Developer ID requirement; the tests stop at the first false.
    static bool proves(const SignatureTools& tools, const Claim& claim,
                       const std::filesystem::path& payload, const std::filesystem::path& archive);

    /// The rule, in order: the installed state is valid with a team T; T gives a requirement R;
    /// the new key is given and differs from the installed one (or there is none); the archive is
    /// signed with the new key; the installed copy meets R; the answer is whether the new one
    /// does.
    static bool verdict(const SignatureState& installed,
                        const std::optional<std::string>& installedKey,
                        const std::optional<std::string>& payloadKey, const KeyTest& signedWith,
                        const TrustPolicy::RequirementTest& installedSatisfies,
                        const TrustPolicy::RequirementTest& payloadSatisfies);

    /// `SUPublicEDKey` when it is a string, as written; nothing when blank, not a string or
    /// unreadable. The archive check decodes it strictly (`signed_file::verifiesEdDSA`), so a
    /// key with white space around it signs nothing.
    static std::optional<std::string> publicKey(const std::filesystem::path& bundle);

    /// `SUVerifyUpdateBeforeExtraction` as a Boolean, a number, or the strings "yes", "true",
    /// "1" in any case; anything else (missing, unreadable) is false.
    static bool verifiesBeforeExtraction(const std::filesystem::path& bundle);
};

}  // namespace quellmark
