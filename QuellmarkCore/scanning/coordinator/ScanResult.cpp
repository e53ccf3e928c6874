#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

#include <algorithm>
#include <array>

#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"

namespace quellmark {

using Kind = ScanResult::StoredStatus::Kind;

namespace {

constexpr std::array<std::pair<Kind, std::string_view>, 6> kKindNames = {{
    {Kind::upToDate, "upToDate"},
    {Kind::updateAvailable, "updateAvailable"},
    {Kind::managed, "managed"},
    {Kind::selfUpdating, "selfUpdating"},
    {Kind::checkFailed, "checkFailed"},
    {Kind::uncovered, "uncovered"},
}};

}  // namespace

std::string_view rawValue(Kind kind) {
    for (const auto& [candidate, name] : kKindNames) {
        if (candidate == kind) {
            return name;
        }
    }
    return "uncovered";
}

std::optional<Kind> storedStatusKindFromRawValue(std::string_view text) {
    for (const auto& [kind, name] : kKindNames) {
        if (name == text) {
            return kind;
        }
    }
    return std::nullopt;
}

// --- Rows ---

ScanResult::StoredStatus ScanResult::StoredStatus::fromVerdict(
    const AppStatus& verdict, std::vector<std::string> failedSources,
    std::vector<SourceReport> sourceReports, std::optional<Url> vendorPage) {
    StoredStatus row;
    std::visit(Overloaded{
                   [&](const AppStatus::UpToDate& v) {
                       row.app = v.app;
                       row.kind = Kind::upToDate;
                       row.resolvedBy = v.source;
                   },
                   [&](const AppStatus::UpdateAvailable& v) {
                       row.app = v.update.app;
                       row.kind = Kind::updateAvailable;
                       row.update = v.update;
                       row.resolvedBy = v.update.channel;
                   },
                   [&](const AppStatus::Managed& v) {
                       row.app = v.app;
                       row.kind = Kind::managed;
                       row.managedBy = v.by;
                   },
                   [&](const AppStatus::SelfUpdating& v) {
                       row.app = v.app;
                       row.kind = Kind::selfUpdating;
                       row.latestSelfUpdating = v.latest;
                       row.resolvedBy = v.source;
                   },
                   [&](const AppStatus::CheckFailed& v) {
                       row.app = v.app;
                       row.kind = Kind::checkFailed;
                       row.errorDescription = v.reason;
                       row.vendorPage = vendorPage;
                   },
                   [&](const AppStatus::Uncovered& v) {
                       row.app = v.app;
                       row.kind = Kind::uncovered;
                       row.vendorPage = vendorPage;
                   },
               },
               verdict.value());
    row.failedSources = std::move(failedSources);
    row.sourceReports = std::move(sourceReports);
    return row;
}

ScanResult::StoredStatus ScanResult::StoredStatus::reread(Date at) const {
    StoredStatus row = *this;
    row.rereadAt = at;
    return row;
}

AnnouncedUpgrade::Row ScanResult::StoredStatus::announcementRow() const {
    AnnouncedUpgrade::Row row;
    row.appID = app.id;
    row.bundleID = app.bundleID;
    row.path = app.path.filePath();
    row.displayName = app.displayName();
    row.isUpToDate = kind == Kind::upToDate;
    if (update) {
        row.update = AnnouncedUpgrade::Row::OfferedRelease{update->release.versionIsBuildNumber,
                                                           update->release.shownVersion()};
    }
    if (sourceReports) {
        for (const auto& report : *sourceReports) {
            row.reportedUpgrades.push_back(report.announcedUpgrade);
        }
    }
    return row;
}

// --- Derivations ---

ScanResult ScanResult::noting(UpdateRunDiagnostic problem) const {
    ScanResult result = *this;
    result.homebrewProblem = std::move(problem);
    return result;
}

ScanResult ScanResult::replacingHomebrew(HomebrewInventory inventory) const {
    ScanResult result = *this;
    result.homebrew = std::move(inventory);
    result.homebrewProblem.reset();
    return result;
}

ScanResult ScanResult::carryingForwardHomebrew(const ScanResult* previous) const& {
    return ScanResult(*this).carryingForwardHomebrew(previous);
}

ScanResult ScanResult::carryingForwardHomebrew(const ScanResult* previous) && {
    if (!homebrew && previous && previous->homebrew) {
        homebrew = previous->homebrew;
    }
    return std::move(*this);
}

ScanResult ScanResult::replacing(const StoredStatus& row) const {
    ScanResult result = *this;
    const auto it = std::find_if(result.statuses.begin(), result.statuses.end(),
                                 [&](const StoredStatus& s) { return s.app.id == row.app.id; });
    if (it != result.statuses.end()) {
        *it = row;
    }
    return result;
}

ScanResult ScanResult::removing(std::string_view rowID) const {
    ScanResult result = *this;
    std::erase_if(result.statuses, [&](const StoredStatus& s) { return s.app.id == rowID; });
    return result;
}

bool ScanResult::answeredNothing() const {
    const bool answered = std::any_of(statuses.begin(), statuses.end(), [](const StoredStatus& s) {
        return s.kind == Kind::upToDate || s.kind == Kind::updateAvailable;
    });
    if (answered) {
        return false;
    }
    return std::any_of(statuses.begin(), statuses.end(),
                       [](const StoredStatus& s) { return s.kind == Kind::checkFailed; });
}

std::map<std::string, Date> ScanResult::rereadTimes() const {
    std::map<std::string, Date> times;
    for (const auto& row : statuses) {
        if (row.rereadAt && *row.rereadAt > scannedAt) {
            times[row.app.id] = *row.rereadAt;
        }
    }
    return times;
}

ScanResult ScanResult::applying(const SingleAppRescan::Outcome& outcome) const {
    using Outcome = SingleAppRescan::Outcome;
    return std::visit(Overloaded{
                          [&](const Outcome::Replaced& o) {
                              ScanResult result = replacing(o.row);
                              if (o.homebrew) {
                                  result = result.replacingHomebrew(*o.homebrew);
                              }
                              return result;
                          },
                          [&](const Outcome::Removed& o) { return removing(o.rowID); },
                          [&](const Outcome::Unanswered&) { return *this; },
                          [&](const Outcome::Superseded&) { return *this; },
                      },
                      outcome.value);
}

std::optional<std::set<std::string>> ScanResult::rowsRewritten(
    const std::optional<ScanResult>& earlier) const {
    if (!earlier || earlier->scannedAt != scannedAt || earlier->homebrew != homebrew) {
        return std::nullopt;
    }
    return rowsDiffering(*earlier);
}

std::set<std::string> ScanResult::rowsDiffering(const ScanResult& earlier) const {
    // The first row of each ID speaks for it; later duplicates are ignored.
    const auto firstRows = [](const ScanResult& result) {
        std::map<std::string_view, const StoredStatus*> rows;
        for (const auto& row : result.statuses) {
            rows.try_emplace(row.app.id, &row);
        }
        return rows;
    };
    const auto before = firstRows(earlier);
    const auto after = firstRows(*this);
    std::set<std::string> differing;
    for (const auto& [id, row] : before) {
        const auto it = after.find(id);
        if (it == after.end() || !(*it->second == *row)) {
            differing.emplace(id);
        }
    }
    for (const auto& [id, row] : after) {
        if (!before.contains(id)) {
            differing.emplace(id);
        }
    }
    return differing;
}

// --- JSON ---

void to_json(nlohmann::json& j, Kind kind) {
    j = std::string(rawValue(kind));
}

void from_json(const nlohmann::json& j, Kind& kind) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The row kind is not a text.",
                              std::string("found ") + j.type_name());
    }
    const auto decoded = storedStatusKindFromRawValue(j.get_ref<const std::string&>());
    if (!decoded) {
        throw JsonDecodeError({}, "The row kind is not one this program knows.",
                              "kind " + j.get<std::string>());
    }
    kind = *decoded;
}

