#include "Quellmark/list/RowActionView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "Quellmark/list/RowMarks.hpp"
#include "Quellmark/list/RowProgressView.hpp"
#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookText.hpp"
#include "QuellmarkCore/engine/QuitRefusal.hpp"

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
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    note->setObjectName(QStringLiteral("rowNote"));
    note->setToolTip(qs(help));
    setTypo(*note, Typo::caption());
    setInk(*note, Ink{InkLevel::secondary});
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
            label->setWordWrap(false);
            setTypo(*label, Typo::caption());
            setPaletteRowTint(*label, Palette::Member::success);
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
            showAppStore(in);
            break;
        case Kind::homebrewPassword:
            showHomebrewPassword(in, choice.packageID.value_or(""));
            break;
        case Kind::homebrewTrust:
            showTrustMenu(in, choice.packageID.value_or(""));
            break;
        case Kind::microsoft:
            addButton(in.microsoft.label, in.microsoft.help, actions_.continueMicrosoft);
            break;
        case Kind::nothing:
            break;
    }
}

void RowActionView::showProgress(const Inputs& in) {
    if (!in.state) return;
    RowProgressView::Inputs progress{*in.state, in.homebrewRunning, in.runningInStore,
                                     in.waitingLabel, in.waitingSpins};
    layout_->addWidget(new RowProgressView(
        progress, {actions_.cancel, actions_.checkNow, actions_.decide}, this));
}

void RowActionView::showAppStore(const Inputs& in) {
    const auto& group = in.appStore;
    if (group.inPlaceFollowUp == StoreFollowUp::appPage) {
        addButton("Open App Store", "Opens this app's page in the App Store",
                  [open = actions_.openAppStorePage, id = group.storeID] {
                      if (open) open(id);
                  });
    } else if (group.inPlaceFollowUp == StoreFollowUp::updatesPage) {
        addButton("Open App Store",
                  "Opens the App Store's Updates page, where you can update this app and sign in "
                  "if the App Store asks",
                  actions_.openAppStoreUpdates);
    }
    addButton(group.title, group.help, actions_.continueAppStore);
}

void RowActionView::showHomebrewPassword(const Inputs& in, const std::string& packageID) {
    const auto& group = in.homebrewPassword;
    const auto forPackage = [&packageID](const std::function<void(const std::string&)>& act) {
        return [act, packageID] {
            if (act) act(packageID);
        };
    };
    if (group.offersTryAgain) {
        addButton("Try Again", group.tryAgainHelp, actions_.proceed, false, group.changeAllowed);
    }
    if (group.offersPasswordRelay) {
        addButton("Let Quellmark Ask…",
                  "Quellmark asks for Homebrew's administrator password in its own field, from "
                  "now on",
                  forPackage(actions_.letQuellmarkAsk));
    }
    addButton("Open in Terminal",
              group.terminalHelp.value_or("Homebrew needs your administrator password for this "
                                          "update, and Terminal is where it can ask"),
              forPackage(actions_.continueInTerminal));
}

void RowActionView::showTrustMenu(const Inputs& in, const std::string& packageID) {
    layout_->addWidget(menuButton(
        "Trust This Package…", in.trustReason,
        [act = actions_.trustPackage, packageID] {
            if (act) act(packageID);
        },
        "Trust Source…",
        [act = actions_.trustSource, packageID] {
            if (act) act(packageID);
        },
        this));
}

}  // namespace quellmark
