#pragma once
// One thing a security check found about one installed application, and the order and
// de-duplication every list of findings goes through.
//
// The constructor mends what its callers may pass carelessly: an empty text is stored as absent
// and a source link that is not https is dropped, so a finding never carries a link the program
// would refuse to open. Reading a stored finding checks the link's scheme the same way.
// The texts (`title`, `tag`, `detail`) are made afresh on each read, so a change of locale shows.
// Thread contract: plain values and pure functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct AvailableUpdate;

/// The section of the Security page a finding belongs to.
enum class SecuritySection : std::uint8_t { securityUpdates, worthALook, trust };
inline constexpr std::array<SecuritySection, 3> kAllSecuritySections = {
    SecuritySection::securityUpdates, SecuritySection::worthALook, SecuritySection::trust};
std::string_view rawValue(SecuritySection value);
std::optional<SecuritySection> securitySectionFromRawValue(std::string_view text);
/// "Security updates", "Worth a look", "Trust".
std::string title(SecuritySection value);

/// How strong the evidence of a finding is; the raw values are numbered ("1", "2a", …).
enum class SecurityLayer : std::uint8_t {
    verifiedFix,
    criticalUpdate,
    releaseNotes,
    outdatedEngine,
    noLongerUpdated,
    trust,
};
inline constexpr std::array<SecurityLayer, 6> kAllSecurityLayers = {
    SecurityLayer::verifiedFix,    SecurityLayer::criticalUpdate,  SecurityLayer::releaseNotes,
    SecurityLayer::outdatedEngine, SecurityLayer::noLongerUpdated, SecurityLayer::trust};
std::string_view rawValue(SecurityLayer value);
std::optional<SecurityLayer> securityLayerFromRawValue(std::string_view text);
SecuritySection sectionOf(SecurityLayer value);
/// True for `verifiedFix` and `criticalUpdate`.
bool countsAsSecurityUpdate(SecurityLayer value);
/// JSON: the raw value; any other text, or a value that is not a text, throws JsonDecodeError.
void to_json(nlohmann::json& j, SecurityLayer value);
void from_json(const nlohmann::json& j, SecurityLayer& value);

struct SecurityFinding {
    enum class Kind : std::uint8_t {
        securityFix,
        criticalUpdate,
        releaseNotesMentionSecurity,
        outdatedEngine,
        noLongerUpdated,
        notNotarized,
        signatureBroken,
        unsigned_,  // raw value "unsigned"
        developerChanged,
    };
    static constexpr std::array<Kind, 9> allKinds = {
        Kind::securityFix,     Kind::criticalUpdate,  Kind::releaseNotesMentionSecurity,
        Kind::outdatedEngine,  Kind::noLongerUpdated, Kind::notNotarized,
        Kind::signatureBroken, Kind::unsigned_,       Kind::developerChanged};

    /// Where the evidence came from; the declaration order is the strength order's second key.
    enum class EvidenceSource : std::uint8_t {
        curated,
        sofa,
        homebrew,
        github,
        appcast,
        releaseNotes,
        electron,
        sparkleFramework,
        catalog,
        codeSignature,
    };
    static constexpr std::array<EvidenceSource, 10> allEvidenceSources = {
        EvidenceSource::curated,  EvidenceSource::sofa,
        EvidenceSource::homebrew, EvidenceSource::github,
        EvidenceSource::appcast,  EvidenceSource::releaseNotes,
        EvidenceSource::electron, EvidenceSource::sparkleFramework,
        EvidenceSource::catalog,  EvidenceSource::codeSignature};

    Kind kind = Kind::securityFix;
    EvidenceSource evidence = EvidenceSource::curated;
    std::optional<std::string> fixedIn;
    std::optional<Url> sourceURL;  // https only
    std::optional<std::string> subject;
    std::optional<std::string> previous;
    std::optional<Date> lastRelease;
    std::optional<std::string> quote;

    /// The fields a new finding may carry; every producer goes through `make`.
    struct Fields {
        Kind kind = Kind::securityFix;
        EvidenceSource evidence = EvidenceSource::curated;
        std::optional<std::string> fixedIn{};
        std::optional<Url> sourceURL{};
        std::optional<std::string> subject{};
        std::optional<std::string> previous{};
        std::optional<Date> lastRelease{};
        std::optional<std::string> quote{};
    };
    /// A new finding: empty texts stored as absent (spaces stay), a link kept only when https.
    static SecurityFinding make(Fields fields);

    SecurityLayer layer() const;
    SecuritySection section() const { return sectionOf(layer()); }
    bool countsAsSecurityUpdate() const;

    /// The one-line statement. `locale` empty: the current locale.
    std::string title(std::string_view locale = {}) const;
    /// The short label of row tags.
    std::string tag() const;
    /// The second line, for fixes with a version and for quoted release notes.
    std::optional<std::string> detail() const;
    /// Only an outdated engine, and only when an update is offered.
    bool mayBeFixed(const AvailableUpdate* offered) const;

    /// `a` comes before `b` in strength order (kind, evidence, fixing version, then texts).
    static bool strongestFirst(const SecurityFinding& a, const SecurityFinding& b);
    /// Strongest first, without equal findings, and one security fix per fixing version (the
    /// earliest evidence source wins).
    static std::vector<SecurityFinding> ordered(std::vector<SecurityFinding> findings);

    friend bool operator==(const SecurityFinding&, const SecurityFinding&) = default;
};

std::string_view rawValue(SecurityFinding::Kind value);
std::optional<SecurityFinding::Kind> securityFindingKindFromRawValue(std::string_view text);
std::string_view rawValue(SecurityFinding::EvidenceSource value);
std::optional<SecurityFinding::EvidenceSource> evidenceSourceFromRawValue(std::string_view text);
/// Lower comes first in the strength order.
int precedence(SecurityFinding::Kind value);

/// JSON: "kind" and "evidence" as raw values, required; the six optional fields written only when
/// present ("lastRelease" as seconds since 2001). An unknown kind or source, or a present value of
/// the wrong type, throws JsonDecodeError. Texts are kept as stored; a "sourceURL" that is not
/// https reads as absent, so a stored plain link can never be opened.
void to_json(nlohmann::json& j, const SecurityFinding& finding);
void from_json(const nlohmann::json& j, SecurityFinding& finding);

}  // namespace quellmark
