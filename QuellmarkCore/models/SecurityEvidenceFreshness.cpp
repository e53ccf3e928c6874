#include "QuellmarkCore/models/SecurityEvidenceFreshness.hpp"

#include "QuellmarkCore/security/SecurityCacheValidity.hpp"

namespace quellmark {

std::optional<Date> SecurityEvidenceFreshness::oldestConfirmation(
    std::span<const std::optional<Date>> dates, Date now) {
    std::optional<Date> oldest;
    for (const auto& date : dates) {
        if (!date || *date > now) {
            return std::nullopt;
        }
        if (!oldest || *date < *oldest) {
            oldest = date;
        }
    }
    return oldest;
}

bool SecurityEvidenceFreshness::isFresh(std::optional<Date> date, Date now,
                                        SecurityCacheValidity* scope) {
    if (!date || *date > now || now - *date > kWindow) {
        return false;
    }
    if (scope != nullptr) {
        scope->limit(*date + kWindow, true);
    }
    return true;
}

}  // namespace quellmark
