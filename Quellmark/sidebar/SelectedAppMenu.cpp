#include "Quellmark/sidebar/SelectedAppMenu.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>

#include <stdexcept>
#include <string>

#include "Quellmark/platform/Opener.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {
namespace {

std::size_t slot(SelectedAppCommand command) {
    return static_cast<std::size_t>(command);
}

const char* commandName(SelectedAppCommand command) {
    switch (command) {
        case SelectedAppCommand::openApp:
            return "openApp";
        case SelectedAppCommand::showInFinder:
            return "showInFinder";
        case SelectedAppCommand::openHomepage:
            return "openHomepage";
        case SelectedAppCommand::rescan:
            return "rescan";
        case SelectedAppCommand::skipVersion:
            return "skipVersion";
        case SelectedAppCommand::ignore:
            return "ignore";
        case SelectedAppCommand::reportProblem:
            return "reportProblem";
    }
    return "";
}

}  // namespace

SelectedAppActions controllerSelectedAppActions(std::weak_ptr<UpdateController> controller,
                                                std::shared_ptr<Opener> opener,
                                                std::function<bool()> shellWindowIsKey) {
    // Each command runs on the controller while it lives.
    const auto on = [controller](auto work) {
        return [controller, work](const auto& value) {
            if (const auto live = controller.lock()) {
                work(*live, value);
            }
        };
    };
    SelectedAppActions actions;
    actions.facts = [controller, shellWindowIsKey = std::move(shellWindowIsKey)] {
        SelectedAppFacts facts;
        const auto live = controller.lock();
        if (!live) {
            return facts;
        }
        facts.isShellWindow = shellWindowIsKey && shellWindowIsKey();
        facts.selection = live->selection();
        if (facts.selection.size() == 1) {
            facts.inspectedAppID = *facts.selection.begin();
        }
        facts.status = [live](std::string_view id) { return live->status(id); };
        facts.openAvailability = [live](const std::string& id) {
            return live->openAvailability(id);
        };
        facts.rescanAvailability = [live](const InstalledApp& app) {
            return live->rescanAvailability(app);
        };
        facts.ignoredIDs.insert(live->prefs().ignoredBundleIDs.begin(),
                                live->prefs().ignoredBundleIDs.end());
        return facts;
    };
    actions.openApp = on([](UpdateController& c, const InstalledApp& app) { c.openApp(app); });
    actions.rescanApp = on([](UpdateController& c, const InstalledApp& app) { c.rescanApp(app); });
    actions.skipVersion =
        on([](UpdateController& c, const AvailableUpdate& update) { c.skipVersion(update); });
    actions.ignore = on([](UpdateController& c, const InstalledApp& app) { c.ignore(app); });
    actions.unignore = on([](UpdateController& c, const InstalledApp& app) { c.unignore(app); });
    if (opener) {
        actions.showInFileManager = [opener](const InstalledApp& app) {
            opener->reveal(app.path.isFileUrl() ? app.path.filePath()
                                                : std::filesystem::path(app.path.string()));
        };
        actions.openHomepage = [opener](const Url& address) { opener->open(address.string()); };
    }
    actions.beep = [] { QApplication::beep(); };
    return actions;
}

QKeySequence keySequence(const MenuShortcut& shortcut) {
    int modifiers = 0;
    if (shortcut.modifiers & MenuShortcut::command) {
        modifiers |= Qt::CTRL;
    }
    if (shortcut.modifiers & MenuShortcut::shift) {
        modifiers |= Qt::SHIFT;
    }
    if (shortcut.modifiers & MenuShortcut::option) {
        modifiers |= Qt::ALT;
    }
    if (shortcut.modifiers & MenuShortcut::control) {
        modifiers |= Qt::META;
    }
    return QKeySequence(modifiers | static_cast<int>(shortcut.key));
}

