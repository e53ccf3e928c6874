#pragma once
// A release that must not be installed over an application: which refusal, for which version,
// and the evidence that explains it or later allows it to be lifted. Stored per application in
// the preferences and attached to an offered update while it still applies.
//
// A record is never changed in place: `writtenOver` and `liftedByTheServer` make the next one.
// Versions are compared as versions throughout, so a record for 2.0 holds for an offer of 2.0.0.
// Thread contract: a plain value; any thread. `applies` without a predicate asks the system's
// managed preferences, and `sentence` reads the running macOS version.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

    /// Whether the record still refuses an offer of `offered` on a Mac that runs the macOS
    /// `running` (as `SystemRequirement::versionString` writes it; empty when not known) at
    /// `now`. `restrictedToAppStore` is asked only for an App-Store-only refusal.
    bool applies(std::string_view offered, std::string_view running, Date now,
                 const std::function<bool()>& restrictedToAppStore) const;
    /// The same, asking the system whether this Mac allows App Store apps only.
    bool applies(std::string_view offered, std::string_view running, Date now) const;
    /// A Gatekeeper refusal is tried again a day after each refusal, until Gatekeeper has
    /// refused the version `kGatekeeperTriesPerRelease` times.
    bool gatekeeperLapsed(Date now) const;
    /// The record after the download address began serving another file: lifted, one more lift
    /// counted, the old served file forgotten.
    RefusedRelease liftedByTheServer() const;
    /// The record to store in place of the application's earlier one: a repeated refusal of the
    /// same version carries the earlier lift or Gatekeeper count forward; anything else is stored
    /// as it is.
    RefusedRelease writtenOver(const std::optional<RefusedRelease>& earlier) const;
    /// The sentence shown to the user: a fuller one where the evidence allows it, otherwise the
    /// refusal's own.
    std::string sentence() const;

    friend bool operator==(const RefusedRelease&, const RefusedRelease&) = default;
};

/// JSON: the field names as keys; `refusal` and `version` always written and required, every
/// other key written only when present and read as absent when missing or null. A value of the
/// wrong type, a refusal or failed-check text that names no case, or a bad nested evidence throws
/// JsonDecodeError. Dates are seconds since 2001-01-01.
void to_json(nlohmann::json& j, const RefusedRelease& record);
void from_json(const nlohmann::json& j, RefusedRelease& record);

}  // namespace quellmark
