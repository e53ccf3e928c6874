#pragma once
// The rules of the application table that do not depend on drawing: which rows a page lists
// (the source filter over a flat list or its sections), whether the one folded section shows its
// rows, the header and footer texts of a section, which rows are shaded, what the empty page
// says, the ids that select-all takes and how an opening was triggered. The table view reads a
// page into `AppTableContent` and asks these on every redraw; nothing here is kept.
// Thread contract: plain values and static pure functions; any thread.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"
#include "QuellmarkCore/viewmodels/AppListOrder.hpp"
#include "QuellmarkCore/viewmodels/AppListStatus.hpp"

namespace quellmark {

/// What one page gives its table.
struct AppTableContent {
    using Row = ScanResult::StoredStatus;
    std::vector<Row> statuses;
    /// When present the list is drawn in these sections and `statuses` is not used.
    std::optional<std::vector<AppListModel::Section>> sections;
    std::string search;
    std::optional<std::string> emptyMessage;
    /// Narrows the rows to one source.
    std::optional<UpdateChannel> filter;
    /// The title of the one section that starts folded.
    std::optional<std::string> foldedSectionTitle;
    std::optional<LastUpdatedDates> lastUpdated;
    AppListShow narrowedTo = AppListShow::all();
    bool onMajorVersions = false;
};

/// The ids of the shaded rows among an ordered run of rows: the second, fourth, sixth …
struct RowStripes {
    std::set<std::string, std::less<>> shaded;

    static RowStripes of(const std::vector<std::string>& orderedIDs);
    bool contains(std::string_view id) const { return shaded.contains(id); }
};

struct AppTable {
    using Row = ScanResult::StoredStatus;
    using Section = AppListModel::Section;

    /// The sentence under a section whose checks failed.
    static constexpr const char* checkFailedFooter =
        "Nothing answered for these, so Quellmark cannot tell whether they are current. Open one "
        "to see what each source said.";
    static constexpr int rowHeight = 40;
    static constexpr int emptyRowHeight = 24;

    /// The flat list's statuses of the filter's source, in their order; all without a filter.
    static std::vector<Row> visibleStatuses(const AppTableContent& content);
    /// The sections narrowed to the filter's source (empty ones dropped); none for a flat list.
    static std::optional<std::vector<Section>> visibleSections(const AppTableContent& content);
    /// Every listed row in order: the visible statuses, or the narrowed sections' rows one
    /// after another (a folded section's rows included). Decides emptiness and select-all.
    static std::vector<Row> rows(const AppTableContent& content);
    /// The ids select-all selects: every listed row's.
    static std::set<std::string> selectAll(const AppTableContent& content);

    /// The search trimmed of white space and line breaks.
    static std::string query(const AppTableContent& content);
    static bool isFolded(const AppTableContent& content, const Section& section);
    /// The folded section shows its rows while the person opened it or a search is typed.
    static bool foldOpen(const AppTableContent& content, bool showsFoldedSection);
    /// "<title> <count>".
    static std::string headerTitle(const Section& section);
    static std::optional<std::string> footer(const Section& section);

    /// The shaded rows: none with the preference off; one run over a flat list, one run per
    /// section otherwise (shading restarts in each section).
    static RowStripes stripes(const AppTableContent& content, bool shadeAlternateRows);

    /// "Updated <day>" for a row with a last-updated date, the day worded by `day`.
    static std::optional<std::string> lastUpdatedNote(
        const AppTableContent& content, std::string_view id,
        const std::function<std::string(Date)>& day);

    static int minimumRowHeight(bool hasRows) { return hasRows ? rowHeight : emptyRowHeight; }

    /// What an empty page shows.
    struct EmptyState {
        bool searchMiss = false;
        std::string title;
        std::string message;
        std::string symbol;
        friend bool operator==(const EmptyState&, const EmptyState&) = default;
    };
    static EmptyState emptyState(const AppTableContent& content);

    /// How a list opening was asked for: a double click, or anything else (Return).
    enum class OpenTrigger { doubleClick, other };
    static OpenTrigger openTrigger(bool leftMouseEvent, int clickCount) {
        return leftMouseEvent && clickCount >= 2 ? OpenTrigger::doubleClick : OpenTrigger::other;
    }
};

}  // namespace quellmark
