#include "QuellmarkCore/process/SingleInstancePolicy.hpp"

namespace quellmark::SingleInstancePolicy {

Verdict verdict(const Instance& mine, const Instance& other, const BuildComparison& compare) {
    if (mine.path != other.path) {
        if (!mine.build || mine.build->empty() || !other.build || other.build->empty()) {
            return Verdict::carryOn;
        }
        return compare(*mine.build, *other.build) == ComparisonResult::descending
                   ? Verdict::terminateOther
                   : Verdict::yieldToOther;
    }
    if (!mine.launched || !other.launched) {
        return Verdict::terminateOther;
    }
    return *other.launched > *mine.launched ? Verdict::carryOn : Verdict::terminateOther;
}

}  // namespace quellmark::SingleInstancePolicy
