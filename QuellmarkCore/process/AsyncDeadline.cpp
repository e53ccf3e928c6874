#include "QuellmarkCore/process/AsyncDeadline.hpp"

#include <cmath>

namespace quellmark {

std::chrono::nanoseconds AsyncDeadline::limitOf(double seconds) {
    if (std::isnan(seconds) || seconds < 0) {
        return std::chrono::nanoseconds::zero();
    }
    if (seconds > static_cast<double>(kLongestLimit.count())) {
        return kLongestLimit;
    }
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1'000'000'000.0));
}

}  // namespace quellmark
