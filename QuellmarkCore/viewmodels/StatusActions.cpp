#include "QuellmarkCore/viewmodels/StatusActions.hpp"

#include <algorithm>

#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"
#include "QuellmarkCore/preferences/FinderTagIgnore.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/UncoveredList.hpp"

namespace quellmark {

namespace {

using Kind = StatusAction::Kind;
using Item = StatusAction::MenuItem;
using StatusKind = ScanResult::StoredStatus::Kind;

StatusAction button(Kind kind, std::string title, std::string help) {
    StatusAction action;
    action.kind = kind;
    action.title = std::move(title);
    action.help = std::move(help);
    return action;
}

StatusAction openApp(const StatusActionFacts& facts, std::string help) {
    StatusAction action = button(Kind::openApp, tr("Open App"), std::move(help));
    if (facts.beingUpdated) {
        action.enabled = false;
        action.help = tr(StatusAction::openAppBusyHelp);
    }
    return action;
}

StatusAction checkFailed(const StatusActionFacts& facts) {
    if (!facts.status.vendorPage) return openApp(facts, tr(StatusAction::checksItselfHelp));
    StatusAction action = button(Kind::downloadPage, tr("Download Page"),
                                 tr("Opens the developer's download page"));
    action.address = facts.status.vendorPage;
    return action;
}

StatusAction uncovered(const StatusActionFacts& facts) {
    const ScanResult::StoredStatus& status = facts.status;
    StatusAction action =
        button(Kind::uncoveredMenu, tr("Open App"), tr(StatusAction::checksItselfHelp));
    if (status.vendorPage) {
        action.address = status.vendorPage;
        action.menu.push_back({Item::Kind::downloadPage, tr("Download Page"), true});
    }
    if (HomebrewForOtherApps::heldOut(status)) {
        action.menu.push_back({Item::Kind::homebrewHasThisApp, tr("Homebrew Has This App"), false});
        action.menu.push_back({Item::Kind::homebrewSwitch,
                               tr("Use Homebrew for Apps It Didn't Install…"), true});
    } else if (InstalledApp::isUnidentified(status.app.id)) {
        action.menu.push_back({Item::Kind::noBundleID, UncoveredList::noBundleIDMenuTitle(), false});
    } else {
        action.menu.push_back({Item::Kind::coverage, StatusAction::coverageTitle(facts.coverage),
                               StatusAction::coverageEnabled(facts.coverage)});
    }
    action.menu.push_back({Item::Kind::divider, "", true});
    action.menu.push_back({Item::Kind::addManualSource, tr("Add a Manual Source…"), true});
    return action;
}

std::optional<StatusAction> managed(const StatusActionFacts& facts) {
    const ScanResult::StoredStatus& status = facts.status;
    // An absent test answers no, as documented for the facts.
    const ManagedRowAction::IsInstalled isInstalled =
        facts.isInstalled ? facts.isInstalled : [](const std::string&) { return false; };
    const ManagedRowAction::FileExists fileExists =
        facts.fileExists ? facts.fileExists : ManagedRowAction::FileExists([](const Url&) {
            return false;
        });
    const auto chosen = ManagedRowAction::forStatus(status, isInstalled, fileExists);
    if (!chosen) return std::nullopt;
    const std::string updaterName = status.managedBy ? status.managedBy->updaterName() : "";
    const bool setapp =
        status.managedBy &&
        std::holds_alternative<ManagedSource::Setapp>(status.managedBy->value());
    const std::string help =
        setapp ? tr("Setapp installs this app's updates")
               : wording::filled("%@ is updated by %@", {status.app.displayName(), updaterName});
    return std::visit(
        [&](const auto& value) -> StatusAction {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ManagedRowAction::OpenUpdater>) {
                StatusAction action = button(
                    Kind::openUpdater, wording::filled("Open %@", {value.updater.name}), help);
                action.updater = value.updater;
                return action;
            } else if constexpr (std::is_same_v<T, ManagedRowAction::OpenPage>) {
                StatusAction action =
                    button(Kind::openPage, wording::filled("Open %@", {updaterName}), help);
                action.address = value.url;
                return action;
            } else if constexpr (std::is_same_v<T, ManagedRowAction::OpenApp>) {
                return openApp(facts, tr(StatusAction::ownUpdaterHelp));
            } else {
                return StatusAction{};
            }
        },
        chosen->value());
}

}  // namespace

