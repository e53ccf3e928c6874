// The coverage-sharing consent mirrored into the user defaults: a disclosure is written once and
// never taken back, an owed notice only over an empty mirror, and the choice follows a disclosed
// record.

#include <gtest/gtest.h>

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/CoverageSharingMirror.hpp"
#include "QuellmarkCore/preferences/SystemUpdateChoices.hpp"

namespace quellmark {
namespace {

UpdatePreferences sharingRecord(bool enabled, bool disclosed, bool owed) {
    auto preferences = UpdatePreferences::defaults();
    preferences.coverageSharingEnabled = enabled;
    preferences.coverageSharingDisclosed = disclosed;
    preferences.coverageSharingNoticeOwed = owed;
    return preferences;
}

TEST(CoverageSharingMirror, WritesTheMarkersOnceAndTheChoiceOfADisclosedRecord) {
    struct Case {
        const char* name;
        std::optional<CoverageSharingMarker> stored;  // none: empty mirror
        UpdatePreferences record;
        CoverageSharingMarker mirrored;
        std::optional<bool> choice;
    };
    const Case cases[] = {
        {"fresh record, empty mirror", std::nullopt, sharingRecord(true, false, false),
         {false, false}, std::nullopt},
        {"disclosed record", std::nullopt, sharingRecord(false, true, false), {true, false},
         false},
        {"owed notice", std::nullopt, sharingRecord(true, false, true), {false, true},
         std::nullopt},
        {"a stored disclosure settles a stored owed notice", CoverageSharingMarker{true, true},
         sharingRecord(true, false, false), {true, false}, std::nullopt},
        {"a stored disclosure is never taken back", CoverageSharingMarker{true, false},
         sharingRecord(true, false, true), {true, false}, std::nullopt},
        {"an owed notice is not written twice", CoverageSharingMarker{false, true},
         sharingRecord(true, false, true), {false, true}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = UserDefaults::inMemory();
        if (c.stored) {
            defaults->setBool(CoverageSharingMirror::disclosedKey, c.stored->disclosed);
            defaults->setBool(CoverageSharingMirror::owedKey, c.stored->noticeOwed);
        }
        CoverageSharingMirror::record(c.record, *defaults);
        EXPECT_EQ(CoverageSharingMirror::read(*defaults), c.mirrored);
        EXPECT_EQ(CoverageSharingMirror::readChoice(*defaults), c.choice);
    }
}

TEST(CoverageSharingMirror, TheChoiceFollowsTheRecordAndReadsOnlyABoolean) {
    auto defaults = UserDefaults::inMemory();
    defaults->setString(CoverageSharingMirror::choiceKey, "yes");
    EXPECT_FALSE(CoverageSharingMirror::readChoice(*defaults));
    CoverageSharingMirror::record(sharingRecord(true, true, false), *defaults);
    EXPECT_EQ(CoverageSharingMirror::readChoice(*defaults), true);
    CoverageSharingMirror::record(sharingRecord(false, true, false), *defaults);
    EXPECT_EQ(CoverageSharingMirror::readChoice(*defaults), false);
}

TEST(SystemUpdateChoices, AChangeSaysWhatTheChecksMustDo) {
    using Change = SystemUpdateChoices::Change;
    struct Case {
        SystemUpdateChoices from;
        SystemUpdateChoices to;
        Change change;
    };
    const Case cases[] = {
        {{false, true}, {true, true}, Change::checkNow},
        {{true, true}, {false, false}, Change::stopChecking},
        {{true, true}, {true, false}, Change::recount},
        {{false, true}, {false, false}, Change::none},  // majors moved while checking is off
        {{true, true}, {true, true}, Change::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemUpdateChoices::change(c.from, c.to), c.change);
        SystemUpdateChoices::Applied applied{c.from};
        EXPECT_EQ(applied.apply(c.to), c.change);
        EXPECT_EQ(applied.choices, c.to);
    }
    auto preferences = UpdatePreferences::defaults();
    preferences.showMajorMacOSVersions = false;
    EXPECT_EQ(SystemUpdateChoices::of(preferences), (SystemUpdateChoices{true, false}));
}

}  // namespace
}  // namespace quellmark
