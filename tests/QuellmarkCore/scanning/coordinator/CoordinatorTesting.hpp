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

/// A snapshot of `packages` outdated formulae ("tool1", "tool2", ...), so that inventories of
/// different counts differ.
inline HomebrewInventory inventory(int packages) {
    std::vector<HomebrewPackage> listed;
    for (int i = 1; i <= packages; ++i) {
        HomebrewPackage tool;
        tool.name = "tool" + std::to_string(i);
        tool.fullName = tool.name;
        tool.tap = "homebrew/core";
        tool.installedVersions = {"1.0"};
        tool.availableVersion = "1.1";
        tool.isOutdated = true;
        tool.installedOnRequest = true;
        tool.appPaths = std::vector<std::string>{};
        listed.push_back(std::move(tool));
    }
    return HomebrewInventory(at(700'000'100.25), std::filesystem::path("/opt/homebrew/bin/brew"),
                             std::move(listed));
}

/// Homebrew's problem at one of its steps (`step` tells problems apart).
inline UpdateRunDiagnostic problem(const std::string& step) {
    return UpdateRunDiagnostic::failure(UpdateRunDiagnostic::Stage::inventory,
                                        UpdateChannel::homebrew, "brew " + step + " failed");
}

}  // namespace quellmark::testing
