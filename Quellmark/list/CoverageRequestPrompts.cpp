#include "Quellmark/list/CoverageRequestPrompts.hpp"

#include <QTimer>

#include "Quellmark/support/SignalBridge.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"

namespace quellmark {

Alert coverageConfirmation(const CoverageRequestPrompt& prompt) {
    Alert alert;
    alert.message = prompt.title();
    alert.informativeText = prompt.message();
    alert.buttons = {{prompt.confirmTitle(), PromptButton::Role::normal},
                     {std::string(CoverageRequestPrompt::kCancel), PromptButton::Role::cancel}};
    return alert;
}

Alert coverageResultAlert(const CoverageRequestRun::Alert& result) {
    Alert alert;
    alert.message = result.title;
    alert.informativeText = result.message;
    alert.buttons = {{std::string(kCoverageAlertOK), PromptButton::Role::cancel}};
    alert.style = Alert::Style::warning;
    return alert;
}

CoverageRequestPrompts::CoverageRequestPrompts(std::shared_ptr<UpdateController> controller,
                                               Prompter& prompter,
                                               RequestCoverage requestCoverage, QObject* parent)
    : QObject(parent),
      controller_(controller),
      prompter_(prompter),
      requestCoverage_(std::move(requestCoverage)) {
    // The controller announces before it changes: look once the change has landed.
    bridge(controller->willChange(), this, [this] {
        if (!scheduled_) {
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] {
                scheduled_ = false;
                present();
            });
        }
    });
}

void CoverageRequestPrompts::present() {
    // An alert runs its own event loop, in which the controller may announce again.
    if (presenting_) {
        return;
    }
    presenting_ = true;
    if (auto controller = controller_.lock(); controller && controller->coverageRequestPrompt()) {
        const CoverageRequestPrompt prompt = *controller->coverageRequestPrompt();
        const std::size_t answer = prompter_.alert(coverageConfirmation(prompt));
        // Any answer dismisses the dialog; only the confirming button sends.
        if (auto live = controller_.lock()) {
            live->setCoverageRequestPrompt(std::nullopt);
        }
        if (answer == 0 && requestCoverage_) {
            requestCoverage_(prompt.apps);
        }
    }
    if (auto controller = controller_.lock(); controller && controller->coverageRequestAlert()) {
        const CoverageRequestRun::Alert result = *controller->coverageRequestAlert();
        prompter_.alert(coverageResultAlert(result));
        if (auto live = controller_.lock()) {
            live->setCoverageRequestAlert(std::nullopt);
        }
    }
    presenting_ = false;
}

LookButton* makeUncoveredRequestAllButton(std::function<void()> action, QWidget* parent) {
    auto* button = new LookButton(QString(), LookButtonKind::bordered, parent);
    button->setObjectName(QStringLiteral("uncoveredRequestAll"));
    button->setToolTip(
        QString::fromUtf8(UncoveredRequestAllButton::kHelp.data(),
                          static_cast<qsizetype>(UncoveredRequestAllButton::kHelp.size())));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont small = button->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    button->setFont(small);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return button;
}

void showUncoveredRequestAll(LookButton& button, const UncoveredRequestAllButton& state) {
    button.setText(QString::fromStdString(state.title));
    button.setEnabled(state.enabled);
}

}  // namespace quellmark
