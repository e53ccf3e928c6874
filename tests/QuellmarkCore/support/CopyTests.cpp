#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/Copy.hpp"

namespace quellmark {
namespace {

using Noun = PluralTexts::Noun;

TEST(Copy, WithoutACatalogueTheEnglishTextsAreUsed) {
    struct Case {
        std::function<std::string(std::int64_t)> member;
        std::int64_t count;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {Copy::apps, 1, "1 app"},
        {Copy::apps, 0, "0 apps"},
        {Copy::apps, -1, "-1 apps"},
        {Copy::apps, 12345, "12345 apps"},
        {Copy::inCountries, 1, "in 1 country"},
        {Copy::inCountries, 12, "in 12 countries"},
        {Copy::plugIns, 2, "2 plug-ins"},
        {Copy::more, 1, "1 more"},
        {Copy::screenSavers, 1, "1 screen saver"},
        {Copy::appleUpdates, 3, "3 Apple updates"},
        {Copy::sourcesWithNoEntry, 1, "1 source has no entry"},
        {Copy::otherSourcesWithNoEntry, 2, "2 other sources have no entry"},
        {Copy::updatesFoundSoFar, 0, "No updates found so far"},
        {Copy::updatesFoundSoFar, -5, "No updates found so far"},
        {Copy::updatesFoundSoFar, 1, "1 update found so far"},
        {Copy::updatesFoundSoFar, 4, "4 updates found so far"},
        {Copy::servers, INT64_MIN, "-9223372036854775808 servers"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.member(c.count), c.expected) << c.expected;
    }
    EXPECT_FALSE(Copy::catalogIsCompiled());
}

// A small catalogue: a German table with the forms for one and for the others.
PluralCatalogue germanCatalogue(std::string sentinel) {
    return [sentinel](std::string_view key, std::optional<std::int64_t> count) -> std::string {
        static const std::map<std::string, std::pair<std::string, std::string>, std::less<>> table =
            {
                {"apps.count %lld", {"%lld App", "%lld Apps"}},
                {"inCountries.count %lld", {"in %lld Land", "in %lld Ländern"}},
                {"No updates found so far", {"Bisher keine Updates", "Bisher keine Updates"}},
            };
        if (key == "catalog.compiled") {
            return sentinel;
        }
        const auto it = table.find(key);
        std::string text(it == table.end() ? key
                                           : (count == 1 ? it->second.first : it->second.second));
        if (count) {
            if (const auto at = text.find("%lld"); at != std::string::npos) {
                text.replace(at, 4, std::to_string(*count));
            }
        }
        return text;
    };
}

TEST(PluralTexts, ACompiledCatalogueWordsTheCountsAndAnotherIsIgnored) {
    const PluralTexts german(germanCatalogue("yes"));
    EXPECT_TRUE(german.catalogIsCompiled());
    EXPECT_EQ(german.counted(Noun::apps, 1), "1 App");
    EXPECT_EQ(german.counted(Noun::apps, 3), "3 Apps");
    EXPECT_EQ(german.counted(Noun::inCountries, 12), "in 12 Ländern");
    EXPECT_EQ(german.counted(Noun::games, 3), "games.count 3");  // a key the table lacks
    EXPECT_EQ(german.counted(Noun::updatesFoundSoFar, 0), "Bisher keine Updates");

    for (const char* sentinel : {"YES", "no", "", "catalog.compiled"}) {
        SCOPED_TRACE(sentinel);
        const PluralTexts notCompiled(germanCatalogue(sentinel));
        EXPECT_FALSE(notCompiled.catalogIsCompiled());
        EXPECT_EQ(notCompiled.counted(Noun::apps, 3), "3 apps");
        // Its own text is looked up whatever the sentinel says.
        EXPECT_EQ(notCompiled.counted(Noun::updatesFoundSoFar, -1), "Bisher keine Updates");
    }
}

}  // namespace
}  // namespace quellmark
