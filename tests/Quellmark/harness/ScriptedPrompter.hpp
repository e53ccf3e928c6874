#pragma once
// A Prompter that answers from a script, for testing what controllers ask and what they do with
// the answers. Answers are used in the order scripted. A prompt with no scripted answer, or of
// another kind than scripted, fails the test and gets the answer that does least (dismiss or
// cancel); an answer still unused when the prompter is destroyed fails the test too.

#include "Quellmark/platform/Prompter.hpp"

#include <deque>
#include <string>
#include <variant>
#include <vector>

namespace quellmark::testing {

class ScriptedPrompter final : public Prompter {
  public:
    enum class Kind { alert, choice, text, password };

    /// What was asked, in order. `options` are the alert's button titles or the choice's items.
    struct Asked {
        Kind kind;
        std::string message;
        std::string informativeText;
        std::vector<std::string> options;
    };

    ScriptedPrompter() = default;
    ~ScriptedPrompter() override;

    /// Next alert: press the button with this title (fails when the alert has none).
    ScriptedPrompter& press(std::string buttonTitle);
    /// Next alert: Return (fails when no button is the default).
    ScriptedPrompter& pressReturn();
    /// Next alert: Escape (fails when the alert cannot be dismissed).
    ScriptedPrompter& pressEscape();
    /// Next alert: tick its checkbox before answering it with the step scripted after this one
    /// (fails when the alert has no checkbox).
    ScriptedPrompter& tick();
    /// Next choice: the item with this text.
    ScriptedPrompter& choose(std::string item);
    /// Next text or password entry: this text.
    ScriptedPrompter& enter(std::string text);
    /// Next choice, text or password entry: cancelled.
    ScriptedPrompter& cancel();

    const std::vector<Asked>& asked() const noexcept { return asked_; }
    /// The checkbox titles of the alerts asked with one, in order.
    const std::vector<std::string>& checkboxes() const noexcept { return checkboxes_; }

    std::size_t alert(const Alert& alert) override;
    AlertAnswer alertWithSuppression(const Alert& alert, const std::string& checkbox) override;
    std::optional<std::size_t> choose(const ChoiceRequest& request) override;
    std::optional<std::string> text(const TextRequest& request) override;
    std::optional<std::string> password(const TextRequest& request) override;

  private:
    struct Press {
        std::string title;
    };
    struct Return {};
    struct Escape {};
    struct Choose {
        std::string item;
    };
    struct Enter {
        std::string text;
    };
    struct Cancel {};
    struct Tick {};
    using Answer = std::variant<Press, Return, Escape, Choose, Enter, Cancel, Tick>;

    std::optional<Answer> next(const Asked& asked);
    std::optional<std::string> line(Kind kind, const TextRequest& request);

    std::deque<Answer> script_;
    std::vector<Asked> asked_;
    std::vector<std::string> checkboxes_;
};

}  // namespace quellmark::testing
