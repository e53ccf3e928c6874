#pragma once
// The panel that drops from the menu-bar item: a 300-point column that says what the program is
// doing or found, lists the first waiting updates with one button each, offers the run actions
// and ends with the navigation commands. It owns no data: `refresh` reads everything again from
// its `Source` (gathered from the controller, the environment and the preferences) and rebuilds
// its content; the words and choices are the core's (`MenuBarPanel`, `MenuBarRow`,
// `MenuBarCommands`, `MenuBarMoreItem`).
//
// Every action is a function the owner gives. A control whose action is absent is left out, so
// the panel never shows a button that does nothing.
//
// Thread contract: GUI thread only.

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "QuellmarkCore/viewmodels/MenuBarModels.hpp"

class QMenu;
class QVBoxLayout;

namespace quellmark {

class MenuBarView final : public QWidget {
  public:
    /// What the panel reads on each redraw.
    struct Source {
        std::function<MenuBarPanel::Facts()> panel;
        std::function<MenuBarRow::Facts(const AvailableUpdate&)> row;
        std::function<MenuBarCommands::Facts()> commands;
        std::function<MenuBarMoreItem::Facts()> more;
        /// The cards other parts draw, placed where the layout asks for them; absent: left out.
        std::function<QWidget*()> sharingNoticeCard;
        std::function<QWidget*()> connectionsCard;
        std::function<QWidget*()> pinnedRows;
    };

    /// What the controls do.
    struct Actions {
        /// Brings the main window forward (opening one when none is open).
        std::function<void()> mainWindow;
        /// Brings the program forward and opens a window scene ("about", "settings", ...).
        std::function<void(std::string_view)> openScene;
        /// Opens an outside address (the Opener's checks apply).
        std::function<void(const std::string&)> openAddress;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
        std::function<void()> updateQuellmark;
        std::function<void()> openSoftwareUpdate;
        /// When the panel opens: the disk check and the refresh of system updates.
        std::function<void()> appeared;
        // The controller's update actions, runs and pages.
        std::function<void()> updateAll;
        std::function<void()> stopAll;
        std::function<void(const AvailableUpdate&)> update;
        std::function<void(const AvailableUpdate&)> proceed;
        std::function<void(const AvailableUpdate&)> continueAppStoreUpdate;
        std::function<void(const ManagedUpdater&, const Url& fallback)> openUpdater;
        std::function<void(const InstalledApp&)> openApp;
        std::function<void()> showFailure;
        std::function<void()> showHomebrewUpdates;
        std::function<void()> dismissSummary;
        std::function<void()> reportProblem;
        std::function<void()> importFromMacUpdater;
        std::function<void()> exportAppList;
    };

    /// The panel's width, in points.
    static constexpr int kWidth = 300;

    MenuBarView(Source source, Actions actions, QWidget* parent = nullptr);

    /// Reads the source again and rebuilds the content.
    void refresh();
    /// The "More" menu of the last build.
    QMenu* moreMenu() const noexcept { return moreMenu_; }
    const Actions& actions() const noexcept { return actions_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    QWidget* rowWidget(const AvailableUpdate& update);
    QWidget* rowButton(const AvailableUpdate& update);
    QWidget* summaryWidget(const MenuBarRunSummary& summary);
    QWidget* commandControl(MenuBarCommand command, const MenuBarCommands::Facts& facts,
                            const MenuBarMoreItem::Facts& more);
    QWidget* moreItemButton(MenuBarCommand command, const MenuBarMoreItem::Facts& facts);
    std::function<void()> moreItemAction(MenuBarCommand command);

    Source source_;
    Actions actions_;
    QWidget* content_ = nullptr;
    QMenu* moreMenu_ = nullptr;
};

/// The addresses behind "Quellmark Help" and "Join the Quellmark Discord": settings of the build,
/// empty until the maker names them (an empty address leaves its entry out).
namespace menu_bar_pages {
inline constexpr std::string_view helpPage = "";
inline constexpr std::string_view discordInvite = "";
}  // namespace menu_bar_pages

}  // namespace quellmark
