#include "Quellmark/menubar/MenuBarItem.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <string_view>

#include "Quellmark/presence/TrayPresence.hpp"
#include "Quellmark/support/SignalBridge.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/viewmodels/UpdateListOrder.hpp"

namespace quellmark {

namespace {

constexpr std::string_view kRunOnlyWhileOpenKey = "runOnlyWhileOpen";
// The menu-bar image's height, in points.
constexpr int kMarkSize = 18;

}  // namespace

MenuBarItem::MenuBarItem(Context context, QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      panelBinding_(context_.defaults, MenuBarOpening::panel),
      menuBinding_(context_.defaults, MenuBarOpening::menu) {
    MenuBarView::Source source;
    source.panel = [this] { return panelFacts(); };
    source.row = [this](const AvailableUpdate& update) { return rowFacts(update); };
    source.commands = [this] {
        MenuBarCommands::Facts facts;
        facts.scanning = context_.controller->scanning();
        facts.runInProgress = context_.controller->runProgress().has_value();
        return facts;
    };
    source.more = [this] {
        MenuBarMoreItem::Facts facts;
        facts.selfUpdaterConfigured =
            context_.selfUpdaterConfigured && context_.selfUpdaterConfigured();
        facts.anythingActive = context_.controller->anythingActive();
        facts.hasResult = context_.controller->result() != nullptr;
        return facts;
    };
    panel_ = std::make_unique<MenuBarView>(std::move(source), context_.actions);
    panel_->setWindowFlags(Qt::Popup);

    if (context_.tray != nullptr) {
        QObject::connect(
            &context_.tray->trayIcon(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    const QRect place = context_.tray->trayIcon().geometry();
                    togglePanel(place.isValid() ? place.bottomLeft() : QCursor::pos());
                }
            });
    }
    bridge(context_.controller->willChange(), this, [this] { bookRefresh(); });
    bridge(context_.environment->countsChanged(), this, [this] { bookRefresh(); });
    refresh();
}

MenuBarItem::~MenuBarItem() = default;

void MenuBarItem::bookRefresh() {
    // The controller announces before it changes: read on the next turn, once per burst.
    if (refreshBooked_) {
        return;
    }
    refreshBooked_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshBooked_ = false;
        refresh();
    });
}

MenuBarIconDrawing MenuBarItem::drawing() const {
    const UpdatePreferences& prefs = context_.controller->prefs();
    return MenuBarIconDrawing::forState(prefs.menuBarIconStyle, prefs.menuBarIconColour,
                                        context_.environment->menuBarCount());
}

std::string MenuBarItem::spokenLabel() const {
    return MenuBarLabel::spoken(context_.environment->menuBarCount());
}

void MenuBarItem::refresh() {
    const DisplayMode mode = display_mode::current(*context_.defaults);
    const bool foregroundOnly = context_.defaults->boolValue(kRunOnlyWhileOpenKey);
    const MenuBarOpening opening = menu_bar_opening::current(*context_.defaults);
    // Both are asked, so each keeps what it answered; at most one says yes.
    const bool panelShown = panelBinding_.shown(mode, foregroundOnly, opening);
    const bool menuShown = menuBinding_.shown(mode, foregroundOnly, opening);
    shown_ = panelShown || menuShown;
    if (context_.tray != nullptr) {
        context_.tray->setDrawing(drawing());
        context_.tray->setShown(shown_);
    }
    panel_->setAccessibleName(QString::fromStdString(spokenLabel()));
    if (!shown_ && panel_->isVisible()) {
        panel_->hide();
    }
    if (panel_->isVisible()) {
        panel_->refresh();
    }
}

void MenuBarItem::togglePanel(QPoint anchor) {
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    panel_->refresh();
    const QSize size = panel_->sizeHint();
    QPoint place = anchor;
    if (const QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect room = screen->availableGeometry();
        place.setX(
            std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        place.setY(
            std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    }
    panel_->move(place);
    panel_->show();
}

void MenuBarItem::itemRemoved() {
    // Reports of the scene in use only; `report` reads the stored opening itself.
    panelBinding_.report(false);
    menuBinding_.report(false);
    refresh();
}

MenuBarPanel::Facts MenuBarItem::panelFacts() const {
    UpdateController& controller = *context_.controller;
    const AppEnvironment& env = *context_.environment;
    MenuBarPanel::Facts facts;
    facts.scanning = controller.scanning();
    facts.run = controller.runProgress();
    facts.pausePhase = controller.runPausePhase();
    facts.hasResult = controller.result() != nullptr;
    facts.updateCount = env.updateCount();
    const UpdatePreferences& prefs = controller.prefs();
    facts.sharingNoticeOwed = prefs.coverageSharingNoticeOwed;
    facts.sharingEnabled = prefs.coverageSharingEnabled;
    facts.showRunNotices = prefs.showRunNotices;
    const UpdateListOrder order =
        UpdateListOrder::fromRawValue(
            context_.defaults->stringValue(UpdateListOrder::storageKey).value_or(""))
            .value_or(UpdateListOrder::name);
    const Digest& digest = controller.digest();
    facts.waiting = digest.waitingUpdates(order, env.firstSeenOffers());
    facts.homebrewPackages = env.homebrewPackageCount();
    facts.pinnedCount = digest.pinned.size();
    facts.hasStoreUpdates = digest.storeCount > 0;
    facts.hasRunnableUpdates = !controller.runnableUpdates().empty();
    return facts;
}

MenuBarRow::Facts MenuBarItem::rowFacts(const AvailableUpdate& update) const {
    const UpdateController& controller = *context_.controller;
    MenuBarRow::Facts facts;
    facts.state = controller.stateFor(update.app.id);
    const auto& engine = controller.updateStates();
    if (const auto found = engine.find(update.app.id); found != engine.end()) {
        facts.engineState = found->second;
    }
    const auto& diagnostics = controller.diagnosticsByID();
    if (const auto found = diagnostics.find(update.app.id); found != diagnostics.end()) {
        facts.diagnostic = found->second;
    }
    facts.installable = context_.installable && context_.installable(update);
    facts.managed = ManagedRowAction::forUpdate(update, context_.isInstalled);
    facts.openAvailability = OpenApp::availability(facts.state, facts.diagnostic, false);
    facts.appStoreTitle =
        context_.appStoreTitle ? context_.appStoreTitle(update) : std::string("App Store");
    facts.appStoreHelp = context_.appStoreHelp ? context_.appStoreHelp(update) : std::string();
    return facts;
}

}  // namespace quellmark
