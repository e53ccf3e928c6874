#include "QuellmarkCore/sidebar/SidebarModel.hpp"

#include <algorithm>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/presence/SidebarLayout.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"

namespace quellmark {
namespace {

using ModelPage = LibrarySection::Page;

// One row of a group's table: present always or only when `shows` allows it.
struct RowSpec {
    ModelPage page;
    bool always;
    std::size_t badge;
    bool prominent;
};

class GroupBuilder {
  public:
    GroupBuilder(const std::map<SidebarRow, bool>& reasons, const UpdatePreferences& preferences,
                 const LibrarySection& selection)
        : reasons_(reasons), preferences_(preferences), selection_(selection) {}

    void add(std::vector<SidebarRowItem>& rows, const RowSpec& spec) const {
        const LibrarySection section(spec.page);
        if (!spec.always && !sidebar_model::shows(section, reason(section), hidden(), selection_)) {
            return;
        }
        rows.push_back(item(section, spec.badge, spec.prominent));
    }

    SidebarRowItem item(const LibrarySection& section, std::size_t badge, bool prominent) const {
        const auto row = section.sidebarRow();
        return SidebarRowItem{
            .section = section,
            .title = section.title(),
            .symbol = std::string(section.symbol()),
            .badge = badge,
            .prominent = prominent,
            .menu = sidebar_model::hideMenu(row, row && !preferences_.sidebarShows(*row)),
        };
    }

    const std::set<SidebarRow>& hidden() const { return preferences_.hiddenSidebarRows; }

  private:
    bool reason(const LibrarySection& section) const {
        const auto row = section.sidebarRow();
        if (!row || *row == SidebarRow::security || *row == SidebarRow::sources) {
            return true;
        }
        const auto found = reasons_.find(*row);
        return found != reasons_.end() && found->second;
    }

    const std::map<SidebarRow, bool>& reasons_;
    const UpdatePreferences& preferences_;
    const LibrarySection& selection_;
};

}  // namespace

const SidebarRowItem* SidebarContent::row(const LibrarySection& section) const {
    for (const SidebarGroup& each : groups) {
        for (const SidebarRowItem& item : each.rows) {
            if (item.section == section) {
                return &item;
            }
        }
    }
    return nullptr;
}

const SidebarGroup* SidebarContent::group(SidebarGroupId id) const {
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [id](const SidebarGroup& each) { return each.id == id; });
    return found == groups.end() ? nullptr : &*found;
}

std::map<SidebarRow, bool> sidebar_model::reasons(const SidebarFacts& facts,
                                                  const UpdatePreferences& preferences) {
    return {
        {SidebarRow::majorVersions, facts.majorVersionsListed},
        {SidebarRow::needsAppleSilicon, facts.heldBackForAppleSilicon > 0},
        {SidebarRow::macOS, preferences.checkForMacOSUpdates},
        {SidebarRow::homebrew, facts.homebrewInstalled},
        {SidebarRow::steam, facts.steamHasGames},
        {SidebarRow::docker, facts.dockerAvailable},
        {SidebarRow::audioPlugins, preferences.tracksAudioPlugins},
        {SidebarRow::aiPlugins, preferences.tracksAIPlugins},
        {SidebarRow::screenSavers, preferences.tracksScreenSavers},
        {SidebarRow::preferencePanes, preferences.tracksPreferencePanes},
        {SidebarRow::phoneApps, preferences.tracksPhoneApps()},
        {SidebarRow::testFlight, facts.testFlightApps > 0},
        {SidebarRow::ignored, true},
        {SidebarRow::uncovered, true},
        {SidebarRow::history, true},
        {SidebarRow::connections, true},
        {SidebarRow::popular, true},
        {SidebarRow::fileChanges, preferences.keepsFileChanges},
    };
}

bool sidebar_model::shows(const LibrarySection& section, bool hasReason,
                          const std::set<SidebarRow>& hidden, const LibrarySection& selection) {
    const auto row = section.sidebarRow();
    if (!row) {
        return true;
    }
    return sidebar_visibility::shows(*row, hidden, hasReason, section == selection);
}

