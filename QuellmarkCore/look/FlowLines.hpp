#pragma once
// Breaking a row of items into lines, greedily and in item order, for rows that wrap (tags,
// badges). An item without a width (zero, negative, not a number) takes no room and adds no
// spacing; the first item with a width on a line never wraps, even when it is wider than the
// room; a line that exactly fills the room still fits.
//
// Thread contract: a pure function; any thread.

#include <cstddef>
#include <vector>

namespace quellmark {

struct FlowLines {
    FlowLines() = delete;

    /// The lines, each the indices of its items. An infinite `available` keeps one line.
    static std::vector<std::vector<std::size_t>> lines(const std::vector<double>& widths,
                                                       double spacing, double available);
};

}  // namespace quellmark
