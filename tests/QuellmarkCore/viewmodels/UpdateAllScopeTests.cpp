#include "QuellmarkCore/viewmodels/UpdateAllScope.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using Note = UpdateAllScope::CardNote;
using Offer = UpdateAllScope::HomebrewOffer;
using Standing = UpdateAllScope::HomebrewStanding;

HomebrewPackage scopePackage(HomebrewPackage::Kind kind, const std::string& fullName,
                             bool outdated = true) {
    HomebrewPackage package;
    package.kind = kind;
    package.name = fullName.substr(fullName.rfind('/') + 1);
    package.fullName = fullName;
    package.isOutdated = outdated;
    return package;
}

HomebrewLibraryModel scopeLibrary() {
    using enum HomebrewPackage::Kind;
    HomebrewLibraryModel library;
    library.packages = {
        scopePackage(formula, "wget"),
        scopePackage(cask, "firefox"),
        scopePackage(formula, "jq", false),
        scopePackage(formula, "ignored-tool"),
        scopePackage(formula, "someone/tap/tool"),
    };
    library.ignored = {"formula:ignored-tool"};
    return library;
}

UpdatePreferences scopePreferences(bool includesHomebrew, bool homebrewShown = true) {
    UpdatePreferences preferences;
    preferences.updateAllIncludesHomebrewPackages = includesHomebrew;
    preferences.setSidebarRow(SidebarRow::homebrew, homebrewShown);
    return preferences;
}

TEST(UpdateAllScopeTest, WaitingFormulaeGoAlongOnlyWithAnApplicationUnderTheSetting) {
    const auto library = scopeLibrary();
    const std::vector<AvailableUpdate> apps = {digestOffer("a"), digestOffer("b"),
                                               digestOffer("c")};

    const UpdateAllScope full(apps, library, scopePreferences(true), true);
    EXPECT_EQ(appIDsOf(full.apps), appIDsOf(apps));
    ASSERT_EQ(full.formulae.size(), 2u);  // casks, current and ignored packages stay out
    EXPECT_EQ(full.count(), 5u);
    EXPECT_EQ(full.formulaIDs(), (std::set<std::string>{"formula:someone/tap/tool", "formula:wget"}));
    EXPECT_EQ(full.formulae[0].fullName, "wget");  // library order

    EXPECT_EQ(UpdateAllScope(apps, library, scopePreferences(false), true), UpdateAllScope(apps));
    EXPECT_EQ(UpdateAllScope(apps, library, scopePreferences(true), false), UpdateAllScope(apps));
    EXPECT_EQ(UpdateAllScope(apps, library, scopePreferences(true, false), true),
              UpdateAllScope(apps));

    // No application to run with: the formulae wait, and the card says so.
    const UpdateAllScope alone({}, library, scopePreferences(true), true);
    EXPECT_TRUE(alone.formulae.empty());
    EXPECT_EQ(alone.count(), 0u);
    const auto waiting = [&] {
        return static_cast<std::int64_t>(
            UpdateAllScope::waitingFormulae(library, {}, scopePreferences(true)).size());
    };
    EXPECT_EQ(UpdateAllScope::homebrewStanding(4, waiting, 0, scopePreferences(true)),
              (Standing{Note::waitsForApps, Offer::changeInSettings}));
}

TEST(UpdateAllScopeTest, CardNoteAndOfferFollowWhatIsTakenAndTheSetting) {
    struct NoteCase {
        std::int64_t cardPackages;
        std::int64_t taken;
        Note expected;
    };
    for (const auto& c : std::vector<NoteCase>{{3, 0, Note::notPartOfUpdateAll},
                                               {3, -1, Note::notPartOfUpdateAll},
                                               {3, 2, Note::someTaken},
                                               {3, 3, Note::allTaken},
                                               {2, 3, Note::allTaken}}) {
        EXPECT_EQ(UpdateAllScope::cardNote(c.cardPackages, c.taken), c.expected)
            << c.cardPackages << " " << c.taken;
    }

    EXPECT_EQ(UpdateAllScope::homebrewOffer(2, scopePreferences(false)), Offer::include);
    EXPECT_EQ(UpdateAllScope::homebrewOffer(2, scopePreferences(true)), Offer::changeInSettings);
    EXPECT_EQ(UpdateAllScope::homebrewOffer(0, scopePreferences(true)), std::nullopt);
    EXPECT_EQ(UpdateAllScope::homebrewOffer(2, scopePreferences(true, false)), std::nullopt);

    EXPECT_EQ(UpdateAllScope::words(Note::allTaken),
              "Update All updates these too, after your apps.");
    EXPECT_EQ(UpdateAllScope::title(Offer::changeInSettings), "Change in Settings…");
}

TEST(UpdateAllScopeTest, StandingAsksForTheWaitingCountOnlyWhenNothingIsTaken) {
    int asked = 0;
    const auto counting = [&asked](std::int64_t count) {
        return [&asked, count] {
            ++asked;
            return count;
        };
    };
    struct Case {
        const char* name;
        std::int64_t taken;
        std::int64_t waiting;
        UpdatePreferences preferences;
        Standing expected;
        int asks;
    };
    const std::vector<Case> cases = {
        {"taken, setting on", 2, 0, scopePreferences(true),
         {Note::someTaken, Offer::changeInSettings}, 0},
        {"nothing waits", 0, 0, scopePreferences(true), {Note::notPartOfUpdateAll, std::nullopt}, 1},
        {"waiting, setting off", 0, 2, scopePreferences(false),
         {Note::notPartOfUpdateAll, Offer::include}, 1},
        {"waiting, setting on", 0, 2, scopePreferences(true),
         {Note::waitsForApps, Offer::changeInSettings}, 1},
        {"row hidden", 0, 2, scopePreferences(true, false),
         {Note::notPartOfUpdateAll, std::nullopt}, 1},
        {"row hidden, all taken", 3, 0, scopePreferences(true, false),
         {Note::allTaken, std::nullopt}, 0},
    };
    for (const auto& c : cases) {
        asked = 0;
        EXPECT_EQ(UpdateAllScope::homebrewStanding(3, counting(c.waiting), c.taken, c.preferences),
                  c.expected)
            << c.name;
        EXPECT_EQ(asked, c.asks) << c.name;
    }
    // With the Homebrew row hidden nothing waits, whatever the library holds.
    EXPECT_TRUE(UpdateAllScope::waitingFormulae(scopeLibrary(), {digestOffer("a")},
                                                scopePreferences(true, false))
                    .empty());
}

}  // namespace
}  // namespace quellmark
