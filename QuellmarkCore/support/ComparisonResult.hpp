#pragma once
// The three-way answer of every comparison of versions and names.

namespace quellmark {

/// `ascending`: the first operand is smaller (older); `descending`: it is greater (newer).
enum class ComparisonResult { ascending = -1, same = 0, descending = 1 };

/// Turns any negative/zero/positive number into a ComparisonResult.
template <class Number>
constexpr ComparisonResult comparisonFromSign(Number value) noexcept {
    return value < 0 ? ComparisonResult::ascending
                     : (value > 0 ? ComparisonResult::descending : ComparisonResult::same);
}

/// The same comparison seen from the other side.
constexpr ComparisonResult reversed(ComparisonResult r) noexcept {
    return static_cast<ComparisonResult>(-static_cast<int>(r));
}

}  // namespace quellmark
