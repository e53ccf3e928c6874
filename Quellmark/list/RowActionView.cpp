#include "Quellmark/list/RowActionView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "Quellmark/look/LookButton.hpp"
#include "QuellmarkCore/engine/QuitRefusal.hpp"
#include "QuellmarkCore/models/IdentifierChange.hpp"

namespace quellmark {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

/// A menu button: clicking it runs `primary`, its arrow holds the one item.
QToolButton* menuButton(const std::string& title, const std::string& help,
                        std::function<void()> primary, const std::string& item,
                        std::function<void()> act, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(qs(title));
    button->setToolTip(qs(help));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(button);
    QObject::connect(menu->addAction(qs(item)), &QAction::triggered, button,
                     [act = std::move(act)] {
                         if (act) act();
                     });
    button->setMenu(menu);
    QObject::connect(button, &QToolButton::clicked, button, [primary = std::move(primary)] {
        if (primary) primary();
    });
    return button;
}

}  // namespace

RowActionView::RowActionView(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
}

void RowActionView::clear() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later, since a click on this very button may be what asked for the new content.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

void RowActionView::addButton(const std::string& title, const std::string& help,
                              std::function<void()> act, bool primary, bool enabled) {
    auto* button =
        new LookButton(qs(title), primary ? LookButtonKind::rowPrimary : LookButtonKind::bordered,
                       this);
    button->setToolTip(qs(help));
    button->setEnabled(enabled);
    connect(button, &QPushButton::clicked, this, [act = std::move(act)] {
        if (act) act();
    });
    layout_->addWidget(button);
}

void RowActionView::addNote(const std::string& text, const std::string& help) {
    auto* note = new QLabel(qs(text), this);
    note->setToolTip(qs(help));
    note->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(note);
}

void RowActionView::show(const Inputs& in) {
    clear();
    using Kind = RowActionChoice::Kind;
    const RowActionChoice& choice = in.choice;
    const auto address = [this, &choice] {
        return [open = actions_.openAddress, url = choice.address] {
            if (open && url) open(*url);
        };
    };
    switch (choice.kind) {
        case Kind::progress:
            showProgress(in);
            break;
        case Kind::ownUpdate:
            addButton("Update Quellmark", in.ownUpdateHelp, actions_.ownUpdate, false,
                      !in.anythingActive);
            break;
        case Kind::landedVersion: {
            auto* label = new QLabel(qs(choice.text.value_or("")), this);
            label->setObjectName(QStringLiteral("landedVersion"));
            layout_->addWidget(label);
            break;
        }
        case Kind::setapp:
            addButton("Open Setapp", RowActionChoice::setappHelp, actions_.openSetapp);
            break;
        case Kind::openApp:
            addButton("Open App",
                      in.openBeingUpdated ? RowActionChoice::openAppBusyHelp
                                          : RowActionChoice::openAppHelp,
                      actions_.openApp, false, !in.openBeingUpdated);
            break;
        case Kind::viewRelease:
            addButton("View Release", choice.help.value_or(""), address());
            break;
        case Kind::refusalPage:
        case Kind::unverifiedPage:
            addButton("Open Download Page", choice.help.value_or(""), address());
            break;
        case Kind::forceQuitMenu:
            layout_->addWidget(menuButton(in.update.label, in.update.help, actions_.proceed,
                                          QuitRefusal::menuLabel(), actions_.forceQuit, this));
            break;
        case Kind::update:
            addButton(in.update.label, in.update.help, actions_.proceed, true);
            break;
        case Kind::noDownload: {
            const NoDownloadShown& shown = in.noDownload;
            if (shown.kind == NoDownloadShown::Kind::note) {
                addNote(shown.title, shown.help);
            } else if (shown.kind == NoDownloadShown::Kind::openUpdater) {
                addButton(shown.title, shown.help,
                          [open = actions_.openUpdater, updater = shown.updater] {
                              if (open && updater) open(*updater);
                          });
            } else {
                addButton(shown.title, shown.help,
                          [open = actions_.openAddress, url = shown.address] {
                              if (open && url) open(*url);
                          });
            }
            break;
        }
        case Kind::appStore:
        case Kind::homebrewPassword:
        case Kind::homebrewTrust:
        case Kind::microsoft:
        case Kind::nothing:
            break;
    }
}

void RowActionView::showProgress(const Inputs& in) {
    if (!in.state) return;
    const AppUpdateState& state = *in.state;
    const RowProgressContent content = RowProgressContent::of(state, in.homebrewRunning);
    using P = RowProgressContent::Kind;
    switch (content.kind) {
        case P::identityDecision:
            addButton("Update", RowActionChoice::identityHelp, actions_.decide);
            return;
        case P::identifierDecision:
            addButton("Update", IdentifierChange::rowHelp(), actions_.decide);
            return;
        case P::handoffDecision:
            addButton("Update", RowProgressContent::handoffHelp, actions_.decide);
            return;
        case P::waiting: {
            auto* label = new QLabel(qs(in.waitingLabel), this);
            label->setObjectName(QStringLiteral("progressText"));
            layout_->addWidget(label);
            if (in.runningInStore) {
                auto* check = new QPushButton(QStringLiteral("Check Now"), this);
                check->setToolTip(QString::fromUtf8(RowProgressContent::checkNowHelp));
                connect(check, &QPushButton::clicked, this, [act = actions_.checkNow] {
                    if (act) act();
                });
                layout_->addWidget(check);
            } else {
                layout_->addWidget(menuButton("Check Now", RowProgressContent::checkNowHelp,
                                              actions_.checkNow, "Stop Waiting", actions_.cancel,
                                              this));
            }
            return;
        }
        case P::lines:
        case P::label: {
            const auto lines = content.kind == P::lines ? state.lines()
                                                        : std::vector<std::string>{state.label()};
            // The longest line; choosing a shorter one by the column's width is not built yet.
            auto* label = new QLabel(qs(lines.empty() ? state.label() : lines.front()), this);
            label->setObjectName(QStringLiteral("progressText"));
            label->setToolTip(qs(state.label()));
            layout_->addWidget(label);
            break;
        }
    }
    if (content.cancellable) addButton("Cancel", "", actions_.cancel);
}

}  // namespace quellmark
