#include "QuellmarkCore/viewmodels/AppTable.hpp"

#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/SearchText.hpp"
#include "QuellmarkCore/viewmodels/SectionFoldText.hpp"

namespace quellmark {
namespace {

std::vector<std::string> idsOf(const std::vector<ScanResult::StoredStatus>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) {
        ids.push_back(row.app.id);
    }
    return ids;
}

}  // namespace

RowStripes RowStripes::of(const std::vector<std::string>& orderedIDs) {
    RowStripes stripes;
    for (std::size_t index = 1; index < orderedIDs.size(); index += 2) {
        stripes.shaded.insert(orderedIDs[index]);
    }
    return stripes;
}

std::vector<AppTable::Row> AppTable::visibleStatuses(const AppTableContent& content) {
    if (!content.filter) {
        return content.statuses;
    }
    std::vector<Row> visible;
    for (const auto& status : content.statuses) {
        if (DigestModel::channel(status) == *content.filter) {
            visible.push_back(status);
        }
    }
    return visible;
}

std::optional<std::vector<AppTable::Section>> AppTable::visibleSections(
    const AppTableContent& content) {
    if (!content.sections) {
        return std::nullopt;
    }
    return AppListModel::narrowed(*content.sections, content.filter);
}

std::vector<AppTable::Row> AppTable::rows(const AppTableContent& content) {
    const auto sections = visibleSections(content);
    if (!sections) {
        return visibleStatuses(content);
    }
    std::vector<Row> rows;
    for (const auto& section : *sections) {
        rows.insert(rows.end(), section.rows.begin(), section.rows.end());
    }
    return rows;
}

std::set<std::string> AppTable::selectAll(const AppTableContent& content) {
    std::set<std::string> ids;
    for (const auto& row : rows(content)) {
        ids.insert(row.app.id);
    }
    return ids;
}

std::string AppTable::query(const AppTableContent& content) {
    return SearchText::trimmed(content.search, SearchText::Trim::whiteSpaceAndLineBreaks);
}

bool AppTable::isFolded(const AppTableContent& content, const Section& section) {
    return content.foldedSectionTitle && section.title == *content.foldedSectionTitle;
}

bool AppTable::foldOpen(const AppTableContent& content, bool showsFoldedSection) {
    return showsFoldedSection || !query(content).empty();
}

std::string AppTable::headerTitle(const Section& section) {
    return SectionFoldText::countedTitle(section.title, section.rows.size());
}

std::optional<std::string> AppTable::footer(const Section& section) {
    if (section.status == AppListStatus::checkFailed) {
        return std::string(checkFailedFooter);
    }
    return std::nullopt;
}

RowStripes AppTable::stripes(const AppTableContent& content, bool shadeAlternateRows) {
    if (!shadeAlternateRows) {
        return {};
    }
    const auto sections = visibleSections(content);
    if (!sections) {
        return RowStripes::of(idsOf(visibleStatuses(content)));
    }
    RowStripes all;
    for (const auto& section : *sections) {
        all.shaded.merge(RowStripes::of(idsOf(section.rows)).shaded);
    }
    return all;
}

std::optional<std::string> AppTable::lastUpdatedNote(const AppTableContent& content,
                                                     std::string_view id,
                                                     const std::function<std::string(Date)>& day) {
    if (!content.lastUpdated || !day) {
        return std::nullopt;
    }
    const auto found = content.lastUpdated->find(id);
    if (found == content.lastUpdated->end()) {
        return std::nullopt;
    }
    return AppListOrder::note(day(found->second));
}

AppTable::EmptyState AppTable::emptyState(const AppTableContent& content) {
    const std::string searched = query(content);
    const auto filterSentence = content.narrowedTo.emptyMessage(searched);
    if (!searched.empty() && !filterSentence) {
        return {true, "No apps match", "No app matches \u201C" + searched + "\u201D.",
                "magnifyingglass"};
    }
    std::string message = filterSentence   ? *filterSentence
                          : content.emptyMessage ? *content.emptyMessage
                                                 : std::string("No apps match this view.");
    return {false, "Nothing here", std::move(message), "tray"};
}

}  // namespace quellmark
