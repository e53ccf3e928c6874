#include "QuellmarkCore/viewmodels/UpdateAllScope.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {

UpdateAllScope::UpdateAllScope(std::vector<AvailableUpdate> apps,
                               const HomebrewLibraryModel& library,
                               const UpdatePreferences& preferences, bool homebrewInstalled)
    : apps(std::move(apps)) {
    if (homebrewInstalled && preferences.updateAllIncludesHomebrewPackages &&
        !this->apps.empty()) {
        formulae = waitingFormulae(library, this->apps, preferences);
    }
}

std::vector<HomebrewPackage> UpdateAllScope::waitingFormulae(
    const HomebrewLibraryModel& library, const std::vector<AvailableUpdate>& rows,
    const UpdatePreferences& preferences) {
    if (!preferences.sidebarShows(SidebarRow::homebrew)) {
        return {};
    }
    auto waiting = library.outdatedWithoutAppRow(rows);
    std::erase_if(waiting, [](const HomebrewPackage& package) {
        return package.kind != HomebrewPackage::Kind::formula;
    });
    return waiting;
}

std::set<std::string> UpdateAllScope::formulaIDs() const {
    std::set<std::string> ids;
    for (const auto& formula : formulae) {
        ids.insert(formula.id());
    }
    return ids;
}

UpdateAllScope::CardNote UpdateAllScope::cardNote(std::int64_t cardPackages, std::int64_t taken) {
    if (taken <= 0) {
        return CardNote::notPartOfUpdateAll;
    }
    return taken < cardPackages ? CardNote::someTaken : CardNote::allTaken;
}

namespace {

std::optional<UpdateAllScope::HomebrewOffer> offerWhenFormulaeWait(
    bool formulaeWait, const UpdatePreferences& preferences) {
    if (!formulaeWait || !preferences.sidebarShows(SidebarRow::homebrew)) {
        return std::nullopt;
    }
    return preferences.updateAllIncludesHomebrewPackages
               ? UpdateAllScope::HomebrewOffer::changeInSettings
               : UpdateAllScope::HomebrewOffer::include;
}

}  // namespace

std::optional<UpdateAllScope::HomebrewOffer> UpdateAllScope::homebrewOffer(
    std::int64_t formulae, const UpdatePreferences& preferences) {
    return offerWhenFormulaeWait(formulae > 0, preferences);
}

UpdateAllScope::HomebrewStanding UpdateAllScope::homebrewStanding(
    std::int64_t cardPackages, const std::function<std::int64_t()>& formulae, std::int64_t taken,
    const UpdatePreferences& preferences) {
    // Something taken means formulae wait; the count is only worked out when nothing is.
    const bool formulaeWait = taken > 0 || (formulae && formulae() > 0);
    const auto offer = offerWhenFormulaeWait(formulaeWait, preferences);
    if (taken == 0 && offer == HomebrewOffer::changeInSettings) {
        return {CardNote::waitsForApps, offer};
    }
    return {cardNote(cardPackages, taken), offer};
}

std::string_view UpdateAllScope::words(CardNote note) noexcept {
    switch (note) {
        case CardNote::notPartOfUpdateAll:
            return "Homebrew packages with no app on this list update through brew on their own "
                   "page and are not part of Update All.";
        case CardNote::allTaken:
            return "Update All updates these too, after your apps.";
        case CardNote::someTaken:
            return "Update All updates the formulae among these too, after your apps. The others "
                   "update on the Homebrew page.";
        case CardNote::waitsForApps:
            return "Update All takes the formulae among these along with your apps. It has no app "
                   "to update just now, so they update on the Homebrew page.";
    }
    return {};
}

std::string_view UpdateAllScope::title(HomebrewOffer offer) noexcept {
    switch (offer) {
        case HomebrewOffer::include:
            return "Include in Update All";
        case HomebrewOffer::changeInSettings:
            return "Change in Settings…";
    }
    return {};
}

std::string_view UpdateAllScope::help(HomebrewOffer offer) noexcept {
    switch (offer) {
        case HomebrewOffer::include:
            return "Turns on the switch in Settings that has Update All update Homebrew formulae "
                   "too. Nothing is updated until you press Update All.";
        case HomebrewOffer::changeInSettings:
            return "Opens Settings on Updates, where the switch is under Installing updates.";
    }
    return {};
}

}  // namespace quellmark
