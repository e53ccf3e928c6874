#include "QuellmarkCore/sidebar/ShellLists.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmark {
namespace {

using ShellPage = LibrarySection::Page;

ScanResult::StoredStatus shellRow(std::string id, std::string name,
                                  std::optional<std::string> displayName = std::nullopt) {
    ScanResult::StoredStatus row;
    row.app.id = std::move(id);
    row.app.bundleID = row.app.id;
    row.app.name = std::move(name);
    if (displayName) {
        row.app.finderName = *displayName;
    }
    return row;
}

std::vector<std::string> shellIDs(const shell_lists::Rows& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.app.id);
    }
    return ids;
}

TEST(ShellInitialSection, OpensTheNamedPageOrSourceElseUpdates) {
    const struct {
        std::optional<std::string> stored;
        LibrarySection expected;
    } cases[] = {
        {std::nullopt, ShellPage::updates},
        // Page names win over the channels of the same raw value.
        {"uncovered", ShellPage::uncovered},
        {"homebrew", ShellPage::homebrew},
        {"allApps", ShellPage::allApps},
        {"connections", ShellPage::connections},
        {"testFlight", ShellPage::testFlight},
        {"system", ShellPage::system},
        {"github", LibrarySection::source(UpdateChannel::github)},
        {"microsoftAutoUpdate", LibrarySection::source(UpdateChannel::microsoftAutoUpdate)},
        // Library pages cannot be chosen this way, nor Updates by name, nor anything else.
        {"steam", ShellPage::updates},
        {"phoneApps", ShellPage::updates},
        {"docker", LibrarySection::source(UpdateChannel::docker)},
        {"GitHub", ShellPage::updates},
        {"", ShellPage::updates},
        {"nonsense\n", ShellPage::updates},
        {"source.github", ShellPage::updates},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_lists::initialSection(c.stored), c.expected)
            << c.stored.value_or("<absent>");
    }
}

TEST(ShellFiltered, MatchesNamesAndIdentifierTrimmedInAnyCase) {
    const shell_lists::Rows rows = {
        shellRow("com.example.alpha", "Alpha"),
        shellRow("org.beta.tool", "Tool", "Béta Tool"),
        shellRow("net.gamma", "Gamma"),
    };
    const struct {
        std::string search;
        std::vector<std::string> kept;
    } cases[] = {
        {"", {"com.example.alpha", "org.beta.tool", "net.gamma"}},
        {"   \t", {"com.example.alpha", "org.beta.tool", "net.gamma"}},
        {"  ALPHA\n", {"com.example.alpha"}},
        {"béta", {"org.beta.tool"}},   // display name
        {"tool", {"org.beta.tool"}},   // name
        {"example", {"com.example.alpha"}},  // part of the identifier only
        {"a", {"com.example.alpha", "org.beta.tool", "net.gamma"}},
        {"zeta", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shellIDs(shell_lists::filtered(rows, c.search)), c.kept) << c.search;
    }
}

TEST(ShellHeldBack, KeepsScanOrderOfTheHeldBackApplicationsThenSearches) {
    const shell_lists::Rows all = {shellRow("a", "Alpha"), shellRow("b", "Beta"),
                                   shellRow("c", "Gamma")};
    AvailableUpdate c;
    c.app.id = "c";
    AvailableUpdate a;
    a.app.id = "a";
    AvailableUpdate gone;
    gone.app.id = "not-in-scan";
    EXPECT_EQ(shellIDs(shell_lists::heldBackStatuses({c, gone, a}, all, "")),
              (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(shellIDs(shell_lists::heldBackStatuses({c, a}, all, "gam")),
              (std::vector<std::string>{"c"}));
}

TEST(ShellUncoveredSections, SplitByRequestOnlyWhenSomethingWasRequested) {
    const shell_lists::Rows rows = {shellRow("a", "Alpha"), shellRow("b", "Beta"),
                                    shellRow("c", "Gamma")};
    EXPECT_FALSE(shell_lists::uncoveredSections(rows, {}, ""));
    // A request for an application not listed splits nothing.
    EXPECT_FALSE(shell_lists::uncoveredSections(rows, {"elsewhere"}, ""));

    const auto split = shell_lists::uncoveredSections(rows, {"c", "a"}, "");
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), 2U);
    EXPECT_EQ((*split)[0].title, "Not requested yet");
    EXPECT_EQ(shellIDs((*split)[0].rows), (std::vector<std::string>{"b"}));
    EXPECT_EQ((*split)[1].title, "Requested");
    EXPECT_EQ(shellIDs((*split)[1].rows), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE((*split)[0].status);
    EXPECT_FALSE((*split)[1].status);

    const auto allAsked = shell_lists::uncoveredSections(rows, {"a", "b", "c"}, "");
    ASSERT_TRUE(allAsked);
    ASSERT_EQ(allAsked->size(), 1U);
    EXPECT_EQ(allAsked->front().title, "Requested");

    // The search narrows first: the requested one searched away leaves a flat list.
    EXPECT_FALSE(shell_lists::uncoveredSections(rows, {"c"}, "beta"));
}

TEST(ShellAllAppsPage, FlatOnlyForOneUntitledSectionAndDatesOnlyByLastUpdate) {
    const auto first = shellRow("a", "Alpha");
    const auto second = shellRow("b", "Beta");
    const shell_lists::Sections untitled = {{"", {first, second}, std::nullopt}};
    const shell_lists::Sections titled = {{"Up to Date", {first, second}, std::nullopt}};
    int reads = 0;
    const std::function<LastUpdatedDates()> dates = [&reads] {
        ++reads;
        return LastUpdatedDates{{"b", dates::fromSecondsSinceReferenceDate(100)}};
    };

    const auto byName = shell_lists::allAppsPage(untitled, AppListOrder::name, dates);
    EXPECT_EQ(shellIDs(byName.statuses), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(byName.sections);
    EXPECT_FALSE(byName.lastUpdated);
    EXPECT_EQ(reads, 0);

    // A single titled section stays a section; the dated row moves first.
    const auto byDate = shell_lists::allAppsPage(titled, AppListOrder::lastUpdated, dates);
    EXPECT_TRUE(byDate.statuses.empty());
    ASSERT_TRUE(byDate.sections);
    ASSERT_EQ(byDate.sections->size(), 1U);
    EXPECT_EQ(shellIDs(byDate.sections->front().rows), (std::vector<std::string>{"b", "a"}));
    ASSERT_TRUE(byDate.lastUpdated);
    EXPECT_EQ(byDate.lastUpdated->size(), 1U);
    EXPECT_EQ(reads, 1);

    // No rows at all: no sections, an empty list.
    const auto empty = shell_lists::allAppsPage({}, AppListOrder::name, dates);
    EXPECT_TRUE(empty.statuses.empty());
    ASSERT_TRUE(empty.sections);
    EXPECT_TRUE(empty.sections->empty());
}

}  // namespace
}  // namespace quellmark
