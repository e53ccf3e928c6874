#include "QuellmarkCore/security/reports/SecuritySystemStatus.hpp"

#include <filesystem>

namespace quellmark::SecuritySystemStatus {

namespace {

std::filesystem::path standardised(const std::filesystem::path& place) {
    auto normal = place.lexically_normal();
    // "/a/b/" and "/a/b" are one place.
    if (normal.has_relative_path() && normal.filename().empty()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace

const Url& path() {
    static const Url place = Url::fileUrl("/System/Library/CoreServices/Software Update.app");
    return place;
}

bool isSystem(const InstalledApp& app) {
    if (app.id != id || app.bundleID != id || !app.path.isFileUrl()) {
        return false;
    }
    return standardised(app.path.filePath()) == standardised(path().filePath());
}

ScanResult::StoredStatus make(std::string version) {
    InstalledApp app;
    app.id = std::string(id);
    app.bundleID = std::string(id);
    app.name = "macOS";
    app.path = path();
    app.shortVersion = std::move(version);
    app.buildVersion = "";
    app.finderName = "macOS";
    app.mechanism = UpdaterMechanism::none;

    ScanResult::StoredStatus row;
    row.app = std::move(app);
    row.kind = ScanResult::StoredStatus::Kind::upToDate;
    return row;
}

}  // namespace quellmark::SecuritySystemStatus
