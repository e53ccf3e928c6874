#pragma once
// Rows and results for the scan coordinator's tests.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark::testing {

/// A shared scan as an optional value, to compare with what a test expects (none for null).
inline std::optional<ScanResult> held(const std::shared_ptr<const ScanResult>& scan) {
    return scan ? std::optional<ScanResult>(*scan) : std::nullopt;
}

inline Date at(double secondsSinceReferenceDate) {
    return dates::fromSecondsSinceReferenceDate(secondsSinceReferenceDate);
}

inline InstalledApp app(const std::string& id, const std::string& name = "Editor") {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = name;
    app.path = Url::fileUrl("/Applications/" + name + ".app");
    app.shortVersion = "1.2";
    app.buildVersion = "120";
    return app;
}

/// The same application at another version, as after an update on disk.
inline InstalledApp newer(InstalledApp app, const std::string& version) {
    app.shortVersion = version;
    app.buildVersion = version + "0";
    return app;
}

inline ScanResult::StoredStatus row(const std::string& id, ScanResult::StoredStatus::Kind kind,
                                    const std::string& name = "Editor") {
    ScanResult::StoredStatus row;
    row.app = app(id, name);
    row.kind = kind;
    row.sourceReports = std::vector<SourceReport>{};
    return row;
}

inline ScanResult result(std::vector<ScanResult::StoredStatus> rows, std::int64_t revision = 0) {
    return ScanResult{at(700'000'000), std::move(rows), std::nullopt, std::nullopt, revision};
}

/// An inventory or diagnostic as its owner writes it; keys this program does not know yet too.
template <class Record>
Record record(const nlohmann::json& j) {
    return j.get<Record>();
}

inline HomebrewInventory inventory(int packages) {
    return record<HomebrewInventory>(
        {{"capturedAt", 700'000'100.25},
         {"executable", "/opt/homebrew/bin/brew"},
         {"packages", nlohmann::json::array({{{"token", "editor"}, {"count", packages}}})}});
}

/// Homebrew's problem at one of its steps (`step` tells problems apart).
inline UpdateRunDiagnostic problem(const std::string& step) {
    return UpdateRunDiagnostic::failure(UpdateRunDiagnostic::Stage::inventory,
                                        UpdateChannel::homebrew, "brew " + step + " failed");
}

}  // namespace quellmark::testing
