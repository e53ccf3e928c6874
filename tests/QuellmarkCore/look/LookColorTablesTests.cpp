#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "QuellmarkCore/look/LookColorTables.hpp"
#include "QuellmarkCore/look/LookStore.hpp"

namespace quellmark {
namespace {

CustomLook tablesLookWithAccent(std::uint32_t accent) {
    CustomLook look = CustomLook::quellmark();
    look.dark.seeds.setAccent(LookColor::fromHex(accent));
    return look;
}

TEST(LookColorTablesTests, OneTablePerGenerationEvenWhenOnlyCustomColoursChange) {
    LookStore store(nullptr);
    const LookColorTables tables(store.drawn());
    const auto first = tables.table();
    EXPECT_EQ(tables.table(), first);
    EXPECT_EQ(first->dark, LookTokens::tokens(LookAppearance::dark));

    store.choose(LookChoice::custom);
    const auto worn = tables.table();
    EXPECT_NE(worn, first);
    EXPECT_EQ(worn->generation, store.generation());
    EXPECT_EQ(tables.table(), worn);

    store.setCustom(tablesLookWithAccent(0xFF8800));
    const auto recoloured = tables.table();
    EXPECT_NE(recoloured, worn);
    EXPECT_EQ(tables.color(LookRole::vesk, LookAppearance::dark, false).hexString(), "FF8800");
    // The light side keeps its own accent.
    EXPECT_EQ(tables.color(LookRole::vesk, LookAppearance::light, false).hexString(), "1FD1C1");
    // A table taken earlier still holds its own generation's colours.
    EXPECT_EQ(worn->dark[LookRole::vesk].hexString(), "1FD1C1");

    // Back to the classic look: the snapshot holds no custom colours, the table the built-in ones.
    store.choose(LookChoice::classic);
    EXPECT_EQ(tables.table()->light, LookTokens::tokens(LookAppearance::light));
}

TEST(LookColorTablesTests, IncreasedContrastReadsTheStrongerRoles) {
    LookStore store(nullptr);
    const LookColorTables tables(store.drawn());
    const auto table = tables.table();
    EXPECT_EQ(tables.color(LookRole::ink2, LookAppearance::dark, true),
              table->dark[LookRole::ink]);
    EXPECT_EQ(tables.color(LookRole::hairline, LookAppearance::light, true),
              table->light[LookRole::hairlineStrong]);
    EXPECT_EQ(tables.color(LookRole::ink2, LookAppearance::light, false),
              table->light[LookRole::ink2]);
}

TEST(LookColorTablesTests, ReadersOnOtherThreadsSeeOneWholeTable) {
    LookStore store(nullptr);
    store.choose(LookChoice::custom);
    const LookColorTables tables(store.drawn());
    std::atomic<bool> done = false;
    std::thread reader([&] {
        while (!done) {
            const auto table = tables.table();
            // Both sides of one table always come from the same look.
            EXPECT_EQ(table->dark[LookRole::vesk], table->darkContrast[LookRole::vesk]);
        }
    });
    for (std::uint32_t i = 0; i < 200; ++i) {
        store.setCustom(tablesLookWithAccent(0x100000 + i));
    }
    done = true;
    reader.join();
    EXPECT_EQ(tables.table()->generation, store.generation());
}

TEST(LookColorTablesTests, WindowSideFollowsThePortalThenThePalette) {
    using look_window_side::fromDesktop;
    const std::vector<std::tuple<std::optional<std::uint32_t>, double, LookAppearance>> cases{
        {1, 0.9, LookAppearance::dark},          {2, 0.1, LookAppearance::light},
        {0, 0.1, LookAppearance::dark},          {0, 0.9, LookAppearance::light},
        {std::nullopt, 0.2, LookAppearance::dark}, {7, 0.5, LookAppearance::light},
    };
    for (const auto& [scheme, lightness, side] : cases) {
        EXPECT_EQ(fromDesktop(scheme, lightness), side) << scheme.value_or(99) << " " << lightness;
    }
}

}  // namespace
}  // namespace quellmark
