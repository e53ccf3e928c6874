#pragma once
// What the controller derives from its scan and preferences on first use, and the key of the
// list's cached sections. Reset as a whole whenever the scan or the preferences change.
//
// Thread contract: plain values; the controller's main thread.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"
#include "QuellmarkCore/viewmodels/AppListOrder.hpp"
#include "QuellmarkCore/viewmodels/AppListStatus.hpp"

namespace quellmark {

/// What one list of sections is built for: the search, the grouping, the filter and the hiding
/// of self-updating applications.
struct SectionsKey {
    std::string filter;
    bool groupedBySource = false;
    bool groupedByStatus = true;
    AppListShow showing = AppListShow::all();
    bool hidingSelfUpdating = false;
    friend bool operator==(const SectionsKey&, const SectionsKey&) = default;
};

struct ScanDerived {
    /// The section lists kept at most: typing a search must not grow memory without bound.
    static constexpr std::size_t kMaxSections = 4;

    /// Row id to its first position in the result's statuses.
    std::optional<std::map<std::string, std::size_t, std::less<>>> statusIndex;
    std::optional<std::vector<ScanResult::StoredStatus>> ignored;
    std::optional<std::vector<ScanResult::StoredStatus>> uncovered;
    std::optional<std::map<UpdateChannel, std::size_t>> sourceCounts;
    std::optional<std::vector<ScanResult::StoredStatus>> testFlight;
    /// Kept apart from the rest: a history change empties it alone.
    std::optional<LastUpdatedDates> lastUpdated;
    std::vector<std::pair<SectionsKey, std::vector<AppListModel::Section>>> sections;
};

}  // namespace quellmark
