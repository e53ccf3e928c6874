#pragma once
// Offers and rows for the managed-row, no-download and subtitle tests: only the fields the rules
// read. The bundle identifiers pick catalogue entries: "com.bresink." releases come through the
// developer's own updater, "com.topazlabs." applications are managed by their vendor and answered
// by Homebrew.

#include <functional>
#include <set>
#include <string>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark::testing {

inline constexpr const char* kReleaseUpdaterApp = "com.bresink.system.tinkertool";
inline constexpr const char* kReleaseUpdaterID = "com.bresink.system.softwareupdater";
inline constexpr const char* kAnsweredApp = "com.topazlabs.gigapixel";

inline AvailableUpdate managedOffer(const std::string& bundleID,
                                    UpdateChannel channel = UpdateChannel::sparkle,
                                    bool withDownload = false, std::string installed = "1.0") {
    InstalledApp app;
    app.id = bundleID;
    app.bundleID = bundleID;
    app.name = bundleID;
    app.finderName = bundleID;
    app.path = Url::fileUrl("/Applications/" + bundleID + ".app");
    app.shortVersion = std::move(installed);
    RemoteRelease release;
    release.latestVersion = "2.0";
    if (withDownload) {
        release.downloadURL = Url::parse("https://example.com/" + bundleID + ".zip");
    }
    return AvailableUpdate(std::move(app), channel, std::move(release));
}

inline std::function<bool(const std::string&)> installedSet(std::set<std::string> ids) {
    return [ids = std::move(ids)](const std::string& id) { return ids.contains(id); };
}

inline Url pageUrl(const std::string& path) {
    return *Url::parse("https://example.com/" + path);
}

}  // namespace quellmark::testing
