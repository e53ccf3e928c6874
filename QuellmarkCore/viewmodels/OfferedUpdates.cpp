#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

#include <algorithm>

namespace quellmark {

std::vector<AvailableUpdate> AppListModel::offeredUpdates(const ScanResult& scan,
                                                          const UpdatePreferences& preferences,
                                                          Date now) {
    std::vector<AvailableUpdate> offered;
    for (const auto& row : scan.statuses) {
        if (row.update && preferences.shouldOffer(*row.update, now)) {
            offered.push_back(*row.update);
        }
    }
    return offered;
}

std::vector<AvailableUpdate> AppListModel::countedUpdates(const ScanResult& scan,
                                                          const UpdatePreferences& preferences,
                                                          const Settled& settled, Date now) {
    auto updates = offeredUpdates(scan, preferences, now);
    std::erase_if(updates,
                  [&](const AvailableUpdate& update) { return !update.isWaiting(settled); });
    return updates;
}

std::size_t AppListModel::updateCount(const ScanResult& scan, const UpdatePreferences& preferences,
                                      const Settled& settled, Date now) {
    std::size_t count = 0;
    for (const auto& row : scan.statuses) {
        if (row.update && row.update->isWaiting(settled) &&
            preferences.shouldOffer(*row.update, now)) {
            ++count;
        }
    }
    return count;
}

std::size_t AppListModel::updateCount(const ScanResult& scan) {
    return static_cast<std::size_t>(
        std::ranges::count_if(scan.statuses, [](const ScanResult::StoredStatus& row) {
            return row.kind == ScanResult::StoredStatus::Kind::updateAvailable;
        }));
}

}  // namespace quellmark
