#include "Quellmark/list/AppContextMenu.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "Quellmark/platform/Opener.hpp"
#include "Quellmark/sidebar/SelectedAppMenu.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"

namespace quellmark {
namespace {

using Command = AppContextMenu::Command;

QString contextMenuText(const std::string& text) { return QString::fromStdString(text); }

template <class... Args>
bool askedYes(const std::function<bool(const Args&...)>& query, const Args&... args) {
    return query && query(args...);
}

/// Adds one plain item; without an action it is shown disabled.
QAction* addContextItem(QMenu& menu, const AppContextMenu::Item& item,
                        std::function<void()> action) {
    QAction* added = menu.addAction(contextMenuText(item.title));
    added->setEnabled(item.enabled && static_cast<bool>(action));
    if (!item.help.empty()) {
        added->setToolTip(contextMenuText(item.help));
    }
    if (item.shortcut) {
        added->setShortcut(keySequence(shortcut(*item.shortcut)));
    }
    if (item.pairsWithPrevious) {
        added->setProperty(kPairsWithPreviousAction, true);
    }
    if (action) {
        QObject::connect(added, &QAction::triggered, added, [action = std::move(action)] {
            action();
        });
    }
    return added;
}

/// `call` bound to the value, or nothing when the call is absent.
template <class Call, class... Values>
std::function<void()> boundContextAction(const Call& call, Values... values) {
    if (!call) {
        return {};
    }
    return [call, values...] { call(values...); };
}

}  // namespace

AppContextMenu::Facts appContextMenuFacts(UpdateController& controller,
                                          const AppContextMenuQueries& queries, InstalledApp app,
                                          std::optional<AvailableUpdate> update,
                                          std::optional<Url> vendorPage,
                                          std::optional<ScanResult::StoredStatus> status,
                                          AppContextMenu::Placement placement) {
    AppContextMenu::Facts facts;
    facts.openAvailability = controller.openAvailability(app.id);
    facts.rescanAvailability = controller.rescanAvailability(app);
    facts.routineMajorBumps = controller.prefs().routineMajorBumps.contains(app.id);
    facts.alwaysForceQuits = controller.prefs().alwaysForceQuits(app.id);
    facts.actionTargets = controller.actionTargets(app).size();
    facts.heldTargets = controller.heldTargets(app).size();
    facts.ignoredTargets = controller.ignoredTargets(app).size();
    if (update) {
        facts.appStoreAlternative = askedYes(queries.appStoreAlternative, *update);
        facts.offersInstallerReset = askedYes(queries.offersInstallerReset, *update);
    }
    if (status && queries.homePage) {
        facts.homePage = queries.homePage(*status);
    }
    facts.offersAdopt = askedYes(queries.offersAdopt, app);
    facts.adoptGateOpen = queries.adoptGateOpen && queries.adoptGateOpen();
    facts.offersStopUsingHomebrew = askedYes(queries.offersStopUsingHomebrew, app);
    facts.canStopUsingHomebrew = askedYes(queries.canStopUsingHomebrew, app);
    if (queries.coverageRequestMenuItem) {
        facts.coverageItem = queries.coverageRequestMenuItem(app);
    }
    if (queries.undoLabel) {
        facts.undoLabel = queries.undoLabel(app);
    }
    if (!facts.undoLabel && queries.undoUnavailableReason) {
        facts.undoUnavailableReason = queries.undoUnavailableReason(app);
    }
    facts.app = std::move(app);
    facts.update = std::move(update);
    facts.vendorPage = std::move(vendorPage);
    facts.status = std::move(status);
    facts.placement = placement;
    return facts;
}

AppContextMenuActions appContextMenuActions(const std::shared_ptr<UpdateController>& controller,
                                            Opener& opener, AppContextMenuActions others) {
    std::weak_ptr<UpdateController> weak = controller;
    // Runs `work` on the controller while it lives.
    auto on = [weak](auto work) {
        return [weak, work](const auto&... args) {
            if (auto live = weak.lock()) {
                work(*live, args...);
            }
        };
    };
    others.reveal = [&opener](const InstalledApp& app) {
        opener.reveal(app.path.isFileUrl() ? app.path.filePath()
                                           : std::filesystem::path(app.path.string()));
    };
    others.openAddress = [&opener](const Url& address) { opener.open(address.string()); };
    others.setRoutineMajorBumps = on([](UpdateController& c, bool value, const std::string& id) {
        c.setRoutineMajorBumps(value, id);
    });
    others.setAlwaysForceQuits = on([](UpdateController& c, bool value, const InstalledApp& app) {
        c.setAlwaysForceQuits(value, app);
    });
    others.promptCoverageRequest =
        on([](UpdateController& c, const CoverageRequestMenu::Item& item) {
            c.promptCoverageRequest(item);
        });
    others.rescanApp = on([](UpdateController& c, const InstalledApp& app) { c.rescanApp(app); });
    others.markInstalled =
        on([](UpdateController& c, const AvailableUpdate& u) { c.markInstalled(u); });
    others.skipVersion = on([](UpdateController& c, const AvailableUpdate& u) { c.skipVersion(u); });
    others.snooze = on([](UpdateController& c, const InstalledApp& app, int days) {
        c.snooze(app, days);
    });
    others.clearHold = on([](UpdateController& c, const InstalledApp& app) { c.clearHold(app); });
    others.ignore = on([](UpdateController& c, const InstalledApp& app) { c.ignore(app); });
    others.unignore = on([](UpdateController& c, const InstalledApp& app) { c.unignore(app); });
    // The controller's decisions recount themselves.
    others.refreshCounts = {};
    return others;
}

void fillAppContextMenu(QMenu& menu, const AppContextMenu::Facts& facts,
                        const AppContextMenuActions& a) {
    menu.setToolTipsVisible(true);
    const InstalledApp& app = facts.app;
    const auto& update = facts.update;
    const auto recount = a.refreshCounts;
    for (const AppContextMenu::Item& item : AppContextMenu::items(facts)) {
        std::function<void()> action;
        switch (item.command) {
            case Command::openApp:
                action = boundContextAction(a.openApp, app);
                break;
            case Command::showInFinder:
                action = boundContextAction(a.reveal, app);
                break;
            case Command::updateViaTerminal:
                if (a.appStoreAlternative && a.continueAppStoreUpdate) {
                    action = [ask = a.appStoreAlternative, go = a.continueAppStoreUpdate,
                              u = *update] {
                        // The route is asked again: it may have gone since the menu was built.
                        if (ask(u)) {
                            go(u);
                        }
                    };
                }
                break;
            case Command::resetInstaller:
                action = boundContextAction(a.resetInstallerAndTryAgain, *update);
                break;
            case Command::openReleaseNotes:
            case Command::openDownloadPage:
            case Command::openHomepage:
                action = boundContextAction(a.openAddress, *item.address);
                break;
            case Command::adoptIntoHomebrew:
                action = boundContextAction(a.prepareAdopt, app);
                break;
            case Command::stopUsingHomebrew:
                action = boundContextAction(a.stopUsingHomebrew, app);
                break;
            case Command::majorVersionLabelling:
                action = boundContextAction(a.setRoutineMajorBumps, item.setsTo, app.id);
                break;
            case Command::stopAlwaysForceQuitting:
                action = boundContextAction(a.setAlwaysForceQuits, item.setsTo, app);
                break;
            case Command::requestCoverage:
                action = boundContextAction(a.promptCoverageRequest, *facts.coverageItem);
                break;
            case Command::addManualSource:
                if (a.addManualSourceItem) {
                    a.addManualSourceItem(menu, app);
                    continue;
                }
                action = boundContextAction(a.addManualSource, app);
                break;
            case Command::rescan:
                action = boundContextAction(a.rescanApp, app);
                break;
            case Command::reportProblem:
                action = boundContextAction(a.reportProblem, facts.status);
                break;
            case Command::undo:
                action = boundContextAction(a.undo, app);
                break;
            case Command::separator:
                menu.addSeparator();
                continue;
            case Command::markInstalled:
                action = boundContextAction(a.markInstalled, *update);
                break;
            case Command::skipVersion:
                action = boundContextAction(a.skipVersion, *update);
                break;
            case Command::pinItems:
                if (a.pinItems) {
                    a.pinItems(menu, app, update);
                }
                continue;
            case Command::snooze: {
                QMenu* snooze = menu.addMenu(contextMenuText(item.title));
                for (const AppContextMenu::Item& length : item.submenu) {
                    addContextItem(*snooze, length, boundContextAction(a.snooze, app, length.days));
                }
                continue;
            }
            case Command::snoozeFor:
                continue;  // only inside the snooze submenu
            case Command::clearHold:
                if (a.clearHold) {
                    action = [clear = a.clearHold, recount, app] {
                        clear(app);
                        if (recount) {
                            recount();
                        }
                    };
                }
                break;
            case Command::ignore:
                if (a.ignore && a.unignore) {
                    action = [ignore = a.ignore, unignore = a.unignore, recount, app,
                              unignoring = facts.ignoredTargets > 0] {
                        if (unignoring) {
                            unignore(app);
                        } else {
                            ignore(app);
                        }
                        if (recount) {
                            recount();
                        }
                    };
                }
                break;
        }
        addContextItem(menu, item, std::move(action));
    }
}

}  // namespace quellmark
