#include "QuellmarkCore/viewmodels/MenuBarModels.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

#include <algorithm>

namespace quellmark {

std::vector<MenuBarCommand> MenuBarCommands::runActions(bool hasRunnableUpdates, bool isRunning,
                                                        bool hasStoreUpdates) {
    std::vector<MenuBarCommand> commands;
    if (hasRunnableUpdates) {
        commands.push_back(MenuBarCommand::updateAll);
    }
    if (isRunning) {
        commands.push_back(MenuBarCommand::stopAll);
    }
    if (hasStoreUpdates) {
        commands.push_back(MenuBarCommand::openAppStore);
    }
    return commands;
}

std::vector<MenuBarCommand> MenuBarCommands::permanentCommands(bool acceptsProblemReports) {
    std::vector<MenuBarCommand> commands = {
        MenuBarCommand::checkForUpdates, MenuBarCommand::openQuellmark, MenuBarCommand::settings};
    if (acceptsProblemReports) {
        commands.push_back(MenuBarCommand::reportProblem);
    }
    commands.push_back(MenuBarCommand::more);
    commands.push_back(MenuBarCommand::quit);
    return commands;
}

MenuBarHeadline MenuBarStatus::headline(bool scanning, std::optional<int> updatingAppCount,
                                        bool hasScanned, int updateCount) {
    if (scanning) {
        return MenuBarHeadline::Checking{};
    }
    if (updatingAppCount) {
        return MenuBarHeadline::Updating{*updatingAppCount};
    }
    if (!hasScanned) {
        return MenuBarHeadline::NotCheckedYet{};
    }
    if (updateCount != 0) {
        return MenuBarHeadline::UpdatesWaiting{updateCount};
    }
    return MenuBarHeadline::NothingWaiting{};
}

namespace {

MenuBarMenuStatus menuStatus(const MenuBarMenu::Inputs& in) {
    if (in.scanning) {
        return MenuBarMenuStatus::Checking{};
    }
    if (in.run) {
        return MenuBarMenuStatus::Updating{in.run->finished, in.run->total};
    }
    if (!in.hasScanned) {
        return MenuBarMenuStatus::NotCheckedYet{};
    }
    if (in.updateCount != 0) {
        return MenuBarMenuStatus::UpdatesAvailable{in.updateCount};
    }
    if (in.homebrewPackages > 0) {
        return MenuBarMenuStatus::NoAppUpdates{};
    }
    return MenuBarMenuStatus::UpToDate{};
}

}  // namespace

std::vector<MenuBarMenuItem> MenuBarMenu::items(const Inputs& in) {
    using Item = MenuBarMenuItem;
    std::vector<Item> entries;
    entries.emplace_back(Item::Status{menuStatus(in)});
    const std::size_t listed = std::min(in.waiting.size(), appLimit);
    for (std::size_t i = 0; i < listed; ++i) {
        entries.emplace_back(Item::App{in.waiting[i].app.id, appTitle(in.waiting[i])});
    }
    if (in.waiting.size() > appLimit) {
        entries.emplace_back(Item::MoreUpdates{});
    }
    if (in.homebrewPackages > 0) {
        entries.emplace_back(Item::HomebrewPackages{in.homebrewPackages});
    }
    entries.emplace_back(Item::Separator{});
    const auto actions =
        MenuBarCommands::runActions(in.runnableCount > 0, in.run.has_value(), false);
    if (std::find(actions.begin(), actions.end(), MenuBarCommand::updateAll) != actions.end()) {
        entries.emplace_back(Item::UpdateAll{in.runnableCount, in.run.has_value()});
    }
    entries.emplace_back(Item::CheckNow{!in.scanning});
    entries.emplace_back(Item::More{moreCommands(in.acceptsProblemReports)});
    entries.emplace_back(Item::Separator{});
    entries.emplace_back(Item::OpenQuellmark{});
    if (in.showsConnections) {
        entries.emplace_back(Item::ConnectionsMap{});
    }
    entries.emplace_back(Item::Settings{});
    entries.emplace_back(Item::Separator{});
    entries.emplace_back(Item::Quit{});
    return entries;
}

std::string MenuBarMenu::appTitle(const AvailableUpdate& update) {
    const auto step = update.versionTransition();
    const std::string installed = step.from.empty() ? tr("Unknown") : step.from;
    return wording::filled("%@  %@ \u2192 %@", {update.app.displayName(), installed, step.to});
}

std::vector<MenuBarCommand> MenuBarMenu::moreCommands(bool acceptsProblemReports) {
    std::vector<MenuBarCommand> commands(MenuBarCommands::moreCommands.begin(),
                                         MenuBarCommands::moreCommands.end());
    const auto permanent = MenuBarCommands::permanentCommands(acceptsProblemReports);
    if (std::find(permanent.begin(), permanent.end(), MenuBarCommand::reportProblem) !=
        permanent.end()) {
        commands.push_back(MenuBarCommand::reportProblem);
    }
    return commands;
}

}  // namespace quellmark