void to_json(nlohmann::json& j, const ScanResult::StoredStatus& row) {
    j = nlohmann::json::object();
    j["app"] = row.app;
    j["kind"] = row.kind;
    if (row.update) {
        j["update"] = *row.update;
    }
    json::setOptional(j, "managedBy", row.managedBy);
    json::setOptional(j, "latestSelfUpdating", row.latestSelfUpdating);
    json::setOptional(j, "resolvedBy", row.resolvedBy);
    json::setOptional(j, "errorDescription", row.errorDescription);
    j["failedSources"] = row.failedSources;
    json::setOptional(j, "sourceReports", row.sourceReports);
    json::setOptional(j, "vendorPage", row.vendorPage);
    json::setOptional(j, "rereadAt", row.rereadAt);
}

void from_json(const nlohmann::json& j, ScanResult::StoredStatus& row) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The row is not an object.");
    }
    ScanResult::StoredStatus decoded;
    decoded.app = json::required<InstalledApp>(j, "app");
    decoded.kind = json::required<Kind>(j, "kind");
    decoded.update = json::optionalStrict<AvailableUpdate>(j, "update");
    decoded.managedBy = json::optional<ManagedSource>(j, "managedBy");
    decoded.latestSelfUpdating = json::optionalStrict<std::string>(j, "latestSelfUpdating");
    decoded.resolvedBy = json::optionalStrict<UpdateChannel>(j, "resolvedBy");
    decoded.errorDescription = json::optionalStrict<std::string>(j, "errorDescription");
    decoded.failedSources = json::optionalStrict<std::vector<std::string>>(j, "failedSources")
                                .value_or(std::vector<std::string>{});
    decoded.sourceReports = json::optionalStrict<std::vector<SourceReport>>(j, "sourceReports");
    decoded.vendorPage = json::optionalStrict<Url>(j, "vendorPage");
    decoded.rereadAt = json::optional<Date>(j, "rereadAt");
    row = std::move(decoded);
}

void to_json(nlohmann::json& j, const ScanResult& result) {
    j = nlohmann::json::object();
    j["scannedAt"] = result.scannedAt;
    j["statuses"] = result.statuses;
    json::setOptional(j, "homebrew", result.homebrew);
    json::setOptional(j, "homebrewProblem", result.homebrewProblem);
    j["revision"] = result.revision;
}

void from_json(const nlohmann::json& j, ScanResult& result) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The scan is not an object.");
    }
    ScanResult decoded;
    decoded.scannedAt = json::required<Date>(j, "scannedAt");
    decoded.statuses = json::required<std::vector<ScanResult::StoredStatus>>(j, "statuses");
    decoded.homebrew = json::optional<HomebrewInventory>(j, "homebrew");
    decoded.homebrewProblem = json::optional<UpdateRunDiagnostic>(j, "homebrewProblem");
    decoded.revision = json::valueOr<std::int64_t>(j, "revision", 0);
    result = std::move(decoded);
}

}  // namespace quellmark
