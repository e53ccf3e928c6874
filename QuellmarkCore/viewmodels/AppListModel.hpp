#pragma once
// The model of the application list. So far the rules every list shares about which updates of
// a scan are offered and which of them wait, and the pure wording helpers of its rows; the list
// model itself is built with the views' models.
//
// Thread contract: static pure functions; any thread. Nothing reads the clock: `now` is the
// caller's.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/viewmodels/AppListStatus.hpp"

namespace quellmark {

struct UpdatePreferences;

class AppListModel {
  public:
    using Settled = std::set<std::string, std::less<>>;

    /// One section of the list: a heading (empty for the single section of an ungrouped list),
    /// its rows in list order, and its status in the status grouping.
    struct Section {
        std::string title;
        std::vector<ScanResult::StoredStatus> rows;
        std::optional<AppListStatus> status;

        friend bool operator==(const Section&, const Section&) = default;
    };

    /// The updates of the scan's rows, whatever their kind, in scan order, that the preferences
    /// offer to the person now.
    static std::vector<AvailableUpdate> offeredUpdates(const ScanResult& scan,
                                                       const UpdatePreferences& preferences,
                                                       Date now);
    /// The offered updates that wait: not settled, not reported by other Macs, and offered here
    /// by the App Store when it is the source.
    static std::vector<AvailableUpdate> countedUpdates(const ScanResult& scan,
                                                       const UpdatePreferences& preferences,
                                                       const Settled& settled, Date now);
    /// How many updates wait: the Dock badge, the updates-found notice, the recount.
    static std::size_t updateCount(const ScanResult& scan, const UpdatePreferences& preferences,
                                   const Settled& settled, Date now);
    /// The number of rows whose kind is `updateAvailable`.
    static std::size_t updateCount(const ScanResult& scan);

    /// "<installed> · <sentence>" when the installed version is not blank, else the sentence.
    static std::string versionFirst(std::string_view sentence, std::string_view installed);
    /// The row line of a self-updating application whose latest version is numbered
    /// differently from the installed one (see `VersionJump`), the installed version in front.
    static std::string selfUpdatingRowSentence(std::string_view latest, std::string_view installed);
};

}  // namespace quellmark
