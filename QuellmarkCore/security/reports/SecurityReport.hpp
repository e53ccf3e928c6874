#pragma once
// The findings of one application (`SecurityReport`) and the outcome of one security pass
// (`SecurityResults`), with the one test of whether an offered update is a security update and
// the carrying of results over to a new scan until a new pass ends.
// Thread contract: plain values; `isSecurityUpdate` asks `MachineFacts::current()` on each call
// and keeps nothing, so every operation may run on any thread.

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/security/reports/SecurityFinding.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct AvailableUpdate;
struct ScanResult;

/// The offered version a fixing version is compared with: the marketing version of a release
/// numbered by build, else the published version when the installed copy is read as a plain or
/// build-carrying version; nothing for every other reading (date stamps, part numbers, …).
namespace SecurityFixVersion {
std::optional<std::string> offered(const AvailableUpdate& update);
}

struct SecurityReport {
    std::string appID;
    std::vector<SecurityFinding> findings;  // strongest first

    SecurityReport() = default;
    /// Stores the findings in strength order without duplicates.
    SecurityReport(std::string appID, std::vector<SecurityFinding> findings);

    /// The findings of that section, in the report's order.
    std::vector<SecurityFinding> findingsIn(SecuritySection section) const;
    /// The section of the first (strongest) finding; none for an empty report.
    std::optional<SecuritySection> section() const;
    bool foundNothing() const { return findings.empty(); }
    /// Some fix or critical update is known for the application, whatever is offered.
    bool countsAsSecurityUpdate() const;
    /// A new developer: such an application never updates without the person.
    bool holdsAutomaticInstall() const;
    /// The offered update fixes a finding of this report.
    bool isSecurityUpdate(const AvailableUpdate& update) const;

    friend bool operator==(const SecurityReport&, const SecurityReport&) = default;
};

/// JSON: "appID" and "findings", both required; a bad finding fails the report. The stored order
/// is kept as it is.
void to_json(nlohmann::json& j, const SecurityReport& report);
void from_json(const nlohmann::json& j, SecurityReport& report);

struct SecurityResults {
    std::map<std::string, SecurityReport> reports;  // by application id
    std::optional<Date> checkedAt;
    std::vector<std::string> unfinishedChecks;

    static const SecurityResults& empty();

    const SecurityReport* reportFor(const std::string& appID) const;
    bool hasRun() const { return checkedAt.has_value(); }
    bool hasSecurityUpdate(const std::string& appID) const;
    std::set<std::string> securityUpdateIDs() const;
    /// The reports still valid for `newScan`: those whose application's row is the same in both
    /// scans (an id in neither counts as the same). Nothing kept, or no old scan: the empty
    /// results, so `hasRun` turns false until the next pass.
    SecurityResults carried(const ScanResult* oldScan, const ScanResult& newScan) const;

    friend bool operator==(const SecurityResults&, const SecurityResults&) = default;
};

}  // namespace quellmark
