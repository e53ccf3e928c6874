#pragma once
// Whether the inspector's two action buttons fit side by side, and how wide each is: both take
// the wider one's width when the space allows, else the narrower one takes what is left (never
// less than its natural width, since the pair only stands side by side when both fit).
//
// Thread contract: pure functions; any thread.

#include <variant>

namespace quellmark {

class ActionPair {
  public:
    ActionPair() = delete;

    struct SideBySide {
        double first = 0;
        double second = 0;
        friend bool operator==(const SideBySide&, const SideBySide&) = default;
    };
    struct Stacked {
        friend bool operator==(const Stacked&, const Stacked&) = default;
    };
    using Arrangement = std::variant<SideBySide, Stacked>;

    /// Stacked when either natural width is not positive (or not a number) or both do not fit
    /// in `available` with `spacing` between them.
    static Arrangement arrangement(double first, double second, double spacing, double available);
};

}  // namespace quellmark
