#pragma once
// A release that must not be installed over an application: which refusal, for which version,
// and the evidence that explains it or later allows it to be lifted. Stored per application in
// the preferences and attached to an offered update while it still applies.
//
// Only the record and its stored form are here so far; the decisions over it (whether it still
// applies, rewriting, lifting, its sentence) come with the install checks.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "QuellmarkCore/install/InstalledBuildEvidence.hpp"
#include "QuellmarkCore/install/ReleaseRefusal.hpp"
#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/install/TrustCheck.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct RefusedRelease {
    ReleaseRefusal refusal = ReleaseRefusal::differentApp;
    std::string version;  // the refused release's version, as offered
    std::optional<std::string> requiresMacOS;
    std::optional<std::string> appName;
    std::optional<InstalledBuildEvidence> installedBuild;
    std::optional<bool> identifierJudged;
    std::optional<bool> install4jApplicationJudged;
    std::optional<std::string> caskToken;
    std::optional<bool> keyRotationJudged;
    std::optional<bool> servedJudged;
    std::optional<ServedFile> served;
    std::optional<std::int64_t> servedLifts;
    std::optional<bool> lifted;
    std::optional<bool> unsignedBuilds;
    std::optional<TrustCheck> failedCheck;
    std::optional<Date> judgedAt;
    std::optional<std::int64_t> gatekeeperRefusals;
    std::optional<bool> gatekeeperSameDeveloper;

    /// How many times the download address may lift the refusal of one version.
    static constexpr std::int64_t kLiftsPerRelease = 2;
    /// After this time a Gatekeeper refusal lapses and the update is tried again.
    static constexpr std::chrono::seconds kGatekeeperRecheckDelay{86'400};
    /// A Gatekeeper refusal lapses only while fewer refusals of the version are recorded.
    static constexpr std::int64_t kGatekeeperTriesPerRelease = 3;

    friend bool operator==(const RefusedRelease&, const RefusedRelease&) = default;
};

/// JSON: the field names as keys; `refusal` and `version` always written and required, every
/// other key written only when present and read as absent when missing or null. A value of the
/// wrong type, a refusal or failed-check text that names no case, or a bad nested evidence throws
/// JsonDecodeError. Dates are seconds since 2001-01-01.
void to_json(nlohmann::json& j, const RefusedRelease& record);
void from_json(const nlohmann::json& j, RefusedRelease& record);

}  // namespace quellmark
