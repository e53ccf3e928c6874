#pragma once
// Applications and offers for the preference tests: only the fields the decisions read.

#include <string>

#include "QuellmarkCore/models/AvailableUpdate.hpp"

namespace quellmark::testing {

inline InstalledApp appWithID(const std::string& id, std::string shortVersion = "1.0") {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = id;
    app.path = Url::fileUrl("/Applications/" + id + ".app");
    app.shortVersion = std::move(shortVersion);
    return app;
}

inline AvailableUpdate updateOf(const std::string& id, std::string installed, std::string offered,
                                UpdateChannel channel = UpdateChannel::sparkle) {
    RemoteRelease release;
    release.latestVersion = std::move(offered);
    release.downloadURL = Url::parse("https://example.com/" + id + ".zip");
    return AvailableUpdate(appWithID(id, std::move(installed)), channel, std::move(release));
}

}  // namespace quellmark::testing
