#include "QuellmarkCore/viewmodels/AppContextMenu.hpp"

#include "QuellmarkCore/engine/QuitRefusal.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {
namespace {

using Command = AppContextMenu::Command;
using Item = AppContextMenu::Item;

std::int64_t counted(std::size_t count) { return static_cast<std::int64_t>(count); }

Item plain(Command command, std::string title) {
    Item item;
    item.command = command;
    item.title = std::move(title);
    return item;
}

std::string appPath(const InstalledApp& app) {
    return app.path.isFileUrl() ? app.path.path() : app.path.string();
}

}  // namespace

MenuShortcut shortcut(SelectedAppCommand command) noexcept {
    using M = MenuShortcut;
    switch (command) {
        case SelectedAppCommand::openApp:
            return {'L', M::command};
        case SelectedAppCommand::showInFinder:
            return {'S', M::command};
        case SelectedAppCommand::openHomepage:
            return {'O', M::command};
        case SelectedAppCommand::rescan:
            return {'R', M::option | M::command};
        case SelectedAppCommand::skipVersion:
            return {'U', M::control | M::command};
        case SelectedAppCommand::ignore:
            return {'G', M::option | M::command};
        case SelectedAppCommand::reportProblem:
            return {'B', M::command};
    }
    return {};
}

std::string AppContextMenu::rescanHelp(SingleAppRescan::Availability availability) {
    using A = SingleAppRescan::Availability;
    switch (availability) {
        case A::available:
            return tr("Reads this app from disk again and asks its update sources for the newest "
                      "version, without checking every app");
        case A::alreadyChecking:
            return tr("Quellmark is checking this app now");
        case A::checkingEveryApp:
            return tr("Quellmark is checking every app now, this one included");
        case A::appBusy:
            return tr("Available once Quellmark has finished updating this app");
    }
    return {};
}

