// DigestModel::build: one scan and the preferences made into the digest.

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"
#include "QuellmarkCore/viewmodels/Digest.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/UncoveredList.hpp"

#include <algorithm>

namespace quellmark {
namespace {

bool digestTestHolds(const DigestModel::UpdateTest& test, const AvailableUpdate& update) {
    return test && test(update);
}

// The preferences read rows holding their update by value; a scan row shares it.
struct PinnedRowView {
    InstalledApp app;
    std::optional<AvailableUpdate> update;
};

std::vector<PinnedRowView> rowsWithUpdates(const ScanResult& scan) {
    std::vector<PinnedRowView> rows;
    for (const auto& status : scan.statuses) {
        if (status.update) {
            rows.push_back({status.app, *status.update});
        }
    }
    return rows;
}

std::vector<InstalledApp> scannedApps(const ScanResult& scan) {
    std::vector<InstalledApp> apps;
    apps.reserve(scan.statuses.size());
    for (const auto& status : scan.statuses) {
        apps.push_back(status.app);
    }
    return apps;
}

}  // namespace

Digest DigestModel::build(const ScanResult& from, const UpdatePreferences& preferences,
                          const AttentionRules& rules, const KnownAttentions& known,
                          bool promptless, bool passwordMayBeAsked, const Settled& settled,
                          const UpdateTest& routesThroughHomebrew, const UpdateTest& needsAdmin,
                          Date now) {
    const std::vector<AvailableUpdate> offered =
        AppListModel::offeredUpdates(from, preferences, now);

    // A package the person reviews in the vendor's installer, unless Homebrew runs the update.
    const auto opensForReview = [&](const AvailableUpdate& update) {
        return preferences.openPackagesForReview && isPackage(update) &&
               !digestTestHolds(routesThroughHomebrew, update);
    };

    std::vector<DigestItem> needsAttention;
    std::vector<DigestItem> straightforward;
    for (const AvailableUpdate& update : offered) {
        DigestItem item;
        if (update.channel == UpdateChannel::appStore) {
            item = DigestItem(update, UpdateAttention::straightforward);
        } else {
            std::optional<UpdateAttention> remembered;
            if (const auto entry = known.find(update.app.id);
                entry != known.end() && entry->second.applies(update.release.latestVersion)) {
                remembered = entry->second.attention;
            }
            const bool reviews = opensForReview(update);
            if (!remembered && promptless && isPackage(update) && !reviews) {
                item = DigestItem(update, UpdateAttention::straightforward, true);
            } else {
                item = DigestItem(update, remembered ? *remembered : rules.attention(update),
                                  promptless, passwordMayBeAsked && !promptless, reviews);
            }
        }
        (item.attention == UpdateAttention::straightforward ? straightforward : needsAttention)
            .push_back(std::move(item));
    }

    std::int64_t knownBytes = 0;
    std::size_t passwordCount = 0;
    std::size_t storeCount = 0;
    for (const AvailableUpdate& update : offered) {
        if (!update.isWaiting(settled)) {
            continue;
        }
        knownBytes += update.release.fileSizeBytes.value_or(0);
        const bool store = update.channel == UpdateChannel::appStore;
        storeCount += store ? 1 : 0;
        if (!promptless && update.hasDownload() && !update.unverifiable && !update.refusal &&
            !store && !opensForReview(update) &&
            (digestTestHolds(needsAdmin, update) || isPackage(update))) {
            ++passwordCount;
        }
    }

    const std::size_t uncoveredCount =
        UncoveredList::visible(from.statuses, preferences.ignoredAppIDs(scannedApps(from))).size();

    std::vector<PinnedUpdate> pinned = preferences.pinnedUpdates(rowsWithUpdates(from), now);
    std::erase_if(pinned, [&](const PinnedUpdate& entry) { return settled.contains(entry.id()); });

    return Digest(std::move(needsAttention), std::move(straightforward), uncoveredCount, knownBytes,
                  passwordCount, storeCount, settled, std::move(pinned));
}

}  // namespace quellmark
