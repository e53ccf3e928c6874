#pragma once
// How controllers ask the person something: alerts, a choice among items, a line of text, a
// password. Controllers hold a `Prompter` and never build dialogs themselves, so their questions
// and the answers' effects are tested with a scripted prompter.
//
// Every call is modal: it returns once the person answered. Thread contract: call from the main
// thread only (the Qt implementation runs a nested event loop).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

struct PromptButton {
    enum class Role {
        normal,
        cancel,       // answers Escape
        destructive,  // never the default: Return does not press it
    };
    std::string title;
    Role role = Role::normal;
};

struct Alert {
    enum class Style { informational, warning, critical };
    std::string message;          // the bold first line
    std::string informativeText;  // the explanation below it; may be empty
    /// In order; the first button that is not destructive is the default (Return). Empty means
    /// one "OK" button.
    std::vector<PromptButton> buttons;
    Style style = Style::informational;
};

struct AlertAnswer {
    std::size_t button = 0;
    bool suppressionTicked = false;
};

struct ChoiceRequest {
    std::string message;
    std::string informativeText;
    std::vector<std::string> items;
    std::size_t initialIndex = 0;
};

struct TextRequest {
    std::string message;
    std::string informativeText;
    std::string initialText;  // ignored for passwords
};

class Prompter {
  public:
    virtual ~Prompter() = default;

    /// The index into `alert.buttons` of the button pressed (0 for the implicit "OK"). Escape
    /// answers `dismissAnswer(alert)`; an alert without one can only be answered by a button.
    virtual std::size_t alert(const Alert& alert) = 0;

    /// `alert` with an unticked checkbox titled `checkbox` below its text, and the box's answer.
    /// The default shows no checkbox and reports it unticked, the answer that remembers nothing.
    virtual AlertAnswer alertWithSuppression(const Alert& alert, const std::string& checkbox);

    /// The index of the chosen item; empty when cancelled.
    virtual std::optional<std::size_t> choose(const ChoiceRequest& request) = 0;

    /// The entered text; empty when cancelled.
    virtual std::optional<std::string> text(const TextRequest& request) = 0;

    /// The entered password, never shown while typed and never logged; empty when cancelled.
    virtual std::optional<std::string> password(const TextRequest& request) = 0;
};

/// The button that Return presses: the first one that is not destructive (none when all are).
std::optional<std::size_t> defaultAnswer(const Alert& alert);

/// The button that Escape or closing the alert answers: the cancel button, or the only button.
/// None when the alert has several buttons and no cancel button.
std::optional<std::size_t> dismissAnswer(const Alert& alert);

}  // namespace quellmark
