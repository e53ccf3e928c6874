// The older releases an application's own feed still offers that this Mac could run.

#include "QuellmarkCore/sources/SourceRequests.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleItemRules.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleReleaseLine.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <exception>

namespace quellmark {

using namespace sparkle_items;

std::vector<RemoteRelease> SparkleSource::releaseHistory(const InstalledApp& app,
                                                         std::stop_token stop,
                                                         const SourceContext& context) {
    const auto address = feedAddress(app);
    if (!address || address->host().empty() || unicode::lowercased(app.id) == kDiscontinuedAppID) {
        return {};
    }
    AppcastFeed feed;
    try {
        feed = appcast(*address, stop, requestContext(context));
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // The history is extra information: a feed that cannot be read has none to give.
        return {};
    }
    std::vector<AppcastItem> installable;
    for (const auto& item : feed.items) {
        if (!item.isInformationOnly(app.buildVersion)) {
            installable.push_back(item);
        }
    }
    const auto line = SparkleReleaseLine::channel(installable, app.shortVersion);
    auto releases = olderReleases(installable, architecture_, currentOSVersion_,
                                  preferenceFor(app.id), line, address);
    for (auto& release : releases) {
        release.sourceConfirmedAt = feed.sourceConfirmedAt;
    }
    return releases;
}

std::vector<RemoteRelease> SparkleSource::olderReleases(const std::vector<AppcastItem>& items,
                                                        std::string_view architecture,
                                                        std::string_view os,
                                                        SourceChannelPreference preference,
                                                        const std::optional<std::string>& line,
                                                        const std::optional<Url>& feed) {
    std::vector<const AppcastItem*> kept;
    for (const auto& item : items) {
        if (permits(item, preference, line) && fitsMaximum(item, os) &&
            !(architecture == kIntel && namesAppleSilicon(item.hardwareRequirements)) &&
            hasUsableEnclosure(item, architecture) && fitsMinimum(item, os)) {
            kept.push_back(&item);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const AppcastItem* a, const AppcastItem* b) {
        return isNewer(a->version, b->version);
    });
    if (kept.size() < 2) {
        return {};
    }
    const auto newest = newestPublication(items);
    std::vector<RemoteRelease> releases;
    releases.reserve(kept.size() - 1);
    for (auto it = kept.begin() + 1; it != kept.end(); ++it) {
        RemoteRelease release = remoteRelease(**it, architecture, line, feed);
        release.sourceLatestReleaseDate = newest;
        releases.push_back(std::move(release));
    }
    return releases;
}

}  // namespace quellmark
