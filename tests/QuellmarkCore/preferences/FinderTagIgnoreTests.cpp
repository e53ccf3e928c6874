#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/preferences/FinderTagIgnore.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/QuellmarkCore/preferences/OfferFixtures.hpp"

namespace quellmark {
namespace {

InstalledApp taggedApp(const std::string& id, std::vector<std::string> tags) {
    InstalledApp app = testing::appWithID(id);
    app.finderTags = std::move(tags);
    return app;
}

struct TagRow {
    InstalledApp app;
    std::optional<AvailableUpdate> update;
};

TEST(FinderTagIgnore, TagKeysFoldCaseAndCompositionButNotAccents) {
    const std::string decomposed = "Cafe\u0301";
    const std::string precomposed = "caf\u00E9";
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const std::vector<Case> cases{
        {" Work\n", "work", true},   {decomposed, precomposed, true}, {"E", "e", true},
        {"e", "\u00E9", false},      {"Stra\u00DFe", "STRASSE", true}, {"\uFF37ork", "Work", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FinderTagIgnore::key(c.a) == FinderTagIgnore::key(c.b), c.same) << c.a << " / " << c.b;
    }
    EXPECT_EQ(FinderTagIgnore::matchingTag({"Red", " work "}, {"Work "}), " work ");
    EXPECT_EQ(FinderTagIgnore::matchingTag({"Red"}, {"Work"}), std::nullopt);
    EXPECT_EQ(FinderTagIgnore::matchingTag({}, {"Work"}), std::nullopt);
}

TEST(FinderTagIgnore, IgnoredApplicationsByIdentifierOrTag) {
    UpdatePreferences preferences;
    preferences.ignoredBundleIDs = {"by.id"};
    const std::vector<InstalledApp> apps{taggedApp("by.id", {}), taggedApp("by.tag", {"work"}),
                                         taggedApp("kept", {"Home"})};
    // With no chosen tags the set is the ignored identifiers, tags or not.
    EXPECT_EQ(preferences.ignoredAppIDs(apps), (UpdatePreferences::TextSet{"by.id"}));

    preferences.ignoredFinderTags = {"Work "};
    EXPECT_EQ(preferences.ignoringTag(apps[1]), "work");
    EXPECT_TRUE(preferences.ignores(apps[0]));
    EXPECT_TRUE(preferences.ignores(apps[1]));
    EXPECT_FALSE(preferences.ignores(apps[2]));
    EXPECT_EQ(preferences.ignoredAppIDs(apps), (UpdatePreferences::TextSet{"by.id", "by.tag"}));
    std::vector<TagRow> rows;
    for (const auto& app : apps) {
        rows.push_back(TagRow{app, std::nullopt});
    }
    EXPECT_EQ(preferences.ignoredAppIDs(rows), preferences.ignoredAppIDs(apps));
}

TEST(FinderTagIgnore, TypedTagsAreAddedOnceAndRemovedInAnyCase) {
    UpdatePreferences preferences;
    EXPECT_TRUE(preferences.addIgnoredFinderTag("  Work\n"));
    EXPECT_FALSE(preferences.addIgnoredFinderTag("WORK "));
    EXPECT_FALSE(preferences.addIgnoredFinderTag(" \n "));
    EXPECT_TRUE(preferences.addIgnoredFinderTag("Home"));
    EXPECT_EQ(preferences.ignoredFinderTags, (std::vector<std::string>{"Work", "Home"}));

    preferences.ignoredFinderTags.push_back("work");  // an older file may hold both forms
    preferences.removeIgnoredFinderTag("wOrK");
    EXPECT_EQ(preferences.ignoredFinderTags, (std::vector<std::string>{"Home"}));
    preferences.removeIgnoredFinderTag("Nothing");
    EXPECT_EQ(preferences.ignoredFinderTags, (std::vector<std::string>{"Home"}));
}

TEST(FinderTagIgnore, OfferedTagsOnceInTheFirstFormMetAndInNameOrder) {
    const std::vector<InstalledApp> apps{taggedApp("a", {"Beta", "  ", "Tag 10", "Home"}),
                                         taggedApp("b", {"beta", " Tag 9 ", "home"})};
    EXPECT_EQ(FinderTagIgnore::offered(apps, {}),
              (std::vector<std::string>{"Beta", "Home", "Tag 9", "Tag 10"}));
    EXPECT_EQ(FinderTagIgnore::offered(apps, {"HOME"}),
              (std::vector<std::string>{"Beta", "Tag 9", "Tag 10"}));
}

}  // namespace
}  // namespace quellmark
