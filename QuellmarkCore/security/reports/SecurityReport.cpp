#include "QuellmarkCore/security/reports/SecurityReport.hpp"

#include <algorithm>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

std::string trimmedHorizontally(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool sameVersion(const std::string& a, const std::string& b) {
    return AppVersion::isComparable(a) && AppVersion::isComparable(b) &&
           AppVersion::compare(a, b) == ComparisonResult::same;
}

// A refusal of this Mac rules the offer out; others leave the findings to decide.
bool refusalRulesOut(const AvailableUpdate& update) {
    if (!update.refusal) {
        return false;
    }
    switch (update.refusal->refusal) {
        case ReleaseRefusal::needsNewerMacOS:
        case ReleaseRefusal::needsAppleSilicon:
            return true;
        case ReleaseRefusal::wrongArchitecture:
            return !MachineFacts::current()->runsOnAppleSilicon();
        default:
            return false;
    }
}

std::map<std::string, const ScanResult::StoredStatus*> firstStatusByID(const ScanResult& scan) {
    std::map<std::string, const ScanResult::StoredStatus*> byID;
    for (const auto& status : scan.statuses) {
        byID.emplace(status.app.id, &status);  // the first of a repeated id stays
    }
    return byID;
}

}  // namespace

std::optional<std::string> SecurityFixVersion::offered(const AvailableUpdate& update) {
    const RemoteRelease& release = update.release;
    if (release.versionIsBuildNumber.value_or(false)) {
        if (!release.marketingVersion) {
            return std::nullopt;
        }
        auto marketing = trimmedHorizontally(*release.marketingVersion);
        if (marketing.empty()) {
            return std::nullopt;
        }
        return marketing;
    }
    const auto reading = VersionVerdicts::installedReading(release, update.app, update.channel);
    if (reading.is<InstalledReading::TrailingBuildNumber>() ||
        reading.is<InstalledReading::TruncatedBuild>() ||
        reading.is<InstalledReading::Marketing>()) {
        return SupportedAppCatalog::comparablePublishedVersion(update.app.bundleID,
                                                               release.latestVersion);
    }
    return std::nullopt;
}

SecurityReport::SecurityReport(std::string appID, std::vector<SecurityFinding> findings)
    : appID(std::move(appID)), findings(SecurityFinding::ordered(std::move(findings))) {}

std::vector<SecurityFinding> SecurityReport::findingsIn(SecuritySection wanted) const {
    std::vector<SecurityFinding> result;
    std::copy_if(findings.begin(), findings.end(), std::back_inserter(result),
                 [&](const SecurityFinding& f) { return f.section() == wanted; });
    return result;
}

std::optional<SecuritySection> SecurityReport::section() const {
    if (findings.empty()) {
        return std::nullopt;
    }
    return findings.front().section();
}

bool SecurityReport::countsAsSecurityUpdate() const {
    return std::any_of(findings.begin(), findings.end(),
                       [](const SecurityFinding& f) { return f.countsAsSecurityUpdate(); });
}

bool SecurityReport::holdsAutomaticInstall() const {
    return std::any_of(findings.begin(), findings.end(), [](const SecurityFinding& f) {
        return f.kind == SecurityFinding::Kind::developerChanged;
    });
}

bool SecurityReport::isSecurityUpdate(const AvailableUpdate& update) const {
    if (refusalRulesOut(update) || findings.empty()) {
        return false;
    }
    const auto offered = SecurityFixVersion::offered(update);
    const std::string& latest = update.release.latestVersion;
    for (const auto& finding : findings) {
        switch (finding.kind) {
            case SecurityFinding::Kind::securityFix:
                if (finding.fixedIn && offered && AppVersion::isComparable(*finding.fixedIn) &&
                    AppVersion::isComparable(*offered) &&
                    AppVersion::compare(*offered, *finding.fixedIn) !=
                        ComparisonResult::ascending) {
                    return true;
                }
                break;
            case SecurityFinding::Kind::criticalUpdate:
                if (!finding.fixedIn || *finding.fixedIn == latest ||
                    sameVersion(*finding.fixedIn, latest)) {
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

void to_json(nlohmann::json& j, const SecurityReport& report) {
    j = nlohmann::json::object();
    j["appID"] = report.appID;
    j["findings"] = report.findings;
}

void from_json(const nlohmann::json& j, SecurityReport& report) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The security report is not an object.");
    }
    SecurityReport read;
    read.appID = json::required<std::string>(j, "appID");
    // Kept in the stored order: the strength order is the maker's, not the reader's.
    read.findings = json::required<std::vector<SecurityFinding>>(j, "findings");
    report = std::move(read);
}

const SecurityResults& SecurityResults::empty() {
    static const SecurityResults none;
    return none;
}

const SecurityReport* SecurityResults::reportFor(const std::string& appID) const {
    const auto found = reports.find(appID);
    return found == reports.end() ? nullptr : &found->second;
}

bool SecurityResults::hasSecurityUpdate(const std::string& appID) const {
    const auto* report = reportFor(appID);
    return report != nullptr && report->countsAsSecurityUpdate();
}

std::set<std::string> SecurityResults::securityUpdateIDs() const {
    std::set<std::string> ids;
    for (const auto& [key, report] : reports) {
        if (report.countsAsSecurityUpdate()) {
            ids.insert(report.appID);
        }
    }
    return ids;
}

SecurityResults SecurityResults::carried(const ScanResult* oldScan,
                                         const ScanResult& newScan) const {
    if (oldScan == nullptr || reports.empty()) {
        return empty();
    }
    const auto before = firstStatusByID(*oldScan);
    const auto after = firstStatusByID(newScan);
    SecurityResults kept;
    for (const auto& [id, report] : reports) {
        const auto was = before.find(id);
        const auto now = after.find(id);
        const bool inOld = was != before.end();
        const bool inNew = now != after.end();
        const bool unchanged =
            (!inOld && !inNew) || (inOld && inNew && *was->second == *now->second);
        if (unchanged) {
            kept.reports.emplace(id, report);
        }
    }
    if (kept.reports.empty()) {
        return empty();
    }
    kept.checkedAt = checkedAt;
    kept.unfinishedChecks = unfinishedChecks;
    return kept;
}

}  // namespace quellmark
