#include "QuellmarkCore/sidebar/SelectedAppMenuModel.hpp"

#include <algorithm>
#include <stdexcept>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {
namespace {

using Row = ScanResult::StoredStatus;

std::size_t ignoredAmong(const std::vector<InstalledApp>& targets, const SelectedAppFacts& facts) {
    return static_cast<std::size_t>(std::count_if(
        targets.begin(), targets.end(),
        [&](const InstalledApp& target) { return facts.ignoredIDs.contains(target.id); }));
}

std::optional<Row> rowOf(const SelectedAppFacts& facts, std::string_view id) {
    return facts.status ? facts.status(id) : std::nullopt;
}

OpenApp::Availability openAvailabilityOf(const SelectedAppFacts& facts, const std::string& id) {
    return facts.openAvailability ? facts.openAvailability(id) : OpenApp::Availability::available;
}

SingleAppRescan::Availability rescanAvailabilityOf(const SelectedAppFacts& facts,
                                                   const InstalledApp& app) {
    return facts.rescanAvailability ? facts.rescanAvailability(app)
                                    : SingleAppRescan::Availability::available;
}

}  // namespace

const SelectedAppMenuItem& SelectedAppMenuState::item(SelectedAppCommand command) const {
    const auto found = std::find_if(items.begin(), items.end(), [command](const auto& each) {
        return each.command == command;
    });
    if (found == items.end()) {
        throw std::out_of_range("the menu has no such item");
    }
    return *found;
}

std::vector<InstalledApp> selected_app_menu::actionTargets(const InstalledApp& clicked,
                                                           const SelectedAppFacts& facts) {
    if (facts.selection.size() < 2 || !facts.selection.contains(clicked.id)) {
        return {clicked};
    }
    std::vector<InstalledApp> targets;
    for (const std::string& id : facts.selection) {
        if (id == clicked.id) {
            targets.push_back(clicked);
        } else if (auto row = rowOf(facts, id)) {
            targets.push_back(std::move(row->app));
        }
    }
    return targets;
}

std::string selected_app_menu::skipVersionTitle(const std::optional<InstalledApp>& app,
                                                const std::optional<AvailableUpdate>& update,
                                                const SelectedAppFacts& facts) {
    const std::size_t targets = app ? actionTargets(*app, facts).size() : 0;
    return AppContextMenu::skipVersionTitle(app.has_value(), update, targets);
}

std::string selected_app_menu::ignoreAppTitle(const std::optional<InstalledApp>& app,
                                              const SelectedAppFacts& facts) {
    if (!app) {
        return AppContextMenu::ignoreTitle(false, 0, 0);
    }
    const auto targets = actionTargets(*app, facts);
    return AppContextMenu::ignoreTitle(true, ignoredAmong(targets, facts), targets.size());
}

bool selected_app_menu::stopsIgnoring(const InstalledApp& clicked, const SelectedAppFacts& facts) {
    return ignoredAmong(actionTargets(clicked, facts), facts) > 0;
}

SelectedAppMenuState selected_app_menu::state(const SelectedAppFacts& facts) {
    SelectedAppMenuState menu;
    if (facts.isShellWindow) {
        if (facts.inspectedAppID) {
            menu.inspected = rowOf(facts, *facts.inspectedAppID);
        }
        // The set keeps its ids in ascending order already.
        for (const std::string& id : facts.selection) {
            if (auto row = rowOf(facts, id)) {
                menu.selected.push_back(std::move(*row));
            }
        }
    }
    if (menu.inspected && facts.homePage) {
        menu.homePage = facts.homePage(*menu.inspected);
    }
    for (const Row& row : menu.selected) {
        if (row.update) {
            menu.skipUpdate = *row.update;
            break;
        }
    }
    if (!menu.selected.empty()) {
        menu.ignoreApp = menu.selected.front().app;
    }

    const InstalledApp* inspected = menu.inspected ? &menu.inspected->app : nullptr;
    const auto item = [&menu](SelectedAppCommand command, std::string title, bool enabled) {
        menu.items.push_back({command, std::move(title), enabled});
    };
    item(SelectedAppCommand::openApp, tr("Open App"),
         inspected && openAvailabilityOf(facts, inspected->id) == OpenApp::Availability::available);
    item(SelectedAppCommand::showInFinder, tr("Show in Finder"), inspected != nullptr);
    item(SelectedAppCommand::openHomepage, tr("Open Homepage"), menu.homePage.has_value());
    item(SelectedAppCommand::rescan, tr("Rescan This App"),
         inspected &&
             rescanAvailabilityOf(facts, *inspected) == SingleAppRescan::Availability::available);
    const std::optional<InstalledApp> skipApp =
        menu.skipUpdate ? std::optional<InstalledApp>(menu.skipUpdate->app) : std::nullopt;
    item(SelectedAppCommand::skipVersion, skipVersionTitle(skipApp, menu.skipUpdate, facts),
         menu.skipUpdate.has_value());
    item(SelectedAppCommand::ignore, ignoreAppTitle(menu.ignoreApp, facts),
         menu.ignoreApp.has_value());
    item(SelectedAppCommand::reportProblem, tr("Report a Problem\u2026"),
         menu.inspected.has_value());
    return menu;
}

}  // namespace quellmark
