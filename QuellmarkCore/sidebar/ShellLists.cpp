#include "QuellmarkCore/sidebar/ShellLists.hpp"

#include <algorithm>
#include <array>

#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/viewmodels/SearchText.hpp"

namespace quellmark::shell_lists {
namespace {

using Page = LibrarySection::Page;

// The pages a stored name may open, checked before the channels.
constexpr std::array kNameablePages = {
    Page::homebrew, Page::majorVersions, Page::needsAppleSilicon, Page::allApps,
    Page::history,  Page::ignored,       Page::uncovered,         Page::testFlight,
    Page::system,   Page::security,      Page::popular,           Page::connections,
};

bool lowerContains(std::string_view text, std::string_view query) {
    return unicode::lowercased(text).find(query) != std::string::npos;
}

}  // namespace

LibrarySection initialSection(const std::optional<std::string>& stored) {
    if (!stored) {
        return Page::updates;
    }
    for (const Page page : kNameablePages) {
        const LibrarySection section(page);
        if (section.key() == *stored) {
            return section;
        }
    }
    if (const auto channel = updateChannelFromRawValue(*stored)) {
        return LibrarySection::source(*channel);
    }
    return Page::updates;
}

Rows filtered(const Rows& rows, std::string_view search) {
    const std::string query = SearchText::query(search, SearchText::Trim::whiteSpaceAndLineBreaks);
    if (query.empty()) {
        return rows;
    }
    Rows kept;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept), [&](const auto& row) {
        return lowerContains(row.app.displayName(), query) || lowerContains(row.app.name, query) ||
               lowerContains(row.app.id, query);
    });
    return kept;
}

Rows heldBackStatuses(const std::vector<AvailableUpdate>& heldBack, const Rows& all,
                      std::string_view search) {
    std::set<std::string, std::less<>> ids;
    for (const auto& update : heldBack) {
        ids.insert(update.app.id);
    }
    Rows rows;
    std::copy_if(all.begin(), all.end(), std::back_inserter(rows),
                 [&](const auto& row) { return ids.contains(row.app.id); });
    return filtered(rows, search);
}

std::optional<Sections> uncoveredSections(const Rows& uncovered,
                                          const std::set<std::string, std::less<>>& requested,
                                          std::string_view search) {
    AppListModel::Section waiting{std::string(notRequestedTitle), {}, std::nullopt};
    AppListModel::Section asked{std::string(requestedTitle), {}, std::nullopt};
    for (auto& row : filtered(uncovered, search)) {
        (requested.contains(row.app.id) ? asked : waiting).rows.push_back(std::move(row));
    }
    if (asked.rows.empty()) {
        return std::nullopt;
    }
    Sections sections;
    if (!waiting.rows.empty()) {
        sections.push_back(std::move(waiting));
    }
    sections.push_back(std::move(asked));
    return sections;
}

AllAppsPage allAppsPage(const Sections& sections, AppListOrder order,
                        const std::function<LastUpdatedDates()>& lastUpdated) {
    AllAppsPage page;
    if (order == AppListOrder::lastUpdated && lastUpdated) {
        page.lastUpdated = lastUpdated();
    }
    auto ordered = order.ordered(sections, page.lastUpdated.value_or(LastUpdatedDates{}));
    if (auto flat = AppListModel::flatRows(ordered)) {
        page.statuses = std::move(*flat);
    } else {
        page.sections = std::move(ordered);
    }
    return page;
}

}  // namespace quellmark::shell_lists
