#include "QuellmarkCore/sidebar/LibrarySection.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>

#include "QuellmarkCore/preferences/StringEnum.hpp"

namespace quellmark {
namespace {

using SectionPage = LibrarySection::Page;

TEST(LibrarySectionTable, PagesAndRowsMapOntoEachOther) {
    // Every row but `sources` leads to one page, whose row is the row itself.
    for (const SidebarRow row : allCases<SidebarRow>()) {
        const auto page = sidebarRowPage(row);
        if (row == SidebarRow::sources) {
            EXPECT_FALSE(page);
            continue;
        }
        ASSERT_TRUE(page) << rawValue(row);
        EXPECT_EQ(page->sidebarRow(), row) << rawValue(row);
        EXPECT_EQ(sidebarRowTitle(row), page->title()) << rawValue(row);
    }
    // The two pages that can never be hidden.
    EXPECT_FALSE(LibrarySection(SectionPage::updates).sidebarRow());
    EXPECT_FALSE(LibrarySection(SectionPage::allApps).sidebarRow());
    for (const SectionPage page : kPlainLibraryPages) {
        const LibrarySection section(page);
        EXPECT_FALSE(section.symbol().empty());
        if (page != SectionPage::updates && page != SectionPage::allApps) {
            EXPECT_TRUE(section.sidebarRow()) << section.title();
        }
    }
}

TEST(LibrarySectionTable, TitlesAndSymbolsOfTheOddOnes) {
    const LibrarySection system(SectionPage::system);
    EXPECT_EQ(system.sidebarRow(), SidebarRow::macOS);
    EXPECT_EQ(system.title(), "macOS");
    EXPECT_EQ(sidebarRowTitle(SidebarRow::macOS), "macOS");
    EXPECT_EQ(system.symbol(), "apple.logo");
    EXPECT_EQ(LibrarySection(SectionPage::phoneApps).title(), "iPhone & iPad");
    EXPECT_EQ(LibrarySection(SectionPage::popular).title(), "Popular");
    EXPECT_EQ(LibrarySection(SectionPage::needsAppleSilicon).title(), "Needs Apple silicon");
    EXPECT_EQ(sidebarRowTitle(SidebarRow::sources), "Sources");

    const auto github = LibrarySection::source(UpdateChannel::github);
    EXPECT_EQ(github.title(), displayName(UpdateChannel::github));
    EXPECT_EQ(github.symbol(), "circle.fill");
}

TEST(LibrarySectionIdentity, SourcePagesCarryTheirChannel) {
    const auto brewSource = LibrarySection::source(UpdateChannel::homebrew);
    const LibrarySection brewPage(SectionPage::homebrew);
    EXPECT_NE(brewSource, brewPage);
    EXPECT_EQ(brewSource.sidebarRow(), SidebarRow::sources);
    EXPECT_EQ(brewPage.sidebarRow(), SidebarRow::homebrew);
    EXPECT_EQ(brewSource, LibrarySection::source(UpdateChannel::homebrew));
    EXPECT_NE(brewSource, LibrarySection::source(UpdateChannel::sparkle));
    EXPECT_EQ(brewSource.channel(), UpdateChannel::homebrew);
    EXPECT_FALSE(brewPage.channel());
    for (const UpdateChannel channel : kAllUpdateChannels) {
        EXPECT_EQ(LibrarySection::source(channel).sidebarRow(), SidebarRow::sources);
    }
    EXPECT_THROW(LibrarySection{SectionPage::source}, std::invalid_argument);

    // As keys: every page and every source page is told apart.
    std::unordered_set<LibrarySection> keys;
    for (const SectionPage page : kPlainLibraryPages) {
        keys.insert(page);
    }
    for (const UpdateChannel channel : kAllUpdateChannels) {
        keys.insert(LibrarySection::source(channel));
    }
    keys.insert(LibrarySection::source(UpdateChannel::github));
    EXPECT_EQ(keys.size(), kPlainLibraryPages.size() + kAllUpdateChannels.size());
}

}  // namespace
}  // namespace quellmark
