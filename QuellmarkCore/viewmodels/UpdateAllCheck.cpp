#include "QuellmarkCore/viewmodels/UpdateAllCheck.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {

bool UpdateAllCheck::checksFirst(const UpdatePreferences& preferences,
                                 std::optional<Date> lastCompletedCheck, bool lastCheckFailed,
                                 Date now) {
    if (!preferences.checksBeforeUpdateAll) {
        return false;
    }
    if (!lastCompletedCheck || lastCheckFailed) {
        return true;
    }
    const auto age = now - *lastCompletedCheck;
    // A check dated in the future says nothing about how fresh the list is.
    return age >= freshFor || age < Date::duration::zero();
}

}  // namespace quellmark
