#include "Quellmark/platform/Prompter.hpp"

namespace quellmark {

std::optional<std::size_t> defaultAnswer(const Alert& alert) {
    if (alert.buttons.empty()) {
        return 0;  // the implicit "OK"
    }
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i].role != PromptButton::Role::destructive) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> dismissAnswer(const Alert& alert) {
    if (alert.buttons.size() <= 1) {
        return 0;
    }
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i].role == PromptButton::Role::cancel) {
            return i;
        }
    }
    return std::nullopt;
}

AlertAnswer Prompter::alertWithSuppression(const Alert& alert, const std::string& /*checkbox*/) {
    return AlertAnswer{this->alert(alert), false};
}

}  // namespace quellmark
