#include "QuellmarkCore/security/SecurityCacheValidity.hpp"

namespace quellmark {

void SecurityCacheValidity::limit(Date date, bool inclusive) {
    std::lock_guard guard(lock_);
    if (!deadline_) {
        deadline_ = Deadline{date, inclusive};
        return;
    }
    if (date > deadline_->date) {
        return;
    }
    if (date < deadline_->date) {
        deadline_ = Deadline{date, inclusive};
        return;
    }
    // The same date: the stricter reading wins.
    deadline_->inclusive = deadline_->inclusive && inclusive;
}

std::optional<SecurityCacheValidity::Deadline> SecurityCacheValidity::deadline() const {
    std::lock_guard guard(lock_);
    return deadline_;
}

}  // namespace quellmark
