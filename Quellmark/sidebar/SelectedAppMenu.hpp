#pragma once
// The "App" menu's content: seven commands for the application selected in the main window's
// list (open it, show it in the file manager, open its home page, rescan it, skip its offered
// version, ignore it, report a problem with it), each with its shortcut. Titles and enablement
// come from `selected_app_menu::state` over the facts read afresh at every `refresh` and again
// when a command is chosen; nothing applies while a window other than a main window is key
// (`ShellWindows::shellWindowIsKey` is the key-window fact).
//
// A command whose action is not given stays disabled (a disabled item says so more plainly than
// one that does nothing); the missing ones are logged once. `controllerSelectedAppActions` reads
// the facts from the controller and gives every command but the problem report, which the
// controller does not offer yet.
//
// Thread contract: GUI thread only.

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "QuellmarkCore/sidebar/SelectedAppMenuModel.hpp"

class QAction;
class QKeySequence;
class QMenu;

namespace quellmark {

class Opener;
class UpdateController;

/// What the menu reads and what its commands do.
struct SelectedAppActions {
    /// The facts of this moment. Required.
    std::function<SelectedAppFacts()> facts;
    std::function<void(const InstalledApp& app)> openApp;
    std::function<void(const InstalledApp& app)> showInFileManager;
    std::function<void(const Url& address)> openHomepage;
    std::function<void(const InstalledApp& app)> rescanApp;
    std::function<void(const AvailableUpdate& update)> skipVersion;
    /// Ignore every target of the click, or bring back the ignored ones (`stopsIgnoring`).
    std::function<void(const InstalledApp& clicked)> ignore;
    std::function<void(const InstalledApp& clicked)> unignore;
    std::function<void(const ScanResult::StoredStatus& row)> reportProblem;
    /// The system's beep when Open App is chosen as the application turns busy.
    std::function<void()> beep;
};

/// The menu over the controller: its selection, rows, availabilities and ignored ids; the
/// controller's open, rescan, skip, ignore and unignore; the Opener's reveal and opening.
/// `shellWindowIsKey` is `ShellWindows::shellWindowIsKey` (absent: no main window is key).
SelectedAppActions controllerSelectedAppActions(std::weak_ptr<UpdateController> controller,
                                                std::shared_ptr<Opener> opener,
                                                std::function<bool()> shellWindowIsKey);

/// The platform's key sequence of a command's shortcut (Command is Ctrl, Control is Meta).
QKeySequence keySequence(const MenuShortcut& shortcut);

class SelectedAppMenu final : public QObject {
    Q_OBJECT

  public:
    /// Fills `menu` (which it does not own) with the seven items and their dividers.
    SelectedAppMenu(QMenu& menu, SelectedAppActions actions, QObject* parent = nullptr);

    /// Reads the facts again and sets every item's title and enablement.
    void refresh();
    QAction* action(SelectedAppCommand command) const;

  private:
    void choose(SelectedAppCommand command);
    bool hasAction(SelectedAppCommand command) const;

    SelectedAppActions actions_;
    std::array<QAction*, kSelectedAppCommands.size()> items_{};
};

}  // namespace quellmark