SelectedAppMenu::SelectedAppMenu(QMenu& menu, SelectedAppActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {
    if (!actions_.facts) {
        throw std::invalid_argument("the application menu needs its facts");
    }
    std::string missing;
    for (const SelectedAppCommand command : kSelectedAppCommands) {
        QAction* item = menu.addAction(QString());
        item->setObjectName(QStringLiteral("selectedApp.") + QLatin1String(commandName(command)));
        item->setShortcut(keySequence(shortcut(command)));
        connect(item, &QAction::triggered, this, [this, command] { choose(command); });
        items_[slot(command)] = item;
        if (command == SelectedAppCommand::openHomepage || command == SelectedAppCommand::rescan ||
            command == SelectedAppCommand::ignore) {
            menu.addSeparator();
        }
        if (!hasAction(command)) {
            missing += missing.empty() ? "" : ", ";
            missing += commandName(command);
        }
    }
    if (!missing.empty()) {
        Log::category("sidebar").info("application menu commands not available yet: {}", missing);
    }
    connect(&menu, &QMenu::aboutToShow, this, [this] { refresh(); });
    refresh();
}

QAction* SelectedAppMenu::action(SelectedAppCommand command) const {
    return items_[slot(command)];
}

bool SelectedAppMenu::hasAction(SelectedAppCommand command) const {
    switch (command) {
        case SelectedAppCommand::openApp:
            return static_cast<bool>(actions_.openApp);
        case SelectedAppCommand::showInFinder:
            return static_cast<bool>(actions_.showInFileManager);
        case SelectedAppCommand::openHomepage:
            return static_cast<bool>(actions_.openHomepage);
        case SelectedAppCommand::rescan:
            return static_cast<bool>(actions_.rescanApp);
        case SelectedAppCommand::skipVersion:
            return static_cast<bool>(actions_.skipVersion);
        case SelectedAppCommand::ignore:
            return actions_.ignore && actions_.unignore;
        case SelectedAppCommand::reportProblem:
            return static_cast<bool>(actions_.reportProblem);
    }
    return false;
}

void SelectedAppMenu::refresh() {
    const SelectedAppMenuState state = selected_app_menu::state(actions_.facts());
    for (const SelectedAppMenuItem& item : state.items) {
        QAction* action = items_[slot(item.command)];
        action->setText(QString::fromStdString(item.title));
        action->setEnabled(item.enabled && hasAction(item.command));
    }
}

void SelectedAppMenu::choose(SelectedAppCommand command) {
    // The state of this moment decides, not the one the menu was drawn with.
    const SelectedAppFacts facts = actions_.facts();
    const SelectedAppMenuState state = selected_app_menu::state(facts);
    const bool enabled = state.item(command).enabled && hasAction(command);
    switch (command) {
        case SelectedAppCommand::openApp:
            if (!enabled) {
                if (state.inspected && actions_.beep) {
                    actions_.beep();
                }
                break;
            }
            actions_.openApp(state.inspected->app);
            break;
        case SelectedAppCommand::showInFinder:
            if (enabled) {
                actions_.showInFileManager(state.inspected->app);
            }
            break;
        case SelectedAppCommand::openHomepage:
            if (enabled) {
                actions_.openHomepage(*state.homePage);
            }
            break;
        case SelectedAppCommand::rescan:
            if (enabled) {
                actions_.rescanApp(state.inspected->app);
            }
            break;
        case SelectedAppCommand::skipVersion:
            if (enabled) {
                actions_.skipVersion(*state.skipUpdate);
            }
            break;
        case SelectedAppCommand::ignore:
            if (enabled) {
                if (selected_app_menu::stopsIgnoring(*state.ignoreApp, facts)) {
                    actions_.unignore(*state.ignoreApp);
                } else {
                    actions_.ignore(*state.ignoreApp);
                }
            }
            break;
        case SelectedAppCommand::reportProblem:
            if (enabled) {
                actions_.reportProblem(*state.inspected);
            }
            break;
    }
    refresh();
}

}  // namespace quellmark
