#pragma once
// The menu-bar item on this desktop: the tray icon (`TrayPresence`) and the panel it opens.
//
// Whether the item is in the tray follows the two scene bindings (`MenuBarItemBinding`, one for
// the panel, one for the menu; at most one is shown) over the stored display mode, run-only-
// while-open switch and opening. Its image is the brand mark drawn for the stored icon style and
// colour and the count of waiting updates (`menuBarCount`); its spoken label names that count.
// Clicking the icon opens or closes the panel (`MenuBarView`) beside it.
//
// Everything follows the controller's and the environment's changes: each announcement books one
// refresh on the next event-loop turn.
//
// Thread contract: GUI thread only; the announcements may come from any thread.

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quellmark/menubar/MenuBarView.hpp"
#include "QuellmarkCore/presence/DisplayMode.hpp"

namespace quellmark {

class AppEnvironment;
class TrayPresence;
class UpdateController;
class UserDefaults;

class MenuBarItem final : public QObject {
  public:
    struct Context {
        std::shared_ptr<UpdateController> controller;
        std::shared_ptr<AppEnvironment> environment;
        std::shared_ptr<UserDefaults> defaults;
        TrayPresence* tray = nullptr;
        /// What the panel's controls do.
        MenuBarView::Actions actions;
        /// Whether the program's own updater is set up.
        std::function<bool()> selfUpdaterConfigured;
        /// The controller's answers for one update that it does not give yet; absent: the
        /// update is not installable, the store route's title is "App Store" with no help.
        std::function<bool(const AvailableUpdate&)> installable;
        std::function<std::string(const AvailableUpdate&)> appStoreTitle;
        std::function<std::string(const AvailableUpdate&)> appStoreHelp;
        /// Whether an application with this bundle identifier is installed; absent: no test.
        std::function<bool(const std::string&)> isInstalled;
    };

    explicit MenuBarItem(Context context, QObject* parent = nullptr);
    ~MenuBarItem() override;

    /// Reads the settings, the count and the preferences again; redraws an open panel.
    void refresh();
    /// Opens the panel beside `anchor` (global coordinates), or closes it when open.
    void togglePanel(QPoint anchor);

    /// The system took the item out of the tray (`MenuBarItemBinding::report`).
    void itemRemoved();

    bool isShown() const noexcept { return shown_; }
    MenuBarIconDrawing drawing() const;
    std::string spokenLabel() const;
    MenuBarView& panel() noexcept { return *panel_; }
    MenuBarItemBinding& binding(MenuBarOpening scene) noexcept {
        return scene == MenuBarOpening::panel ? panelBinding_ : menuBinding_;
    }

    /// The panel's facts over the controller and environment of now.
    MenuBarPanel::Facts panelFacts() const;
    MenuBarRow::Facts rowFacts(const AvailableUpdate& update) const;

  private:
    void bookRefresh();

    Context context_;
    MenuBarItemBinding panelBinding_;
    MenuBarItemBinding menuBinding_;
    std::unique_ptr<MenuBarView> panel_;
    bool shown_ = false;
    bool refreshBooked_ = false;
};

}  // namespace quellmark
