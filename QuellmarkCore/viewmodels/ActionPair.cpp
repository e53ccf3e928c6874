#include "QuellmarkCore/viewmodels/ActionPair.hpp"

#include <algorithm>

namespace quellmark {

ActionPair::Arrangement ActionPair::arrangement(double first, double second, double spacing,
                                                double available) {
    // Written as "not fits" so that a width that is not a number stacks the pair.
    if (!(first > 0) || !(second > 0) || !(available >= first + spacing + second)) {
        return Stacked{};
    }
    const double wide = first > second ? first : second;
    const double rest = std::min(available - spacing - wide, wide);
    if (first >= second) {
        return SideBySide{wide, rest};
    }
    return SideBySide{rest, wide};
}

}  // namespace quellmark
