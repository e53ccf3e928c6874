#pragma once
// The main window's lists as plain values: which section a new window opens on, the search every
// list applies, and the rows of the pages that the shell assembles itself (held back for Apple
// silicon, not covered split by coverage requests, All Apps flat or in sections).
//
// Thread contract: pure functions; any thread.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/sidebar/LibrarySection.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"
#include "QuellmarkCore/viewmodels/AppListOrder.hpp"

namespace quellmark::shell_lists {

using Rows = std::vector<ScanResult::StoredStatus>;
using Sections = std::vector<AppListModel::Section>;

/// The user-defaults key naming the section a new window opens on. Nothing writes it.
inline constexpr std::string_view initialSectionKey = "initialSection";

/// The section a new window opens on: Updates without a name; the plain pages that may be named
/// (their names win over a channel of the same name, so "homebrew" and "uncovered" are those
/// pages); any other channel's name opens its source page; anything else Updates. The library
/// pages (Steam, Docker, file changes, plug-ins, screen savers, preference panes, phone apps)
/// cannot be opened this way.
LibrarySection initialSection(const std::optional<std::string>& stored);

/// The rows whose display name, name or identifier contains the search, trimmed of white space
/// and line breaks, in any case; all rows for an empty search. Order is kept.
Rows filtered(const Rows& rows, std::string_view search);

/// The rows, in `all`'s order, of the applications whose update waits for an Apple silicon Mac,
/// then searched.
Rows heldBackStatuses(const std::vector<AvailableUpdate>& heldBack, const Rows& all,
                      std::string_view search);

inline constexpr std::string_view notRequestedTitle = "Not requested yet";
inline constexpr std::string_view requestedTitle = "Requested";

/// The searched uncovered rows split into "Not requested yet" and "Requested" (each only when it
/// has rows, without a status); none when no application was requested, and the page lists the
/// searched rows flat.
std::optional<Sections> uncoveredSections(const Rows& uncovered,
                                          const std::set<std::string, std::less<>>& requested,
                                          std::string_view search);

/// What the All Apps page is given: a flat list when the ordered sections are one untitled
/// section, else the sections; the dates only when ordered by last update.
struct AllAppsPage {
    Rows statuses;
    std::optional<Sections> sections;
    std::optional<LastUpdatedDates> lastUpdated;
    friend bool operator==(const AllAppsPage&, const AllAppsPage&) = default;
};

/// `lastUpdated` is read only when the order is `lastUpdated`.
AllAppsPage allAppsPage(const Sections& sections, AppListOrder order,
                        const std::function<LastUpdatedDates()>& lastUpdated);

}  // namespace quellmark::shell_lists
