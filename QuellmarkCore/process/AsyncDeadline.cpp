#include "QuellmarkCore/process/AsyncDeadline.hpp"

#include <algorithm>
#include <cmath>

namespace quellmark::async_deadline_detail {

double clampedSeconds(double seconds) {
    if (std::isnan(seconds) || seconds < 0) {
        return 0;
    }
    return std::min(seconds, 86400.0);
}

}  // namespace quellmark::async_deadline_detail