std::string StatusAction::coverageTitle(CoverageRequestStanding standing) {
    switch (standing) {
        case CoverageRequestStanding::requested:
            return tr("Requested");
        case CoverageRequestStanding::sending:
            return tr("Sending…");
        case CoverageRequestStanding::failed:
            return tr("Try Again…");
        case CoverageRequestStanding::none:
            break;
    }
    return tr("Request Coverage…");
}

bool StatusAction::coverageEnabled(CoverageRequestStanding standing) {
    return standing == CoverageRequestStanding::none || standing == CoverageRequestStanding::failed;
}

std::string StatusAction::ignoredByTagText(const std::string& tag) {
    return wording::filled("Ignored by tag \u201c%@\u201d", {tag});
}

std::string StatusAction::ignoredByTagHelp(const std::string& tag) {
    return wording::filled(
        "Settings ignores apps with the Finder tag \u201c%@\u201d. Take the tag off this app in "
        "the Finder, or out of Settings, to see its updates again.",
        {tag});
}

StatusAction::CoverageConfirmation StatusAction::coverageConfirmation(const InstalledApp& app) {
    CoverageConfirmation confirmation;
    confirmation.title =
        wording::filled("Send a coverage request for %@?", {app.displayName()});
    confirmation.message =
        tr("A request goes to the developer's queue of apps to add a source for. It does not "
           "enable updates for this app now. If a source is found, the app moves onto the list in "
           "a later release.") +
        "\n\n" +
        wording::filled("The request carries only %@'s name, bundle ID and version.",
                        {app.displayName()}) +
        "\n\n" +
        tr("After that, Quellmark checks back once a day and shows on the app's row what "
           "happened: waiting, being researched, or no official update source. That daily check "
           "sends only the bundle ID. Neither includes your identity or any other installed "
           "apps.");
    confirmation.confirmTitle = tr("Send Name, Bundle ID and Version");
    return confirmation;
}

StatusAction StatusAction::choose(const StatusActionFacts& facts) {
    const ScanResult::StoredStatus& status = facts.status;
    const InstalledApp& app = status.app;
    if (std::ranges::find(facts.ignoredBundleIDs, app.id) != facts.ignoredBundleIDs.end()) {
        return button(Kind::stopIgnoring, tr("Stop Ignoring"),
                      tr("Show this app's updates again"));
    }
    if (auto tag = FinderTagIgnore::matchingTag(app.finderTags, facts.ignoredFinderTags)) {
        StatusAction action = button(Kind::ignoredByTag, ignoredByTagText(*tag),
                                     ignoredByTagHelp(*tag));
        action.tag = std::move(tag);
        return action;
    }
    if (status.update) return button(Kind::rowAction, "", "");
    if (status.kind == StatusKind::selfUpdating) return openApp(facts, tr(ownUpdaterHelp));
    if (status.kind == StatusKind::checkFailed) return checkFailed(facts);
    if (status.kind == StatusKind::uncovered) return uncovered(facts);
    if (status.managedBy &&
        std::holds_alternative<ManagedSource::AppStore>(status.managedBy->value())) {
        return button(Kind::openAppStore, tr("Open App Store"),
                      tr("The App Store installs this app's updates"));
    }
    if (auto action = managed(facts)) return *action;
    if (status.managedBy) {
        if (const auto* gone = std::get_if<ManagedSource::Discontinued>(&status.managedBy->value());
            gone && gone->page) {
            StatusAction action =
                button(Kind::openPage, tr("Open Developer's Page"),
                       wording::filled("%@ is no longer updated by its developer",
                                       {app.displayName()}));
            action.address = gone->page;
            return action;
        }
    }
    const AnnouncedUpgrade::Row row = status.announcementRow();
    if (auto page = AnnouncedUpgrade::learnMorePage(row)) {
        StatusAction action = button(Kind::openPage, tr("Learn More"),
                                     AnnouncedUpgrade::learnMoreHelp(row).value_or(""));
        action.address = std::move(page);
        return action;
    }
    return {};
}

}  // namespace quellmark
