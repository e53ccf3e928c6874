#include "QuellmarkCore/viewmodels/AppTable.hpp"

#include <gtest/gtest.h>

#include "DigestFixtures.hpp"
#include "QuellmarkCore/viewmodels/SectionFoldText.hpp"

namespace quellmark {
namespace {

using testing::digestOffer;
using testing::offerRow;
using testing::plainRow;
using TableRow = AppTable::Row;
using TableSection = AppTable::Section;

TableRow tableOffer(const std::string& id, UpdateChannel channel) {
    return offerRow(digestOffer(id, "2.0", channel));
}

std::vector<std::string> tableIDs(const std::vector<TableRow>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.app.id);
    }
    return ids;
}

// Two sections: three Sparkle and GitHub updates, then two failed checks.
AppTableContent sectionedTable() {
    AppTableContent content;
    content.sections = std::vector<TableSection>{
        {"Updates", {tableOffer("a", UpdateChannel::sparkle), tableOffer("b", UpdateChannel::github),
                     tableOffer("c", UpdateChannel::sparkle)},
         AppListStatus::updatesAvailable},
        {"Check Failed", {plainRow("d", ScanResult::StoredStatus::Kind::checkFailed),
                          plainRow("e", ScanResult::StoredStatus::Kind::checkFailed)},
         AppListStatus::checkFailed},
    };
    content.foldedSectionTitle = "Check Failed";
    return content;
}

