#include "Quellmark/platform/QtPrompter.hpp"

#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace quellmark {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString appTitle() {
    return QString::fromUtf8(kAppName.data(), kAppName.size());
}

QString joined(const std::string& message, const std::string& informative) {
    return informative.empty() ? qs(message) : qs(message + "\n\n" + informative);
}

QMessageBox::Icon iconFor(Alert::Style style) {
    switch (style) {
        case Alert::Style::informational:
            return QMessageBox::Information;
        case Alert::Style::warning:
            return QMessageBox::Warning;
        case Alert::Style::critical:
            return QMessageBox::Critical;
    }
    return QMessageBox::Information;
}

}  // namespace

QtPrompter::QtPrompter(QWidget* parent) : parent_(parent) {}

QWidget* QtPrompter::parentWindow() const {
    return parent_ ? parent_.data() : QApplication::activeWindow();
}

std::size_t QtPrompter::alert(const Alert& alert) {
    return alertWithSuppression(alert, {}).button;
}

AlertAnswer QtPrompter::alertWithSuppression(const Alert& alert, const std::string& checkbox) {
    std::vector<PromptButton> buttons = alert.buttons;
    if (buttons.empty()) {
        buttons.push_back({tr("OK"), PromptButton::Role::normal});
    }
    Alert shown = alert;
    shown.buttons = buttons;

    QMessageBox box(parentWindow());
    box.setObjectName(QStringLiteral("promptAlert"));
    box.setWindowTitle(appTitle());
    box.setIcon(iconFor(alert.style));
    box.setText(qs(alert.message));
    box.setInformativeText(qs(alert.informativeText));
    box.setWindowModality(Qt::ApplicationModal);
    QCheckBox* checkBox = nullptr;
    if (!checkbox.empty()) {
        checkBox = new QCheckBox(qs(checkbox), &box);
        checkBox->setObjectName(QStringLiteral("promptSuppression"));
        box.setCheckBox(checkBox);
    }

    std::vector<QPushButton*> pushButtons;
    for (const auto& button : buttons) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (button.role == PromptButton::Role::cancel) {
            role = QMessageBox::RejectRole;
        } else if (button.role == PromptButton::Role::destructive) {
            role = QMessageBox::DestructiveRole;
        }
        QPushButton* pushButton = box.addButton(qs(button.title), role);
        // A risky choice is never taken by Return, not even when it has the focus.
        pushButton->setAutoDefault(button.role != PromptButton::Role::destructive);
        pushButtons.push_back(pushButton);
    }
    if (const auto index = defaultAnswer(shown)) {
        box.setDefaultButton(pushButtons[*index]);
        pushButtons[*index]->setFocus();
    }
    if (const auto index = dismissAnswer(shown)) {
        box.setEscapeButton(pushButtons[*index]);
    }

    box.exec();
    const bool ticked = checkBox != nullptr && checkBox->isChecked();
    for (std::size_t i = 0; i < pushButtons.size(); ++i) {
        if (box.clickedButton() == pushButtons[i]) {
            return AlertAnswer{i, ticked};
        }
    }
    // Only an escape button can close the box without a click, and exec() reports it as clicked;
    // a box torn down by quitting the program lands here.
    return AlertAnswer{dismissAnswer(shown).value_or(pushButtons.size() - 1), ticked};
}

std::optional<std::size_t> QtPrompter::choose(const ChoiceRequest& request) {
    if (request.items.empty()) {
        return std::nullopt;
    }
    QInputDialog dialog(parentWindow());
    dialog.setObjectName(QStringLiteral("promptChoice"));
    dialog.setWindowTitle(appTitle());
    dialog.setLabelText(joined(request.message, request.informativeText));
    QStringList items;
    for (const auto& item : request.items) {
        items << qs(item);
    }
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    auto* combo = dialog.findChild<QComboBox*>();
    if (combo != nullptr && request.initialIndex < request.items.size()) {
        combo->setCurrentIndex(static_cast<int>(request.initialIndex));
    }
    if (dialog.exec() != QDialog::Accepted || combo == nullptr || combo->currentIndex() < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(combo->currentIndex());
}

std::optional<std::string> QtPrompter::askLine(const TextRequest& request, bool secret) {
    QInputDialog dialog(parentWindow());
    dialog.setObjectName(secret ? QStringLiteral("promptPassword") : QStringLiteral("promptText"));
    dialog.setWindowTitle(appTitle());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(joined(request.message, request.informativeText));
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    if (!secret) {
        dialog.setTextValue(qs(request.initialText));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue().toStdString();
}

std::optional<std::string> QtPrompter::text(const TextRequest& request) {
    return askLine(request, false);
}

std::optional<std::string> QtPrompter::password(const TextRequest& request) {
    return askLine(request, true);
}

}  // namespace quellmark