std::optional<HideMenuItem> sidebar_model::hideMenu(std::optional<SidebarRow> row, bool isHidden) {
    if (!row) {
        return std::nullopt;
    }
    if (isHidden) {
        return HideMenuItem{tr("Show in Sidebar"), *row, HideMenuItem::Action::show};
    }
    if (*row == SidebarRow::sources) {
        return HideMenuItem{tr("Hide Sources from Sidebar"), *row, HideMenuItem::Action::hide};
    }
    return HideMenuItem{tr("Hide from Sidebar"), *row, HideMenuItem::Action::hide};
}

SidebarContent sidebar_model::build(const SidebarFacts& facts, const UpdatePreferences& preferences,
                                    const LibrarySection& selection) {
    const auto reasonsMap = reasons(facts, preferences);
    const GroupBuilder builder(reasonsMap, preferences, selection);
    SidebarContent content;

    SidebarGroup updates{SidebarGroupId::updates, tr("Updates"), {}};
    for (const RowSpec& spec : {
             RowSpec{ModelPage::updates, true, facts.updatesWaiting, true},
             RowSpec{ModelPage::connections, false, facts.connectionServers.value_or(0), false},
             RowSpec{ModelPage::majorVersions, false, facts.majorVersionsCount, true},
             RowSpec{ModelPage::needsAppleSilicon, false, facts.heldBackForAppleSilicon, true},
             RowSpec{ModelPage::system, false, facts.systemUpdatesWaiting, true},
             RowSpec{ModelPage::homebrew, false, facts.homebrewOutdated, true},
             RowSpec{ModelPage::steam, false, facts.steamUpdates, true},
             RowSpec{ModelPage::docker, false, facts.dockerUpdates, true},
             RowSpec{ModelPage::audioPlugins, false, facts.audioPluginUpdates, true},
             RowSpec{ModelPage::aiPlugins, false, facts.aiPluginUpdates, true},
             RowSpec{ModelPage::screenSavers, false, facts.screenSaverUpdates, true},
             RowSpec{ModelPage::preferencePanes, false, facts.preferencePaneUpdates, true},
             RowSpec{ModelPage::phoneApps, false, facts.phoneAppUpdates, true},
         }) {
        builder.add(updates.rows, spec);
    }
    content.groups.push_back(std::move(updates));

    SidebarGroup library{SidebarGroupId::library, tr("Library"), {}};
    for (const RowSpec& spec : {
             RowSpec{ModelPage::allApps, true, facts.allApps, false},
             RowSpec{ModelPage::popular, false, 0, false},
             RowSpec{ModelPage::security, false, facts.securityUpdates, false},
             RowSpec{ModelPage::testFlight, false, facts.testFlightApps, false},
             RowSpec{ModelPage::ignored, false, facts.ignoredApps, false},
             RowSpec{ModelPage::uncovered, false, facts.uncoveredApps, false},
             RowSpec{ModelPage::fileChanges, false, 0, false},
             RowSpec{ModelPage::history, false, 0, false},
         }) {
        builder.add(library.rows, spec);
    }
    content.groups.push_back(std::move(library));

    if (sidebar_visibility::shows(SidebarRow::sources, builder.hidden(), true,
                                  selection.isSource())) {
        SidebarGroup sources{SidebarGroupId::sources, tr("Sources"), {}};
        for (const UpdateChannel channel : DigestModel::channelOrder()) {
            if (channel == UpdateChannel::uncovered) {
                continue;
            }
            const auto counted = facts.sourceCounts.find(channel);
            const std::size_t count = counted == facts.sourceCounts.end() ? 0 : counted->second;
            const LibrarySection section = LibrarySection::source(channel);
            if (count >= 1 && shows(section, true, builder.hidden(), selection)) {
                sources.rows.push_back(builder.item(section, count, false));
            }
        }
        content.groups.push_back(std::move(sources));
    }

    content.offeredBack = sidebar_visibility::offeredBack(builder.hidden(), reasonsMap);
    return content;
}

std::string sidebar_model::showInSidebarTitle(SidebarRow row) {
    const std::string title = sidebarRowTitle(row);
    return wording::filled("Show %@ in Sidebar", {std::string_view(title)});
}

std::optional<LibrarySection> sidebar_model::pageAfterHiding(
    const LibrarySection& selection, const std::set<SidebarRow>& hiddenBefore,
    const std::set<SidebarRow>& hiddenAfter) {
    if (sidebar_visibility::leavesPage(selection.sidebarRow(), hiddenBefore, hiddenAfter)) {
        return LibrarySection(ModelPage::updates);
    }
    return std::nullopt;
}

}  // namespace quellmark
