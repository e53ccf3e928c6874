#pragma once
// Whether the organisation that manages this Mac allows apps from the App Store only, and the
// explanation of a Gatekeeper refusal in those terms. On such a Mac Gatekeeper refuses every update
// from elsewhere however well it is signed, so the person is told who can help instead of being
// told the update is badly signed; a stored refusal of that kind holds only while the restriction
// does.
//
// Only forced values count: a value the user set, or one nobody forces, never restricts.
// Thread contract: any thread. The system reader is one mutex-guarded replaceable function. The
// evidence readers run the signature tools and block their thread (the notarisation test may ask
// Apple's notary service online); `explainRefusal` runs them only on a restricted Mac.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct SignatureTools;

/// Why a payload Gatekeeper refused cannot be installed on a Mac restricted to the App Store.
struct AllowedSourcesRefusal {
    /// The payload is signed by the same team as the installed copy and notarised.
    bool payloadVerified = false;

    /// The sentence for the person, longer when the payload itself was verified.
    std::string sentence() const;
    /// What the person can do about it.
    std::string nextStep() const;

    friend bool operator==(const AllowedSourcesRefusal&, const AllowedSourcesRefusal&) = default;
};

struct AllowedSources {
    /// The managed preference domain that is read.
    static constexpr std::string_view kDomain = "com.apple.systempolicy.control";

    /// One key of the domain as the system reports it.
    struct Managed {
        bool isForced = false;      // an administrator or a profile forces the key
        std::optional<bool> value;  // absent when missing or not a Boolean
        friend bool operator==(const Managed&, const Managed&) = default;
    };
    using Reader = std::function<Managed(std::string_view key)>;

    /// What the payload's signature says for the explanation.
    struct PayloadEvidence {
        bool signatureHolds = false;  // the payload's own signature is valid
        /// Present only when the payload is Developer ID signed and notarised (and its signature
        /// names a team).
        std::optional<std::string> notarizedDeveloperIDTeam;
        friend bool operator==(const PayloadEvidence&, const PayloadEvidence&) = default;
    };
    using TeamReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
    using EvidenceReader = std::function<PayloadEvidence(const std::filesystem::path&)>;

    /// The reader of the system's preferences (forced values from the managed preferences), or
    /// the one a test put in place.
    static Reader systemReader();
    /// Puts `reader` in place for `systemReader()`; an empty one restores the system's.
    static void setSystemReaderForTesting(Reader reader);

    /// "EnableAssessment" forced true and "AllowIdentifiedDevelopers" forced false.
    static bool restrictsToAppStore(const Reader& read);

    /// A ".pkg" (any case) through the package signature check; anything else through its code
    /// signature state and, when valid, the notarised Developer ID requirement.
    static PayloadEvidence evidence(const SignatureTools& tools,
                                    const std::filesystem::path& payload);
    /// The package signature check's output and exit status: signed by a team holds, with that
    /// team when the output says the Apple notary service trusts it; anything else does not hold.
    static PayloadEvidence packageEvidence(std::string_view output, int status);
    /// The installed copy's team when its signature is valid and names one.
    static std::optional<std::string> installedTeam(const SignatureTools& tools,
                                                    const std::filesystem::path& installed);

    /// Nothing when not restricted or when the payload's signature does not hold (that fault is
    /// refused for its own reason elsewhere); else a refusal, verified only when both teams are
    /// known and equal.
    static std::optional<AllowedSourcesRefusal> refusal(
        bool restricted, const std::optional<std::string>& installedTeam,
        const PayloadEvidence& payload);
    /// `refusal` on a restricted Mac; on any other Mac nothing, without reading the installed
    /// team or the payload's evidence (so no notary request is made).
    static std::optional<AllowedSourcesRefusal> explainRefusal(
        const std::filesystem::path& installed, const std::filesystem::path& payload,
        const Reader& read, const TeamReader& installedTeam, const EvidenceReader& evidence);
    /// The same over the system reader and the signature tools.
    static std::optional<AllowedSourcesRefusal> explainRefusal(
        const SignatureTools& tools, const std::filesystem::path& installed,
        const std::filesystem::path& payload);
};

}  // namespace quellmark
