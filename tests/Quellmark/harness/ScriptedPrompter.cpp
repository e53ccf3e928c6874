#include "tests/Quellmark/harness/ScriptedPrompter.hpp"

#include "QuellmarkCore/support/Localized.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quellmark::testing {
namespace {

const char* kindName(ScriptedPrompter::Kind kind) {
    switch (kind) {
        case ScriptedPrompter::Kind::alert:
            return "alert";
        case ScriptedPrompter::Kind::choice:
            return "choice";
        case ScriptedPrompter::Kind::text:
            return "text entry";
        case ScriptedPrompter::Kind::password:
            return "password entry";
    }
    return "prompt";
}

}  // namespace

ScriptedPrompter::~ScriptedPrompter() {
    if (!script_.empty()) {
        ADD_FAILURE() << script_.size() << " scripted answer(s) were never asked for";
    }
}

ScriptedPrompter& ScriptedPrompter::press(std::string buttonTitle) {
    script_.push_back(Press{std::move(buttonTitle)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::pressReturn() {
    script_.push_back(Return{});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::pressEscape() {
    script_.push_back(Escape{});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::tick() {
    script_.push_back(Tick{});
    return *this;
}

AlertAnswer ScriptedPrompter::alertWithSuppression(const Alert& alert,
                                                   const std::string& checkbox) {
    checkboxes_.push_back(checkbox);
    bool ticked = false;
    if (!script_.empty() && std::holds_alternative<Tick>(script_.front())) {
        script_.pop_front();
        if (checkbox.empty()) {
            ADD_FAILURE() << "alert \"" << alert.message << "\" has no checkbox to tick";
        } else {
            ticked = true;
        }
    }
    return AlertAnswer{this->alert(alert), ticked};
}

ScriptedPrompter& ScriptedPrompter::choose(std::string item) {
    script_.push_back(Choose{std::move(item)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::enter(std::string text) {
    script_.push_back(Enter{std::move(text)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::cancel() {
    script_.push_back(Cancel{});
    return *this;
}

std::optional<ScriptedPrompter::Answer> ScriptedPrompter::next(const Asked& asked) {
    asked_.push_back(asked);
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(asked.kind) << ": \"" << asked.message << "\"";
        return std::nullopt;
    }
    Answer answer = std::move(script_.front());
    script_.pop_front();
    return answer;
}

std::size_t ScriptedPrompter::alert(const Alert& alert) {
    Alert shown = alert;
    if (shown.buttons.empty()) {
        shown.buttons.push_back({tr("OK"), PromptButton::Role::normal});
    }
    Asked asked{Kind::alert, alert.message, alert.informativeText, {}};
    for (const auto& button : shown.buttons) {
        asked.options.push_back(button.title);
    }
    // What a person could do without a script: dismiss, or else press the last button.
    const std::size_t fallback = dismissAnswer(shown).value_or(shown.buttons.size() - 1);

    const auto answer = next(asked);
    if (!answer) {
        return fallback;
    }
    if (const auto* press = std::get_if<Press>(&*answer)) {
        const auto it = std::find(asked.options.begin(), asked.options.end(), press->title);
        if (it == asked.options.end()) {
            ADD_FAILURE() << "alert \"" << alert.message << "\" has no button \"" << press->title
                          << "\"";
            return fallback;
        }
        return static_cast<std::size_t>(it - asked.options.begin());
    }
    if (std::holds_alternative<Return>(*answer)) {
        if (const auto index = defaultAnswer(shown)) {
            return *index;
        }
        ADD_FAILURE() << "alert \"" << alert.message << "\" has no default button";
        return fallback;
    }
    if (std::holds_alternative<Escape>(*answer)) {
        if (const auto index = dismissAnswer(shown)) {
            return *index;
        }
        ADD_FAILURE() << "alert \"" << alert.message << "\" cannot be dismissed with Escape";
        return fallback;
    }
    ADD_FAILURE() << "an alert came (\"" << alert.message
                  << "\") where another prompt was scripted";
    return fallback;
}

std::optional<std::size_t> ScriptedPrompter::choose(const ChoiceRequest& request) {
    const auto answer =
        next({Kind::choice, request.message, request.informativeText, request.items});
    if (!answer || std::holds_alternative<Cancel>(*answer)) {
        return std::nullopt;
    }
    if (const auto* choice = std::get_if<Choose>(&*answer)) {
        const auto it = std::find(request.items.begin(), request.items.end(), choice->item);
        if (it != request.items.end()) {
            return static_cast<std::size_t>(it - request.items.begin());
        }
        ADD_FAILURE() << "choice \"" << request.message << "\" has no item \"" << choice->item
                      << "\"";
        return std::nullopt;
    }
    ADD_FAILURE() << "a choice came (\"" << request.message
                  << "\") where another prompt was scripted";
    return std::nullopt;
}

std::optional<std::string> ScriptedPrompter::line(Kind kind, const TextRequest& request) {
    const auto answer = next({kind, request.message, request.informativeText, {}});
    if (!answer || std::holds_alternative<Cancel>(*answer)) {
        return std::nullopt;
    }
    if (const auto* entered = std::get_if<Enter>(&*answer)) {
        return entered->text;
    }
    ADD_FAILURE() << "a " << kindName(kind) << " came (\"" << request.message
                  << "\") where another prompt was scripted";
    return std::nullopt;
}

std::optional<std::string> ScriptedPrompter::text(const TextRequest& request) {
    return line(Kind::text, request);
}

std::optional<std::string> ScriptedPrompter::password(const TextRequest& request) {
    return line(Kind::password, request);
}

}  // namespace quellmark::testing
