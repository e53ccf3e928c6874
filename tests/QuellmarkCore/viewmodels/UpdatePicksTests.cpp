#include "QuellmarkCore/viewmodels/UpdatePicks.hpp"
#include "QuellmarkCore/viewmodels/UpdateAllCheck.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using Refusal = UpdatePicks::Refusal;
using Copy = UpdatePicks::QuellmarkCopy;
using State = UpdatePicks::SectionState;
using Picks = UpdatePicks::Picks;

struct PickRow {
    bool runnable = false;
    bool settled = false;
    bool busy = false;
    std::optional<Copy> quellmark = std::nullopt;
    bool provedUninstallable = false;
    bool heldForReview = false;
    bool majorHeldBack = false;
    bool isAppStore = false;
};

std::optional<Refusal> refusalOf(const PickRow& r) {
    return UpdatePicks::refusal(r.runnable, r.settled, r.busy, r.quellmark, r.provedUninstallable,
                                r.heldForReview, r.majorHeldBack, r.isAppStore);
}

TEST(UpdatePicksTest, RefusalsFollowTheirOrderAndRunnableRowsSkipTheLaterReasons) {
    struct Case {
        const char* name;
        PickRow row;
        std::optional<Refusal> expected;
    };
    const std::vector<Case> cases = {
        {"settled and busy", {.runnable = true, .settled = true, .busy = true}, Refusal::updated},
        {"busy other copy", {.busy = true, .quellmark = Copy::other}, Refusal::working},
        {"runnable other copy", {.runnable = true, .quellmark = Copy::other},
         Refusal::otherQuellmarkCopy},
        {"runnable running copy", {.runnable = true, .quellmark = Copy::running}, std::nullopt},
        {"runnable proved uninstallable", {.runnable = true, .provedUninstallable = true},
         Refusal::provedUninstallable},
        {"runnable despite review and major",
         {.runnable = true, .heldForReview = true, .majorHeldBack = true, .isAppStore = true},
         std::nullopt},
        {"held for review", {.heldForReview = true, .majorHeldBack = true}, Refusal::heldForReview},
        {"store major", {.majorHeldBack = true, .isAppStore = true}, Refusal::majorVersion},
        {"store", {.quellmark = Copy::running, .isAppStore = true}, Refusal::appStore},
        {"nothing to download", {}, Refusal::noDirectDownload},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(c.row), c.expected) << c.name;
    }
    EXPECT_EQ(UpdatePicks::helpText(std::nullopt), "Tick to include this app in Update Selected");
    EXPECT_EQ(UpdatePicks::helpText(Refusal::working), "Updating now");
    EXPECT_EQ(UpdatePicks::helpText(Refusal::appStore), "This update installs in the App Store");
}

TEST(UpdatePicksTest, SectionStateCountsTheTickableRowsThatArePicked) {
    struct Case {
        Picks picks;
        std::vector<std::string> tickable;
        State expected;
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, {}, State::unavailable},
        {{}, {"a", "b"}, State::none},
        {{"c"}, {"a", "b"}, State::none},
        {{"a"}, {"a", "b"}, State::some},
        {{"a", "b", "c"}, {"a", "b"}, State::all},
        {{"a"}, {"a", "a"}, State::all},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdatePicks::sectionState(c.picks, c.tickable), c.expected)
            << ::testing::PrintToString(c.tickable);
    }
}

TEST(UpdatePicksTest, TogglingASectionTicksItWholeThenUnticksOnlyItsRows) {
    const std::vector<std::string> section = {"a", "b"};
    const Picks partly = {"a", "other"};
    const Picks whole = UpdatePicks::togglingSection(partly, section);
    EXPECT_EQ(whole, (Picks{"a", "b", "other"}));
    EXPECT_EQ(UpdatePicks::togglingSection(whole, section), (Picks{"other"}));
    EXPECT_EQ(UpdatePicks::togglingSection(Picks{"other"}, section), whole);
    EXPECT_EQ(UpdatePicks::togglingSection(partly, {}), partly);

    EXPECT_EQ(UpdatePicks::setting("b", true, partly), (Picks{"a", "b", "other"}));
    EXPECT_EQ(UpdatePicks::setting("a", false, partly), (Picks{"other"}));
    EXPECT_EQ(UpdatePicks::setting("absent", false, partly), partly);
}

TEST(UpdatePicksTest, BatchClearingAndPruningAreSetOperationsOnThePicks) {
    const Picks picks = {"a", "b", "c"};
    EXPECT_EQ(UpdatePicks::batch(picks, {"b", "c", "d"}), (Picks{"b", "c"}));
    EXPECT_EQ(UpdatePicks::clearing(picks, {}), picks);
    EXPECT_EQ(UpdatePicks::clearing(picks, {"a", "z"}), (Picks{"b", "c"}));
    EXPECT_EQ(UpdatePicks::pruned(picks, {}), Picks{});
    EXPECT_EQ(UpdatePicks::pruned(picks, {"c", "x"}), (Picks{"c"}));
}

TEST(UpdateAllCheckTest, ChecksFirstOnlyUnderTheSettingWhenTheLastCheckIsNotFresh) {
    const Date now = dates::fromSecondsSinceReferenceDate(1'000'000);
    const auto ago = [&](double seconds) {
        return std::optional<Date>(dates::fromSecondsSinceReferenceDate(1'000'000 - seconds));
    };
    UpdatePreferences on;
    on.checksBeforeUpdateAll = true;
    UpdatePreferences off;
    off.checksBeforeUpdateAll = false;

    struct Case {
        const char* name;
        const UpdatePreferences* preferences;
        std::optional<Date> last;
        bool failed;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"switch off, never checked", &off, std::nullopt, true, false},
        {"never checked", &on, std::nullopt, false, true},
        {"fresh but failed", &on, ago(5), true, true},
        {"599 seconds", &on, ago(599), false, false},
        {"just now", &on, ago(0), false, false},
        {"600 seconds", &on, ago(600), false, true},
        {"a second in the future", &on, ago(-1), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateAllCheck::checksFirst(*c.preferences, c.last, c.failed, now), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace quellmark
