// The panel-style menu-bar item's words and choices: headline texts, the row's line and button,
// the run summary, the More entries and the command controls, and the panel's items in order.
#include "QuellmarkCore/viewmodels/MenuBarModels.hpp"

#include <algorithm>

#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"

namespace quellmark {

namespace {

MenuBarControl menuControl(std::string title, bool enabled = true, std::string help = {}) {
    return MenuBarControl{std::move(title), enabled, std::move(help)};
}

MenuBarRow::Button rowButton(MenuBarRow::ButtonKind kind, MenuBarControl control,
                             std::optional<ManagedUpdater> updater = std::nullopt,
                             std::optional<Url> page = std::nullopt) {
    return MenuBarRow::Button{kind, std::move(control), std::move(updater), std::move(page)};
}

}  // namespace

std::string MenuBarStatus::text(const MenuBarHeadline& headline) {
    return std::visit(
        Overloaded{
            [](const MenuBarHeadline::Checking&) { return tr("Checking your apps"); },
            [](const MenuBarHeadline::Updating& updating) {
                return tr("Updating ") + Copy::apps(updating.appCount);
            },
            [](const MenuBarHeadline::NotCheckedYet&) { return tr("Not checked yet"); },
            [](const MenuBarHeadline::UpdatesWaiting& waiting) {
                return Copy::updates(waiting.count) + tr(" available");
            },
            [](const MenuBarHeadline::NothingWaiting&) {
                return tr("No supported updates waiting");
            },
        },
        headline.value());
}

std::string MenuBarLabel::spoken(std::int64_t count) {
    if (count < 1) {
        return "Quellmark";
    }
    return tr("Quellmark, ") + std::to_string(count) +
           (count == 1 ? tr(" update") : tr(" updates"));
}

std::string SelfUpdateHold::sentence() const {
    std::string text = goesAheadByItself
                           ? tr("Quellmark's own update continues when the updates in progress "
                                "finish")
                           : tr("You can update Quellmark when the updates in progress finish");
    switch (wait) {
        case Wait::updates:
            break;
        case Wait::password:
            text += tr(". They are waiting for your password");
            break;
        case Wait::answer:
            text += tr(". They are waiting for your answer");
            break;
    }
    return text;
}

std::optional<MenuBarControl> MenuBarMoreItem::entry(MenuBarCommand command, const Facts& facts) {
    switch (command) {
        case MenuBarCommand::about:
            return menuControl(tr("About Quellmark"));
        case MenuBarCommand::updateQuellmark:
            return menuControl(tr("Update Quellmark\u2026"),
                               facts.selfUpdaterConfigured && !facts.anythingActive,
                               facts.hold ? facts.hold->sentence() : std::string());
        case MenuBarCommand::help:
            return menuControl(tr("Quellmark Help"));
        case MenuBarCommand::discord:
            return menuControl(tr("Join the Quellmark Discord"));
        case MenuBarCommand::exportDiagnostics:
            return menuControl(tr("Export Diagnostics\u2026"));
        case MenuBarCommand::acknowledgements:
            return menuControl(tr("Acknowledgements"));
        case MenuBarCommand::importFromMacUpdater:
            return menuControl(tr("Import from MacUpdater\u2026"));
        case MenuBarCommand::exportAppList:
            return menuControl(tr("Export App List\u2026"), facts.hasResult);
        case MenuBarCommand::reportProblem:
            return menuControl(tr("Report a Problem\u2026"));
        default:
            return std::nullopt;
    }
}

std::optional<MenuBarControl> MenuBarCommands::control(MenuBarCommand command, const Facts& facts) {
    switch (command) {
        case MenuBarCommand::updateAll:
            if (facts.checkingBeforeUpdateAll) {
                return menuControl(tr("Checking\u2026"), false);
            }
            return menuControl(facts.runInProgress ? tr("Update All Again") : tr("Update All"));
        case MenuBarCommand::stopAll:
            return menuControl(tr("Stop All"));
        case MenuBarCommand::openAppStore:
            return menuControl(tr("Open App Store"), true,
                               tr("Opens the App Store, for updates that still install there"));
        case MenuBarCommand::checkForUpdates:
            return menuControl(facts.scanning ? tr("Checking\u2026") : tr("Check for Updates"),
                               !facts.scanning, facts.checkForUpdatesHelp);
        case MenuBarCommand::openQuellmark:
            return menuControl(tr("Open Quellmark"));
        case MenuBarCommand::settings:
            return menuControl(tr("Settings\u2026"));
        case MenuBarCommand::more:
            return menuControl(tr("More"));
        case MenuBarCommand::quit:
            return menuControl(tr("Quit"));
        default:
            return std::nullopt;
    }
}

namespace {

bool rowIsBusyOrWaiting(const std::optional<AppUpdateState>& state) {
    return state && (state->isActive() || state->waitsOnPerson());
}

}  // namespace

std::optional<std::string> MenuBarRow::statusLine(const Facts& facts) {
    if (!rowIsBusyOrWaiting(facts.state)) {
        return std::nullopt;
    }
    return facts.state->rowPresentation(facts.diagnostic).label;
}

std::optional<MenuBarRow::Button> MenuBarRow::button(const AvailableUpdate& update,
                                                     const Facts& facts) {
    if (facts.engineState && facts.engineState->isActive()) {
        return std::nullopt;
    }
    const bool fromStore = update.app.hasMASReceipt || update.channel == UpdateChannel::appStore;
    if (fromStore && !(facts.state && facts.state->isRunningInStore(facts.diagnostic))) {
        return rowButton(ButtonKind::appStore,
                         menuControl(facts.appStoreTitle, true, facts.appStoreHelp));
    }
    if (facts.state && facts.state->waitsOnPerson() && facts.installable) {
        return rowButton(ButtonKind::updateWaiting, menuControl(tr("Update")));
    }
    if (facts.installable) {
        return rowButton(ButtonKind::update, menuControl(tr("Update")));
    }
    if (facts.managed) {
        if (const auto* open =
                std::get_if<ManagedRowAction::OpenUpdater>(&facts.managed->value())) {
            return rowButton(ButtonKind::openUpdater,
                             menuControl(tr("Update"), true,
                                         ManagedRowAction::releaseUpdaterHelp(open->updater)),
                             open->updater);
        }
    }
    if (ManagedRowAction::opensItself(update)) {
        return rowButton(
            ButtonKind::openApp,
            menuControl(tr("Open App"), facts.openAvailability == OpenApp::Availability::available,
                        tr("Open the app so its own updater can run")));
    }
    const std::optional<Url>& page =
        update.release.releaseNotesURL ? update.release.releaseNotesURL : update.release.manualPage;
    if (page) {
        return rowButton(ButtonKind::viewRelease, menuControl(tr("View Release")), std::nullopt,
                         page);
    }
    return std::nullopt;
}

const char* MenuBarRunSummary::symbol(Icon icon) {
    switch (icon) {
        case Icon::failed:
            return "exclamationmark.triangle.fill";
        case Icon::waiting:
            return "hand.raised.fill";
        case Icon::done:
            return "checkmark.circle.fill";
    }
    return "checkmark.circle.fill";
}

MenuBarRunSummary MenuBarRunSummary::build(const RunReconciliation::Summary& tally,
                                           bool firstFailureKnown) {
    MenuBarRunSummary summary;
    summary.icon = tally.failed >= 1    ? Icon::failed
                   : tally.waiting >= 1 ? Icon::waiting
                                        : Icon::done;
    std::vector<std::string> pieces;
    const auto piece = [&pieces](std::int64_t count, const char* words) {
        if (count >= 1) {
            pieces.push_back(std::to_string(count) + tr(words));
        }
    };
    piece(tally.succeeded, " updated");
    piece(tally.waiting, " waiting on you");
    piece(tally.skipped, " not run");
    piece(tally.failed, " failed");
    if (tally.failed >= 1 && firstFailureKnown) {
        summary.failureLink = pieces.back();
        pieces.pop_back();
    }
    const std::string separator = " \u00B7 ";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        summary.text += (i == 0 ? "" : separator) + pieces[i];
    }
    if (summary.failureLink && !pieces.empty()) {
        summary.text += separator;
    }
    if (!summary.failureLink && pieces.empty()) {
        summary.text = tr("Nothing was changed");
    }
    return summary;
}

