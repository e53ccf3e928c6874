#pragma once
// The Prompter as modal Qt dialogs: a message box for alerts, an input dialog for choices, text
// and passwords. Thread contract: main thread only; each call runs a nested event loop.

#include "Quellmark/platform/Prompter.hpp"

#include <QPointer>
#include <QWidget>

namespace quellmark {

class QtPrompter final : public Prompter {
  public:
    /// `parent`: the window the dialogs belong to; when null or gone, the active window.
    explicit QtPrompter(QWidget* parent = nullptr);

    std::size_t alert(const Alert& alert) override;
    AlertAnswer alertWithSuppression(const Alert& alert, const std::string& checkbox) override;
    std::optional<std::size_t> choose(const ChoiceRequest& request) override;
    std::optional<std::string> text(const TextRequest& request) override;
    std::optional<std::string> password(const TextRequest& request) override;

  private:
    QWidget* parentWindow() const;
    std::optional<std::string> askLine(const TextRequest& request, bool secret);

    QPointer<QWidget> parent_;
};

}  // namespace quellmark
