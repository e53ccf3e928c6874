#include "QuellmarkCore/look/FlowLines.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quellmark {
namespace {

TEST(FlowLinesTest, BreaksGreedilyAndNeverWrapsTheFirstVisibleItem) {
    using Lines = std::vector<std::vector<std::size_t>>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> widths;
        double spacing;
        double available;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"no widths", {}, 10, 120, {}},
        {"third wraps", {50, 50, 50}, 10, 120, {{0, 1}, {2}}},
        {"exactly full still fits", {50, 60}, 10, 120, {{0, 1}}},
        {"too wide alone", {200}, 10, 100, {{0}}},
        {"too wide after another", {30, 200}, 10, 100, {{0}, {1}}},
        {"zero widths take no room", {0, 50, 0}, 10, 120, {{0, 1, 2}}},
        {"negative and NaN take no room", {60, -5, nan, 50}, 10, 120, {{0, 1, 2, 3}}},
        {"infinite room", {500, 500, 500}, 10, infinity, {{0, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FlowLines::lines(c.widths, c.spacing, c.available), c.lines);
    }
}

}  // namespace
}  // namespace quellmark
