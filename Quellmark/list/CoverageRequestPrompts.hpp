#pragma once
// The coverage confirmation and the result alert, shown through the Prompter while the
// controller holds them: the confirmation first, then the alert. Whatever answers an alert
// (a button, Escape, closing it) clears what it showed; only the confirming button sends, and it
// sends the applications the prompt names.
//
// `CoverageRequestPrompts` follows the controller's changes and presents on the next turn of the
// event loop, once the change has landed. The uncovered list's small request-all button
// (`makeUncoveredRequestAllButton`) runs the action its owner gives and never sets a prompt.
//
// Thread contract: GUI thread only (the alerts are modal).

#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/platform/Prompter.hpp"
#include "QuellmarkCore/viewmodels/CoveragePrompts.hpp"

namespace quellmark {

class UpdateController;

/// The confirmation as an alert: the confirming button first (Return), then "Cancel" (Escape).
Alert coverageConfirmation(const CoverageRequestPrompt& prompt);
/// The result alert: its title, its message and one "OK".
Alert coverageResultAlert(const CoverageRequestRun::Alert& alert);

class CoverageRequestPrompts final : public QObject {
  public:
    using RequestCoverage = std::function<void(const std::vector<InstalledApp>&)>;

    /// `requestCoverage` sends the confirmed applications; absent, a confirmation sends nothing.
    CoverageRequestPrompts(std::shared_ptr<UpdateController> controller, Prompter& prompter,
                           RequestCoverage requestCoverage, QObject* parent = nullptr);

    /// Shows what the controller holds now: the confirmation, then the result alert.
    void present();

  private:
    std::weak_ptr<UpdateController> controller_;
    Prompter& prompter_;
    RequestCoverage requestCoverage_;
    bool presenting_ = false;
    bool scheduled_ = false;
};

/// The request-all button: bordered, small, at its ideal size, with its help; pressing it runs
/// `action`.
LookButton* makeUncoveredRequestAllButton(std::function<void()> action, QWidget* parent = nullptr);
/// Shows the title and enabling of the controller's candidates and requests.
void showUncoveredRequestAll(LookButton& button, const UncoveredRequestAllButton& state);

}  // namespace quellmark
