#include "Quellmark/list/StatusActionView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "Quellmark/list/RowActionView.hpp"
#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookSymbol.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/platform/Prompter.hpp"

namespace quellmark {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::function<void()> guarded(std::function<void()> act) {
    return [act = std::move(act)] {
        if (act) act();
    };
}

}  // namespace

StatusActionView::StatusActionView(Actions actions, RowActionView* rowAction,
                                   std::shared_ptr<Prompter> prompter, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), rowAction_(rowAction),
      prompter_(std::move(prompter)), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    if (rowAction_) {
        rowAction_->setParent(this);
        rowAction_->hide();
    }
}

void StatusActionView::clear() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        QWidget* widget = item->widget();
        if (widget && widget != rowAction_) {
            // Later, since a click on this very button may be what asked for the new content.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    if (rowAction_) rowAction_->hide();
}

QWidget* StatusActionView::addButton(const std::string& title, const std::string& help,
                                     std::function<void()> act, bool enabled) {
    auto* button = new LookButton(qs(title), LookButtonKind::bordered, this);
    button->setToolTip(qs(help));
    button->setEnabled(enabled);
    connect(button, &QPushButton::clicked, this, guarded(std::move(act)));
    layout_->addWidget(button);
    return button;
}

void StatusActionView::show(const StatusAction& action, const InstalledApp& app) {
    clear();
    using Kind = StatusAction::Kind;
    const auto openAddress = [this, address = action.address] {
        return [open = actions_.openAddress, address] {
            if (open && address) open(*address);
        };
    };
    switch (action.kind) {
        case Kind::nothing:
            return;
        case Kind::rowAction:
            if (rowAction_) {
                layout_->addWidget(rowAction_);
                rowAction_->setVisible(true);
            }
            return;
        case Kind::stopIgnoring:
            addButton(action.title, action.help, actions_.stopIgnoring);
            return;
        case Kind::ignoredByTag: {
            auto* tag = new QWidget(this);
            auto* row = new QHBoxLayout(tag);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            row->addWidget(new LookSymbol("tag", Ink{InkLevel::secondary}, 11, tag));
            auto* label = new QLabel(qs(action.title), tag);
            label->setObjectName(QStringLiteral("ignoredByTag"));
            setInk(*label, Ink{InkLevel::secondary});
            row->addWidget(label);
            tag->setToolTip(qs(action.help));
            layout_->addWidget(tag);
            return;
        }
        case Kind::openApp:
            addButton(action.title, action.help, actions_.openApp, action.enabled);
            return;
        case Kind::downloadPage: {
            auto* button = new QToolButton(this);
            button->setText(qs(action.title));
            button->setToolTip(qs(action.help));
            button->setPopupMode(QToolButton::MenuButtonPopup);
            auto* menu = new QMenu(button);
            connect(menu->addAction(QStringLiteral("Open App")), &QAction::triggered, button,
                    guarded(actions_.openApp));
            button->setMenu(menu);
            connect(button, &QToolButton::clicked, button, openAddress());
            layout_->addWidget(button);
            return;
        }
        case Kind::uncoveredMenu:
            addUncoveredMenu(action, app);
            return;
        case Kind::openAppStore:
            addButton(action.title, action.help, actions_.openAppStoreUpdates);
            return;
        case Kind::openUpdater:
            addButton(action.title, action.help,
                      [open = actions_.openUpdater, updater = action.updater] {
                          if (open && updater) open(*updater);
                      });
            return;
        case Kind::openPage:
            addButton(action.title, action.help, openAddress());
            return;
    }
}

void StatusActionView::addUncoveredMenu(const StatusAction& action, const InstalledApp& app) {
    using Item = StatusAction::MenuItem::Kind;
    auto* button = new QToolButton(this);
    button->setText(qs(action.title));
    button->setToolTip(qs(action.help));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(button, &QToolButton::clicked, button, guarded(actions_.openApp));
    auto* menu = new QMenu(button);
    for (const StatusAction::MenuItem& entry : action.menu) {
        if (entry.kind == Item::divider) {
            menu->addSeparator();
            continue;
        }
        if (entry.kind == Item::addManualSource) {
            source_menu::addManualSourceItem(*menu, app.id, actions_.settings);
            continue;
        }
        if (entry.kind == Item::homebrewSwitch) {
            source_menu::addHomebrewSwitchItem(*menu, actions_.settings);
            continue;
        }
        QAction* item = menu->addAction(qs(entry.title));
        item->setEnabled(entry.enabled);
        if (entry.kind == Item::downloadPage) {
            connect(item, &QAction::triggered, button,
                    [open = actions_.openAddress, address = action.address] {
                        if (open && address) open(*address);
                    });
        } else if (entry.kind == Item::coverage) {
            connect(item, &QAction::triggered, this, [this, app] { confirmCoverage(app); });
        }
    }
    button->setMenu(menu);
    layout_->addWidget(button);
}

void StatusActionView::confirmCoverage(const InstalledApp& app) {
    if (!prompter_) return;
    const auto confirmation = StatusAction::coverageConfirmation(app);
    Alert alert;
    alert.message = confirmation.title;
    alert.informativeText = confirmation.message;
    alert.buttons = {{confirmation.confirmTitle, PromptButton::Role::normal},
                     {"Cancel", PromptButton::Role::cancel}};
    if (prompter_->alert(alert) == 0 && actions_.requestCoverage) actions_.requestCoverage();
}

}  // namespace quellmark