MenuBarPanel::Layout MenuBarPanel::layout(const Facts& facts) {
    Layout out;
    out.headline = MenuBarStatus::text(MenuBarStatus::headline(
        facts.scanning, facts.run ? std::optional<int>(facts.run->total) : std::nullopt,
        facts.hasResult, static_cast<int>(facts.updateCount)));
    out.securityLine = facts.securityLine;
    out.checkSkippedNote = facts.updateAllWentAheadWithoutCheck && facts.lastScanFailed;
    out.sharingNotice = facts.sharingNoticeOwed && facts.sharingEnabled;
    out.systemLine = facts.systemUpdateHeadline;
    if (facts.showRunNotices && facts.lastSummary && !facts.run) {
        out.summary = MenuBarRunSummary::build(*facts.lastSummary, facts.firstFailureKnown);
    }
    if (facts.run) {
        out.runLine = facts.run->line(facts.pausePhase);
        out.runFraction = facts.run->fraction;
    } else {
        out.scanLines = facts.scanProgressLines;
    }
    out.connections = facts.showsConnections;
    const std::size_t shown = std::min(facts.waiting.size(), rowLimit);
    out.rows.assign(facts.waiting.begin(),
                    facts.waiting.begin() + static_cast<std::ptrdiff_t>(shown));
    if (facts.waiting.size() > rowLimit) {
        out.moreRows =
            tr("and ") + std::to_string(facts.waiting.size() - rowLimit) + tr(" more\u2026");
    }
    if (facts.homebrewPackages > 0) {
        out.homebrewLine =
            Copy::packages(facts.homebrewPackages) + tr(" waiting on the Homebrew page");
        out.dividerBeforeHomebrew = out.rows.empty();
    }
    out.pinned = facts.pinnedCount > 0;
    out.runActions = MenuBarCommands::runActions(facts.hasRunnableUpdates, facts.run.has_value(),
                                                 facts.hasStoreUpdates);
    out.navigation = MenuBarCommands::permanentCommands(true);
    out.navigation.pop_back();
    return out;
}

}  // namespace quellmark
