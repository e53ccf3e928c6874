#include "QuellmarkCore/look/RowWidths.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

const RowWidths::Parts rowWidthsSample{200, 80, 150, 60, 90, 40, 70, 70};

double rowWidthsSame(double offered) { return offered; }

TEST(RowWidthsTest, IdealMinimumAndSpacingFollowThePartsThatHaveWidth) {
    EXPECT_DOUBLE_EQ(RowWidths::ideal(rowWidthsSample, 8, 6), 374);
    EXPECT_DOUBLE_EQ(RowWidths::minimum(rowWidthsSample, 8, 6), 204);

    RowWidths::Parts bare{200, 80, 150, 60, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(RowWidths::ideal(bare, 8, 6), 200);  // no gap, no action spacing
    RowWidths::Parts actionOnly = bare;
    actionOnly.action = 50;
    actionOnly.actionMinimum = 50;
    EXPECT_DOUBLE_EQ(RowWidths::ideal(actionOnly, 8, 6), 258);  // gap only
    // Spacing follows the ideal widths even when a minimum is wider.
    RowWidths::Parts minimumOnly = bare;
    minimumOnly.trailingMinimum = 30;
    EXPECT_DOUBLE_EQ(RowWidths::minimum(minimumOnly, 8, 6), 110);
}

TEST(RowWidthsTest, SplitSharesTheWidthAndLetsMinimumsOverflow) {
    struct Case {
        const char* what;
        double available;
        RowWidths::Fit trailingFit;
        RowWidths::Widths expected;
    };
    const std::vector<Case> cases = {
        {"middle", 300, rowWidthsSame, {176, 40, 70}},
        {"wide", 500, rowWidthsSame, {200, 90, 70}},
        {"narrower than the minimum", 150, rowWidthsSame, {80, 40, 70}},
        {"trailing fits narrower", 300, [](double) { return 30.0; }, {176, 30, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RowWidths::split(rowWidthsSample, c.available, 8, 6, c.trailingFit, rowWidthsSame),
                  c.expected);
    }
    // Nothing to the right: the leading column takes the row.
    const RowWidths::Parts bare{400, 80, 300, 60, 0, 0, 0, 0};
    EXPECT_EQ(RowWidths::split(bare, 250, 8, 6, rowWidthsSame, rowWidthsSame),
              (RowWidths::Widths{250, 0, 0}));
}

TEST(RowWidthsTest, HeightTakesReservedLineRoomOverTheLine) {
    EXPECT_DOUBLE_EQ(RowWidths::height(17, 15, 0, 22, 24, 2), 34);
    EXPECT_DOUBLE_EQ(RowWidths::height(17, 0, 0, 22, 24, 2), 24);
    EXPECT_DOUBLE_EQ(RowWidths::height(17, 15, 30, 22, 24, 2), 49);
    EXPECT_DOUBLE_EQ(RowWidths::height(17, 0, 15, 0, 0, 2), 34);  // empty line, room kept
    EXPECT_DOUBLE_EQ(RowWidths::drawnLeadingHeight(17, 15, 2), 34);
    EXPECT_DOUBLE_EQ(RowWidths::drawnLeadingHeight(17, 0, 2), 17);
}

TEST(RowWidthsTest, MeasurementsCacheByPartAndOfferedWidthWithinTheLimit) {
    RowWidths::Measurements cache;
    int calls = 0;
    const RowWidths::Measurements::Measure measure = [&calls](int part, std::optional<double> width) {
        ++calls;
        return RowWidths::Measurements::Size{width ? *width / 2 : 100.0 + part, 10.0 * part};
    };
    const auto parts = cache.parts(measure);
    EXPECT_EQ(parts, (RowWidths::Parts{100, 0, 101, 0, 102, 0, 103, 0}));
    EXPECT_EQ(calls, 8);  // none and 0 are different keys
    cache.parts(measure);
    EXPECT_EQ(calls, 8);
    EXPECT_EQ(cache.size(0, -0.0, measure), (RowWidths::Measurements::Size{0, 0}));
    EXPECT_EQ(calls, 8);  // -0 is the key 0
    EXPECT_EQ(cache.size(2, 50.0, measure), (RowWidths::Measurements::Size{25, 20}));
    EXPECT_EQ(calls, 9);
    for (int i = 0; cache.count() < RowWidths::Measurements::limit; ++i) {
        cache.size(9, 1000.0 + i, measure);
    }
    EXPECT_EQ(cache.count(), 64U);
    cache.size(9, 1.0, measure);  // the 65th empties the cache first
    EXPECT_EQ(cache.count(), 1U);
}

}  // namespace
}  // namespace quellmark