std::string AppContextMenu::undoTitle(std::string_view label) {
    constexpr std::string_view from = "Undo,";
    const std::string to = tr("Undo Last Update,");
    std::string title;
    std::size_t start = 0;
    for (std::size_t at = label.find(from); at != std::string_view::npos;
         at = label.find(from, start)) {
        title.append(label.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    title.append(label.substr(start));
    return title;
}

std::string AppContextMenu::skipVersionTitle(bool hasApp,
                                             const std::optional<AvailableUpdate>& update,
                                             std::size_t actionTargets) {
    if (!hasApp || !update) {
        return tr("Skip This Version");
    }
    if (actionTargets > 1) {
        return wording::filled("Skip These %lld Versions", {counted(actionTargets)});
    }
    const std::string shown = update->release.shownVersion();
    return wording::filled("Skip Version %@", {std::string_view(shown)});
}

std::string AppContextMenu::ignoreTitle(bool hasApp, std::size_t ignoredTargets,
                                        std::size_t actionTargets) {
    if (!hasApp) {
        return tr("Ignore This App");
    }
    if (ignoredTargets == 1) {
        return tr("Stop Ignoring");
    }
    if (ignoredTargets > 1) {
        return wording::filled("Stop Ignoring %lld Apps", {counted(ignoredTargets)});
    }
    if (actionTargets < 2) {
        return tr("Ignore This App");
    }
    return wording::filled("Ignore %lld Apps", {counted(actionTargets)});
}

std::vector<Item> AppContextMenu::items(const Facts& facts) {
    const bool rowMenu = facts.placement == Placement::rowMenu;
    const InstalledApp& app = facts.app;
    const std::string name = app.displayName();
    std::vector<Item> items;
    // Shortcuts are the row menu's; the inspector shows none.
    auto add = [&](Item item, std::optional<SelectedAppCommand> withShortcut = std::nullopt) {
        if (rowMenu) {
            item.shortcut = withShortcut;
        }
        items.push_back(std::move(item));
        return &items.back();
    };

    {
        Item open = plain(Command::openApp, tr("Open App"));
        open.enabled = facts.openAvailability == OpenApp::Availability::available;
        open.help = open.enabled
                        ? wording::filled("Open the copy at %@", {std::string_view(appPath(app))})
                        : tr("Available once Quellmark has finished updating this app");
        add(std::move(open), SelectedAppCommand::openApp);
    }
    if (!rowMenu) {
        Item reveal = plain(Command::showInFinder, tr("Show in Finder"));
        reveal.pairsWithPrevious = true;
        add(std::move(reveal));
    }
    if (facts.update && facts.appStoreAlternative) {
        add(plain(Command::updateViaTerminal, tr("Update via Terminal\u2026")));
    }
    if (facts.update && facts.offersInstallerReset) {
        add(plain(Command::resetInstaller, tr("Reset the Installer and Try Again")));
    }
    if (facts.update && facts.update->release.releaseNotesURL) {
        Item notes = plain(Command::openReleaseNotes, tr("Open Release Notes"));
        notes.address = facts.update->release.releaseNotesURL;
        add(std::move(notes));
    }
    if (facts.vendorPage) {
        Item page = plain(Command::openDownloadPage, tr("Open Download Page"));
        page.address = facts.vendorPage;
        add(std::move(page));
    }
    // A home page that is the download page is offered once, as the download page.
    if (facts.status && facts.homePage && facts.homePage != facts.vendorPage) {
        Item home = plain(Command::openHomepage, tr("Open Homepage"));
        home.address = facts.homePage;
        add(std::move(home), SelectedAppCommand::openHomepage);
    }
    if (facts.offersAdopt) {
        Item adopt = plain(Command::adoptIntoHomebrew, tr("Adopt into Homebrew\u2026"));
        adopt.enabled = facts.adoptGateOpen;
        add(std::move(adopt));
    }
    if (facts.offersStopUsingHomebrew) {
        Item stop = plain(Command::stopUsingHomebrew, tr("Stop Using Homebrew\u2026"));
        stop.enabled = facts.canStopUsingHomebrew;
        add(std::move(stop));
    }
    if (facts.update) {
        if (const auto majors = facts.update->majorNumbers();
            majors && majors->installed < majors->offered) {
            Item label = plain(Command::majorVersionLabelling,
                               facts.routineMajorBumps
                                   ? wording::filled("Label major versions for %@",
                                                     {std::string_view(name)})
                                   : tr("This app numbers versions this way"));
            label.setsTo = !facts.routineMajorBumps;
            add(std::move(label));
        }
    }
    if (facts.alwaysForceQuits) {
        Item stop = plain(Command::stopAlwaysForceQuitting,
                          QuitRefusal::stopAlwaysForceQuittingLabel(name));
        stop.help = QuitRefusal::stopAlwaysForceQuittingHelp(name);
        stop.setsTo = false;
        add(std::move(stop));
    }
    if (rowMenu && facts.coverageItem) {
        Item coverage = plain(Command::requestCoverage, facts.coverageItem->title);
        coverage.enabled = facts.coverageItem->enabled;
        add(std::move(coverage));
    }
    if (facts.status && facts.status->kind == ScanResult::StoredStatus::Kind::uncovered) {
        add(plain(Command::addManualSource, tr("Add a Manual Source\u2026")));
    }
    {
        Item rescan = plain(Command::rescan, tr("Rescan This App"));
        rescan.enabled = facts.rescanAvailability == SingleAppRescan::Availability::available;
        rescan.help = rescanHelp(facts.rescanAvailability);
        add(std::move(rescan), SelectedAppCommand::rescan);
    }
    if (rowMenu) {
        add(plain(Command::showInFinder, tr("Show in Finder")), SelectedAppCommand::showInFinder);
    }
    add(plain(Command::reportProblem, tr("Report a Problem\u2026")),
        SelectedAppCommand::reportProblem);
    if (facts.undoLabel) {
        add(plain(Command::undo, undoTitle(*facts.undoLabel)));
    } else if (facts.undoUnavailableReason) {
        Item undo = plain(Command::undo, tr("Undo Last Update"));
        undo.enabled = false;
        undo.help = *facts.undoUnavailableReason;
        add(std::move(undo));
    }
    if (rowMenu) {
        add(plain(Command::separator, {}));
    }
    if (facts.update) {
        add(plain(Command::markInstalled,
                  facts.actionTargets < 2
                      ? tr("Mark as Installed")
                      : wording::filled("Mark %lld as Installed", {counted(facts.actionTargets)})));
        add(plain(Command::skipVersion,
                  skipVersionTitle(true, facts.update, facts.actionTargets)),
            SelectedAppCommand::skipVersion);
    }
    add(plain(Command::pinItems, {}));
    {
        Item snooze = plain(Command::snooze, facts.actionTargets < 2
                                                 ? tr("Snooze")
                                                 : wording::filled("Snooze %lld Apps",
                                                                   {counted(facts.actionTargets)}));
        for (const auto& length : kSnoozeLengths) {
            Item each = plain(Command::snoozeFor, tr(length.title));
            each.days = length.days;
            snooze.submenu.push_back(std::move(each));
        }
        add(std::move(snooze));
    }
    if (facts.heldTargets > 0) {
        add(plain(Command::clearHold,
                  facts.heldTargets == 1
                      ? tr("Clear Hold")
                      : wording::filled("Clear %lld Holds", {counted(facts.heldTargets)})));
    }
    add(plain(Command::ignore, ignoreTitle(true, facts.ignoredTargets, facts.actionTargets)),
        SelectedAppCommand::ignore);
    return items;
}

}  // namespace quellmark