TEST(AppTable, TheFilterNarrowsFlatListsAndSectionsAndDropsEmptySections) {
    AppTableContent flat;
    flat.statuses = {tableOffer("a", UpdateChannel::sparkle), tableOffer("b", UpdateChannel::github),
                     tableOffer("c", UpdateChannel::sparkle)};
    EXPECT_EQ(tableIDs(AppTable::rows(flat)), (std::vector<std::string>{"a", "b", "c"}));
    flat.filter = UpdateChannel::sparkle;
    EXPECT_EQ(tableIDs(AppTable::rows(flat)), (std::vector<std::string>{"a", "c"}));

    AppTableContent sectioned = sectionedTable();
    // Sections win over statuses, which are not used.
    sectioned.statuses = {tableOffer("z", UpdateChannel::sparkle)};
    EXPECT_EQ(tableIDs(AppTable::rows(sectioned)),
              (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    sectioned.filter = UpdateChannel::github;
    const auto narrowed = AppTable::visibleSections(sectioned);
    ASSERT_TRUE(narrowed);
    ASSERT_EQ(narrowed->size(), 1U);
    EXPECT_EQ(tableIDs(AppTable::rows(sectioned)), (std::vector<std::string>{"b"}));

    // A filter that matches nothing leaves no section: the page is empty, not empty headings.
    sectioned.filter = UpdateChannel::homebrew;
    EXPECT_TRUE(AppTable::visibleSections(sectioned)->empty());
    EXPECT_TRUE(AppTable::rows(sectioned).empty());
    EXPECT_TRUE(AppTable::selectAll(sectioned).empty());
}

TEST(AppTable, SelectAllTakesEveryListedRowIncludingAClosedFold) {
    const AppTableContent content = sectionedTable();
    ASSERT_FALSE(AppTable::foldOpen(content, false));
    EXPECT_EQ(AppTable::selectAll(content), (std::set<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(AppTable, TheFoldOpensWhileSearchingOrWhenThePersonOpenedIt) {
    AppTableContent content = sectionedTable();
    EXPECT_TRUE(AppTable::isFolded(content, (*content.sections)[1]));
    EXPECT_FALSE(AppTable::isFolded(content, (*content.sections)[0]));
    struct Case {
        std::string search;
        bool opened;
        bool open;
    };
    for (const auto& [search, opened, open] : std::vector<Case>{
             {"", false, false}, {" \n\t", false, false}, {"zed", false, true}, {"", true, true}}) {
        content.search = search;
        EXPECT_EQ(AppTable::foldOpen(content, opened), open) << '"' << search << '"' << opened;
    }
}

TEST(AppTable, HeadersCountTheirRowsAndOnlyFailedChecksHaveAFooter) {
    const auto sections = *sectionedTable().sections;
    EXPECT_EQ(AppTable::headerTitle(sections[0]), "Updates 3");
    EXPECT_EQ(AppTable::headerTitle(sections[1]), "Check Failed 2");
    EXPECT_FALSE(AppTable::footer(sections[0]));
    EXPECT_EQ(AppTable::footer(sections[1]), std::string(AppTable::checkFailedFooter));
}

TEST(AppTable, ShadingTakesEverySecondRowAndRestartsInEachSection) {
    const auto shaded = [](const RowStripes& stripes) {
        return std::vector<std::string>(stripes.shaded.begin(), stripes.shaded.end());
    };
    AppTableContent sectioned = sectionedTable();
    EXPECT_EQ(shaded(AppTable::stripes(sectioned, true)), (std::vector<std::string>{"b", "e"}));
    EXPECT_TRUE(AppTable::stripes(sectioned, false).shaded.empty());

    AppTableContent flat;
    for (const char* id : {"p", "q", "r", "s", "t"}) {
        flat.statuses.push_back(tableOffer(id, UpdateChannel::sparkle));
    }
    EXPECT_EQ(shaded(AppTable::stripes(flat, true)), (std::vector<std::string>{"q", "s"}));
    // Stripes follow the filtered rows, not the page's full list.
    flat.statuses[1] = tableOffer("q", UpdateChannel::github);
    flat.filter = UpdateChannel::sparkle;
    EXPECT_EQ(shaded(AppTable::stripes(flat, true)), (std::vector<std::string>{"r", "t"}));
}

TEST(AppTable, TheEmptyStateChoosesSearchMissFilterSentencePageSentenceOrDefault) {
    const auto filtered = AppListShow::only(AppListStatus::upToDate);
    struct Case {
        std::string search;
        AppListShow narrowedTo;
        std::optional<std::string> emptyMessage;
        bool searchMiss;
        std::string title;
        std::string message;
        std::string symbol;
    };
    const std::vector<Case> cases{
        {"  zed\n", AppListShow::all(), "Page sentence", true, "No apps match",
         "No app matches \u201Czed\u201D.", "magnifyingglass"},
        // A filter sentence wins over the search miss and names the query.
        {"zed", filtered, "Page sentence", false, "Nothing here",
         *filtered.emptyMessage("zed"), "tray"},
        {"", filtered, "Page sentence", false, "Nothing here", *filtered.emptyMessage(""), "tray"},
        {" ", AppListShow::all(), "Page sentence", false, "Nothing here", "Page sentence", "tray"},
        {"", AppListShow::all(), std::nullopt, false, "Nothing here", "No apps match this view.",
         "tray"},
    };
    for (const auto& c : cases) {
        AppTableContent content;
        content.search = c.search;
        content.narrowedTo = c.narrowedTo;
        content.emptyMessage = c.emptyMessage;
        const auto state = AppTable::emptyState(content);
        EXPECT_EQ(state, (AppTable::EmptyState{c.searchMiss, c.title, c.message, c.symbol}))
            << c.search << " / " << state.message;
    }
    EXPECT_NE(filtered.emptyMessage("zed")->find("zed"), std::string::npos);
}

TEST(AppTable, LastUpdatedNoteOnlyForRowsWithADate) {
    AppTableContent content;
    const auto day = [](Date) { return std::string("12 May 2026"); };
    EXPECT_FALSE(AppTable::lastUpdatedNote(content, "a", day));
    content.lastUpdated = LastUpdatedDates{{"a", Date{}}};
    EXPECT_EQ(AppTable::lastUpdatedNote(content, "a", day), "Updated 12 May 2026");
    EXPECT_FALSE(AppTable::lastUpdatedNote(content, "b", day));
}

TEST(AppTable, RowHeightAndOpenTrigger) {
    EXPECT_EQ(AppTable::minimumRowHeight(true), 40);
    EXPECT_EQ(AppTable::minimumRowHeight(false), 24);
    EXPECT_EQ(AppTable::openTrigger(true, 2), AppTable::OpenTrigger::doubleClick);
    EXPECT_EQ(AppTable::openTrigger(true, 3), AppTable::OpenTrigger::doubleClick);
    EXPECT_EQ(AppTable::openTrigger(true, 1), AppTable::OpenTrigger::other);
    EXPECT_EQ(AppTable::openTrigger(false, 2), AppTable::OpenTrigger::other);
}

TEST(SectionFoldTexts, FollowTheOpenStateAndCountTheTitle) {
    EXPECT_EQ(SectionFoldText::texts(true),
              (SectionFoldText::Texts{"expanded", "Hides these rows", "Hide this section"}));
    EXPECT_EQ(SectionFoldText::texts(false),
              (SectionFoldText::Texts{"collapsed", "Shows these rows", "Show this section"}));
    EXPECT_EQ(SectionFoldText::countedTitle("Checked, nothing found", 0), "Checked, nothing found 0");
    EXPECT_EQ(SectionFoldText::countedTitle("Up to Date", 312), "Up to Date 312");
}

}  // namespace
}  // namespace quellmark
