#pragma once
// Applications, offers, rows and items for the digest and list-order tests: only the fields the
// rules read.

#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark::testing {

inline InstalledApp digestApp(const std::string& id, std::string name = {},
                              std::string installed = "1.0") {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = name.empty() ? id : name;
    app.finderName = app.name;
    app.path = Url::fileUrl("/Applications/" + id + ".app");
    app.shortVersion = std::move(installed);
    return app;
}

inline AvailableUpdate digestOffer(const std::string& id, std::string offered = "2.0",
                                   UpdateChannel channel = UpdateChannel::sparkle,
                                   std::string installed = "1.0") {
    RemoteRelease release;
    release.latestVersion = std::move(offered);
    release.downloadURL = Url::parse("https://example.com/" + id + ".zip");
    return AvailableUpdate(digestApp(id, {}, std::move(installed)), channel, std::move(release));
}

inline ScanResult::StoredStatus offerRow(const AvailableUpdate& update) {
    ScanResult::StoredStatus row;
    row.app = update.app;
    row.kind = ScanResult::StoredStatus::Kind::updateAvailable;
    row.update = update;
    return row;
}

inline ScanResult::StoredStatus plainRow(const std::string& id, ScanResult::StoredStatus::Kind kind) {
    ScanResult::StoredStatus row;
    row.app = digestApp(id);
    row.kind = kind;
    return row;
}

inline DigestItem digestItemOf(AvailableUpdate update,
                               UpdateAttention attention = UpdateAttention::straightforward) {
    return DigestItem(std::move(update), attention);
}

/// The application ids of updates or items, in their order.
inline std::vector<std::string> appIDsOf(const std::vector<AvailableUpdate>& updates) {
    std::vector<std::string> ids;
    for (const auto& update : updates) {
        ids.push_back(update.app.id);
    }
    return ids;
}
inline std::vector<std::string> appIDsOf(const std::vector<DigestItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) {
        ids.push_back(item.update.app.id);
    }
    return ids;
}

}  // namespace quellmark::testing
