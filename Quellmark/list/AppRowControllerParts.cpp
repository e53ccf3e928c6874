// The row parts over the controller: what each row's action column and context menu are made of.
#include <QMenu>

#include <filesystem>
#include <system_error>

#include "Quellmark/list/AppContextMenu.hpp"
#include "Quellmark/list/AppRow.hpp"
#include "Quellmark/list/ExternalPage.hpp"
#include "Quellmark/list/RowActionView.hpp"
#include "Quellmark/list/StatusActionView.hpp"
#include "Quellmark/platform/Opener.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/viewmodels/InspectorNotes.hpp"

namespace quellmark {
namespace {

/// `work` on the controller while it lives; nothing once it is gone.
template <class Work>
std::function<void()> onRowController(std::weak_ptr<UpdateController> controller, Work work) {
    return [controller = std::move(controller), work = std::move(work)] {
        if (const auto live = controller.lock()) {
            work(*live);
        }
    };
}

/// Whether the update may also go on through the Terminal, asked at the moment of asking.
std::function<bool(const AvailableUpdate&)> storeAlternative(std::weak_ptr<UpdateController> c) {
    return [c = std::move(c)](const AvailableUpdate& update) {
        const auto live = c.lock();
        return live && live->appStoreAlternative(update).has_value();
    };
}

RowActionView* makeRowAction(const std::shared_ptr<UpdateController>& controller,
                             const AvailableUpdate& update, const AppRowDesk& desk) {
    RowActionView::Desk rowDesk;
    rowDesk.prompter = desk.prompter.get();
    rowDesk.external = desk.external.get();
    rowDesk.opener = desk.opener.get();
    rowDesk.activate = desk.activate;
    RowActionView::Sources sources;
    sources.homePage = [](const ScanResult::StoredStatus& status) {
        return InspectorModel::homePage(status);
    };
    if (const auto external = desk.external) {
        sources.isInstalled = [external](const std::string& bundleID) {
            return external->isInstalled(bundleID);
        };
    }
    auto* view = new RowActionView(RowActionView::actionsFor(controller, update, rowDesk));
    view->show(RowActionView::read(*controller, update, sources));
    return view;
}

StatusActionView::Actions statusActions(const std::weak_ptr<UpdateController>& controller,
                                        const InstalledApp& app, const AppRowDesk& desk) {
    StatusActionView::Actions actions;
    // Stop Ignoring acts on every ignored application the click applies to, as the menu does.
    actions.stopIgnoring =
        onRowController(controller, [app](UpdateController& c) { c.unignore(app); });
    actions.openApp = onRowController(controller, [app](UpdateController& c) { c.openApp(app); });
    if (const auto external = desk.external) {
        actions.openAppStoreUpdates = [external] { external->openAppStoreUpdates(); };
        actions.openUpdater = [external, path = app.path](const ManagedUpdater& updater) {
            external->openUpdater(updater, path);
        };
    }
    if (const auto opener = desk.opener) {
        actions.openAddress = [opener](const Url& address) { opener->open(address.string()); };
    }
    if (desk.requestCoverage) {
        actions.requestCoverage = [send = desk.requestCoverage, app] { send({app}); };
    }
    actions.settings = desk.settings;
    return actions;
}

QWidget* makeStatusAction(const std::shared_ptr<UpdateController>& controller,
                          const ScanResult::StoredStatus& status, const AppRowDesk& desk,
                          QWidget* parent) {
    const auto external = desk.external;
    ManagedRowAction::IsInstalled isInstalled;
    if (external) {
        isInstalled = [external](const std::string& bundleID) {
            return external->isInstalled(bundleID);
        };
    }
    const ManagedRowAction::FileExists fileExists = [](const Url& fileUrl) {
        std::error_code ignored;
        return fileUrl.isFileUrl() && std::filesystem::exists(fileUrl.filePath(), ignored);
    };
    StatusActionFacts facts = controller->statusActionFacts(status, isInstalled, fileExists);
    // The controller keeps no requests of its own yet: the program's record of them answers.
    if (desk.requestedCoverage && desk.requestedCoverage().contains(status.app.id)) {
        facts.coverage = CoverageRequestStanding::requested;
    }
    const StatusAction action = StatusAction::choose(facts);
    if (action.kind == StatusAction::Kind::nothing) {
        return nullptr;
    }
    RowActionView* rowAction = nullptr;
    if (action.kind == StatusAction::Kind::rowAction && status.update) {
        rowAction = makeRowAction(controller, *status.update, desk);
    }
    auto* view = new StatusActionView(statusActions(controller, status.app, desk), rowAction,
                                      desk.prompter, parent);
    view->setObjectName(QStringLiteral("statusAction"));
    view->show(action, status.app);
    return view;
}

AppContextMenuActions contextMenuActions(const std::shared_ptr<UpdateController>& controller,
                                         const AppRowDesk& desk) {
    const std::weak_ptr<UpdateController> weak = controller;
    AppContextMenuActions others;
    others.openApp = [weak](const InstalledApp& app) {
        if (const auto live = weak.lock()) live->openApp(app);
    };
    others.appStoreAlternative = storeAlternative(weak);
    others.continueAppStoreUpdate = [weak](const AvailableUpdate& update) {
        if (const auto live = weak.lock()) {
            // Asked once more: the route is the one of this moment.
            if (auto route = live->appStoreAlternative(update)) {
                live->continueAppStoreUpdate(update, std::move(route));
            }
        }
    };
    others.addManualSourceItem = [settings = desk.settings](QMenu& menu, const InstalledApp& app) {
        source_menu::addManualSourceItem(menu, app.bundleID, settings);
    };
    return appContextMenuActions(controller, *desk.opener, std::move(others));
}

}  // namespace

AppRowParts AppRow::controllerParts(std::weak_ptr<UpdateController> controller, AppRowDesk desk) {
    AppRowParts parts;
    parts.makeAction = [controller, desk](const ScanResult::StoredStatus& status,
                                          QWidget* parent) -> QWidget* {
        const auto held = controller.lock();
        return held ? makeStatusAction(held, status, desk, parent) : nullptr;
    };
    if (!desk.opener) {
        return parts;
    }
    parts.openContextMenu = [controller, desk](const ScanResult::StoredStatus& status,
                                               const QPoint& at) {
        const auto held = controller.lock();
        if (!held) {
            return;
        }
        AppContextMenuQueries queries;
        queries.appStoreAlternative = storeAlternative(held);
        queries.homePage = [](const ScanResult::StoredStatus& row) {
            return InspectorModel::homePage(row);
        };
        const AppContextMenu::Facts facts =
            appContextMenuFacts(*held, queries, status.app, status.update.optional(),
                                status.vendorPage,
                                status, AppContextMenu::Placement::rowMenu);
        auto* menu = new QMenu();
        menu->setObjectName(QStringLiteral("appContextMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillAppContextMenu(*menu, facts, contextMenuActions(held, desk));
        // The items reach the opener by reference: the menu keeps it until it is gone, even when
        // the list that opened it goes first.
        QObject::connect(menu, &QObject::destroyed,
                         [opener = desk.opener] { static_cast<void>(opener); });
        menu->popup(at);
    };
    return parts;
}

}  // namespace quellmark
