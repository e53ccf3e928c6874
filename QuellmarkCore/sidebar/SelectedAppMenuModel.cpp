#include "QuellmarkCore/sidebar/SelectedAppMenuModel.hpp"

#include <algorithm>
#include <stdexcept>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {
namespace {

using Row = ScanResult::StoredStatus;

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
    const auto ignored = static_cast<std::size_t>(std::count_if(
        targets.begin(), targets.end(),
        [&](const InstalledApp& target) { return facts.ignoredIDs.contains(target.id); }));
    return AppContextMenu::ignoreTitle(true, ignored, targets.size());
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

IgnoreChange selected_app_menu::ignoreChange(const InstalledApp& clicked,
                                             const SelectedAppFacts& facts) {
    IgnoreChange change;
    const auto targets = actionTargets(clicked, facts);
    for (const InstalledApp& target : targets) {
        if (facts.ignoredIDs.contains(target.id)) {
            change.unignore.push_back(target.id);
        }
    }
    if (change.unignore.empty()) {
        for (const InstalledApp& target : targets) {
            change.ignore.push_back(target.id);
        }
    }
    return change;
}

void selected_app_menu::apply(const IgnoreChange& change, UpdatePreferences& preferences) {
    for (const std::string& id : change.unignore) {
        preferences.ignoredBundleIDs.erase(id);
    }
    for (const std::string& id : change.ignore) {
        preferences.ignoredBundleIDs.insert(id);
    }
}

std::vector<std::pair<std::string, std::string>> selected_app_menu::skippedVersions(
    const AvailableUpdate& update, const SelectedAppFacts& facts) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const InstalledApp& target : actionTargets(update.app, facts)) {
        if (target.id == update.app.id) {
            pairs.emplace_back(target.id, update.release.latestVersion);
        } else if (auto row = rowOf(facts, target.id); row && row->update) {
            pairs.emplace_back(target.id, row->update->release.latestVersion);
        }
    }
    return pairs;
}

}  // namespace quellmark
