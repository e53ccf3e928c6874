#include "QuellmarkCore/sidebar/PageRouting.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/StoreHeldBack.hpp"
#include "QuellmarkCore/viewmodels/UpdateListLayout.hpp"

namespace quellmark::page_routing {
namespace {

using Page = LibrarySection::Page;
using Rows = shell_lists::Rows;

template <class T>
T read(const std::function<T()>& list) {
    return list ? list() : T{};
}

TablePage titled(std::string title, Rows statuses) {
    TablePage page;
    page.title = std::move(title);
    page.statuses = std::move(statuses);
    return page;
}

PageRoute table(TablePage page) {
    return PageRoute{PageKind::appTable, std::move(page), false, false};
}

PageRoute plain(PageKind kind) { return PageRoute{kind, std::nullopt, false, false}; }

PageRoute allApps(const PageData& data) {
    auto page = shell_lists::allAppsPage(read(data.allAppsSections), data.allAppsOrder,
                                         data.appLastUpdated);
    TablePage out = titled("All Apps", std::move(page.statuses));
    out.sections = std::move(page.sections);
    out.filter = data.sourceFilter;
    out.lastUpdated = std::move(page.lastUpdated);
    out.narrowedTo = data.allAppsShow;
    return table(std::move(out));
}

PageRoute uncovered(const PageData& data) {
    const Rows rows = read(data.uncovered);
    TablePage out = titled(displayName(UpdateChannel::uncovered), {});
    out.sections = shell_lists::uncoveredSections(rows, read(data.requestedCoverage), data.search);
    if (!out.sections) {
        out.statuses = shell_lists::filtered(rows, data.search);
    }
    out.explainer = explainer(UpdateChannel::uncovered);
    out.channel = UpdateChannel::uncovered;
    auto route = table(std::move(out));
    route.requestsAllCoverage = true;
    return route;
}

}  // namespace

PageRoute route(const LibrarySection& section, const PageData& data) {
    const auto searched = [&data](const std::function<Rows()>& list) {
        return shell_lists::filtered(read(list), data.search);
    };
    switch (section.page()) {
        case Page::updates: {
            PageRoute digest = plain(PageKind::digest);
            digest.requestsAllCoverage = true;
            digest.showsUncovered = true;
            return digest;
        }
        case Page::majorVersions:
        {
            auto page = titled("Major Versions", searched(data.majorVersionRows));
            page.emptyMessage = std::string(majorVersionsEmpty);
            page.onMajorVersions = true;
            return table(std::move(page));
        }
        case Page::needsAppleSilicon:
        {
            auto page = titled(tr("Needs Apple silicon"),
                               shell_lists::heldBackStatuses(read(data.heldBackForAppleSilicon),
                                                             read(data.allStatuses), data.search));
            page.emptyMessage = tr(needsAppleSiliconEmpty);
            return table(std::move(page));
        }
        case Page::allApps:
            return allApps(data);
        case Page::history:
            return plain(PageKind::history);
        case Page::ignored:
        {
            auto page = titled("Ignored", searched(data.ignored));
            page.emptyMessage = std::string(ignoredEmpty);
            return table(std::move(page));
        }
        case Page::uncovered:
            return uncovered(data);
        case Page::homebrew:
            return plain(PageKind::homebrewLibrary);
        case Page::steam:
            return plain(PageKind::steamLibrary);
        case Page::docker:
            return plain(PageKind::dockerLibrary);
        case Page::fileChanges:
            return plain(PageKind::fileChanges);
        case Page::audioPlugins:
            return plain(PageKind::audioPluginLibrary);
        case Page::aiPlugins:
            return plain(PageKind::aiPluginLibrary);
        case Page::screenSavers:
            return plain(PageKind::screenSaverLibrary);
        case Page::preferencePanes:
            return plain(PageKind::preferencePaneLibrary);
        case Page::phoneApps:
            return plain(PageKind::phoneAppLibrary);
        case Page::testFlight:
        {
            auto page = titled(tr("TestFlight"), searched(data.testFlight));
            page.emptyMessage = TestFlightList::emptyMessage();
            page.explainer = TestFlightList::explainer();
            page.opensTestFlight = true;
            return table(std::move(page));
        }
        case Page::system:
            return plain(PageKind::systemUpdates);
        case Page::security:
            return plain(PageKind::securityPage);
        case Page::popular:
            return plain(PageKind::popular);
        case Page::connections:
            return plain(PageKind::connections);
        case Page::source: {
            const UpdateChannel channel = *section.channel();
            auto page = titled(displayName(channel),
                               shell_lists::filtered(
                                   data.sourceStatuses ? data.sourceStatuses(channel) : Rows{},
                                   data.search));
            page.explainer = sourcePageExplainer(channel);
            page.channel = channel;
            return table(std::move(page));
        }
    }
    return plain(PageKind::digest);
}

std::optional<std::string> firstVisibleAppID(const LibrarySection& section,
                                             const PageData& data) {
    const auto first = [](const Rows& rows) -> std::optional<std::string> {
        if (rows.empty()) {
            return std::nullopt;
        }
        return rows.front().app.id;
    };
    switch (section.page()) {
        case Page::updates:
            return data.firstUpdateID ? data.firstUpdateID() : std::nullopt;
        case Page::uncovered:
            // The flat order, whether or not the page splits it by request.
            return first(shell_lists::filtered(read(data.uncovered), data.search));
        case Page::allApps: {
            const auto page = shell_lists::allAppsPage(read(data.allAppsSections),
                                                       data.allAppsOrder, data.appLastUpdated);
            const auto matches = [&data](const ScanResult::StoredStatus& row) {
                return !data.sourceFilter || DigestModel::channel(row) == *data.sourceFilter;
            };
            for (const auto& row : page.statuses) {
                if (matches(row)) {
                    return row.app.id;
                }
            }
            for (const auto& group : page.sections.value_or(shell_lists::Sections{})) {
                for (const auto& row : group.rows) {
                    if (matches(row)) {
                        return row.app.id;
                    }
                }
            }
            return std::nullopt;
        }
        case Page::majorVersions:
        case Page::needsAppleSilicon:
        case Page::ignored:
        case Page::testFlight:
        case Page::source:
            return first(route(section, data).table->statuses);
        default:
            return std::nullopt;
    }
}

std::optional<std::string> firstDrawnUpdateID(const Digest& digest, const UpdatesDrawing& drawing,
                                              const FirstSeenOffers& firstSeen) {
    const auto listed = digest.listedRows(
        [&drawing](const DigestItem& item) {
            return UpdateListLayout::matches(item, drawing.search);
        },
        drawing.hidingSelfUpdating);
    const auto isSecurity = drawing.isSecurityUpdate
                                ? drawing.isSecurityUpdate
                                : SecurityPresentation::SecurityTest(
                                      [](const AvailableUpdate&) { return false; });
    const auto parts = UpdateListLayout::parts(listed, isSecurity, drawing.betasSeparately);
    const auto sections = UpdateListLayout::sections(parts, listed.notCounted,
                                                     drawing.groupedBySource,
                                                     drawing.installsWithoutAsking);
    const auto drawn =
        UpdateListLayout::drawnRows(sections, drawing.order, firstSeen, digest.nameRank);
    if (drawn.empty()) {
        return std::nullopt;
    }
    return drawn.front().update.app.id;
}

std::string_view name(PageKind kind) {
    switch (kind) {
        case PageKind::digest: return "digest";
        case PageKind::appTable: return "appTable";
        case PageKind::history: return "history";
        case PageKind::homebrewLibrary: return "homebrewLibrary";
        case PageKind::steamLibrary: return "steamLibrary";
        case PageKind::dockerLibrary: return "dockerLibrary";
        case PageKind::fileChanges: return "fileChanges";
        case PageKind::audioPluginLibrary: return "audioPluginLibrary";
        case PageKind::aiPluginLibrary: return "aiPluginLibrary";
        case PageKind::screenSaverLibrary: return "screenSaverLibrary";
        case PageKind::preferencePaneLibrary: return "preferencePaneLibrary";
        case PageKind::phoneAppLibrary: return "phoneAppLibrary";
        case PageKind::systemUpdates: return "systemUpdates";
        case PageKind::securityPage: return "securityPage";
        case PageKind::popular: return "popular";
        case PageKind::connections: return "connections";
    }
    return "digest";
}

}  // namespace quellmark::page_routing
