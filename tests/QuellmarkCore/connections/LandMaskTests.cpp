// The world land mask, its projection, and the country points.
#include "QuellmarkCore/connections/CountryPoints.hpp"
#include "QuellmarkCore/connections/LandMask.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmark {
namespace {

TEST(LandMask, TheWorldMaskHasItsLayoutAndOurLandCount) {
    const auto& world = LandMask::world();
    EXPECT_EQ(world.columns, 240);
    EXPECT_EQ(world.rows, 96);
    EXPECT_EQ(world.north, 85);
    EXPECT_EQ(world.south, -59);
    EXPECT_EQ(world.land.size(), 23040U);
    // The count of the committed grid; a regenerated grid changes it knowingly.
    EXPECT_EQ(world.landCount(), 6791);
    const auto rowHasLand = [&world](int row) {
        for (int column = 0; column < world.columns; ++column) {
            if (world.isLand(column, row)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(rowHasLand(0));
    EXPECT_TRUE(rowHasLand(1));
    EXPECT_TRUE(rowHasLand(93));
    EXPECT_FALSE(rowHasLand(94));
    EXPECT_FALSE(rowHasLand(95));
    EXPECT_FALSE(world.isLand(240, 22));
    EXPECT_FALSE(world.isLand(119, -1));
    EXPECT_FALSE(world.isLand(-1, 22));
    EXPECT_FALSE(world.isLand(119, 96));
}

TEST(LandMask, PlacesPointsInCells) {
    const auto& world = LandMask::world();
    const struct {
        const char* name;
        double latitude, longitude;
        LandMask::Cell cell;
        bool land;
    } cases[] = {
        {"London", 51.51, -0.13, {119, 22}, true},  {"the Atlantic", 0, -30, {100, 56}, false},
        {"the North Pole", 90, 0, {120, 0}, false}, {"180 east", 0, 180, {239, 56}, false},
        {"180 west", 0, -180, {0, 56}, false},      {"the South Pole", -90, 0, {120, 95}, false},
    };
    for (const auto& c : cases) {
        const auto cell = world.cell(c.latitude, c.longitude);
        EXPECT_EQ(cell, c.cell) << c.name;
        EXPECT_EQ(world.isLand(cell.column, cell.row), c.land) << c.name;
    }
    EXPECT_EQ(world.position(-77.85, 166.67).y, 1.0);  // south of the mask: on its edge
    EXPECT_EQ(world.position(90, -200), (LandMask::Position{0.0, 0.0}));
    EXPECT_DOUBLE_EQ(world.position(13, 90).x, 0.75);
    EXPECT_DOUBLE_EQ(world.position(13, 90).y, 0.5);
}

TEST(LandMask, BuildsFromRowTextsOrNotAtAll) {
    const auto mask = LandMask::make({"#.", ".#", "##"}, 2, 10, -20);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->rows, 3);
    EXPECT_EQ(mask->land, (std::vector<bool>{true, false, false, true, true, true}));
    EXPECT_EQ(mask->landCount(), 4);
    EXPECT_TRUE(mask->isLand(1, 1));
    EXPECT_FALSE(mask->isLand(0, 1));

    EXPECT_FALSE(LandMask::make({"#.", "#"}, 2, 10, -20));   // a row one short
    EXPECT_FALSE(LandMask::make({"#.", "# "}, 2, 10, -20));  // a space
    EXPECT_FALSE(LandMask::make({"#.", "#\xC3"}, 2, 10, -20));
    EXPECT_FALSE(LandMask::make({"#."}, 2, 10, 10));  // north equal to south
    EXPECT_FALSE(LandMask::make({"#."}, 2, -20, 10));
    EXPECT_FALSE(LandMask::make({}, 2, 10, -20));
    EXPECT_FALSE(LandMask::make({""}, 0, 10, -20));
}

TEST(CountryPoints, HoldTheTwoHundredFiftyCodes) {
    const auto codes = CountryPoints::countryCodes();
    EXPECT_EQ(codes.size(), 250U);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(codes.front(), "AD");
    EXPECT_EQ(codes.back(), "ZW");
    for (const auto& [code, point] : CountryPoints::all()) {
        EXPECT_GE(point.latitude, -90) << code;
        EXPECT_LE(point.latitude, 90) << code;
        EXPECT_GE(point.longitude, -180) << code;
        EXPECT_LE(point.longitude, 180) << code;
    }
    EXPECT_EQ(CountryPoints::point("us"), (CountryPoint{38.90, -77.04}));
    EXPECT_EQ(CountryPoints::point("US"), (CountryPoint{38.90, -77.04}));
    EXPECT_EQ(CountryPoints::point("XK"), (CountryPoint{42.66, 21.17}));
    EXPECT_EQ(CountryPoints::point("AQ"), (CountryPoint{-77.85, 166.67}));
    EXPECT_EQ(CountryPoints::point("GB"), (CountryPoint{51.51, -0.13}));
    for (const auto* absent : {"ZZ", "EU", "", "USA"}) {
        EXPECT_EQ(CountryPoints::point(absent), std::nullopt) << absent;
    }
}

}  // namespace
}  // namespace quellmark
