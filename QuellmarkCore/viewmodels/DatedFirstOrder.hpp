#pragma once
// The date order shared by the Updates list and the All Apps list: dated entries first, later
// dates first, then by name, then as given.
//
// Thread contract: pure; any thread.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <vector>

#include "QuellmarkCore/support/ComparisonResult.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

/// The positions of `dates` in that order; `byName(a, b)` compares the names at two positions.
template <class ByName>
std::vector<std::size_t> datedFirstOrder(const std::vector<std::optional<Date>>& dates,
                                         ByName byName) {
    std::vector<std::size_t> order(dates.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (dates[a].has_value() != dates[b].has_value()) {
            return dates[a].has_value();
        }
        if (dates[a] && *dates[a] != *dates[b]) {
            return *dates[a] > *dates[b];
        }
        const ComparisonResult named = byName(a, b);
        if (named != ComparisonResult::same) {
            return named == ComparisonResult::ascending;
        }
        return a < b;
    });
    return order;
}

}  // namespace quellmark
