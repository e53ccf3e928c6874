#include "QuellmarkCore/models/SystemUpdateState.hpp"

#include <utility>

namespace quellmark {

SystemUpdateState SystemUpdateState::current(std::vector<SystemUpdate> updates, Date checkedAt) {
    SystemUpdateState state;
    state.case_ = Case::current;
    state.updates_ = std::move(updates);
    state.checkedAt_ = checkedAt;
    return state;
}

SystemUpdateState SystemUpdateState::failed(std::string reason, std::vector<SystemUpdate> lastGood,
                                            std::optional<Date> checkedAt) {
    SystemUpdateState state;
    state.case_ = Case::failed;
    state.reason_ = std::move(reason);
    state.updates_ = std::move(lastGood);
    state.checkedAt_ = checkedAt;
    return state;
}

std::optional<std::string> SystemUpdateState::failureReason() const {
    if (case_ != Case::failed)
        return std::nullopt;
    return reason_;
}

}  // namespace quellmark
