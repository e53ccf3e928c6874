#include "QuellmarkCore/viewmodels/UpdatePicks.hpp"

#include <algorithm>
#include <iterator>

namespace quellmark {

std::string_view UpdatePicks::helpText(Refusal refusal) noexcept {
    switch (refusal) {
        case Refusal::updated:
            return "Already updated";
        case Refusal::working:
            return "Updating now";
        case Refusal::otherQuellmarkCopy:
            return "A second copy of Quellmark. Only the copy that is running can update itself";
        case Refusal::provedUninstallable:
            return "This release did not install on this Mac. The row's own button offers the "
                   "developer's page";
        case Refusal::heldForReview:
            return "Its version numbers do not compare, so only this row's own button installs it";
        case Refusal::majorVersion:
            return "Major versions are left out of Update All and Update Selected. Use this row's "
                   "own button, or include them in Settings";
        case Refusal::appStore:
            return "This update installs in the App Store";
        case Refusal::noDirectDownload:
            return "There is no direct download, so Quellmark cannot install this one";
    }
    return {};
}

std::string_view UpdatePicks::helpText(std::optional<Refusal> refusal) noexcept {
    return refusal ? helpText(*refusal) : tickableHelp;
}

std::optional<UpdatePicks::Refusal> UpdatePicks::refusal(bool runnable, bool settled, bool busy,
                                                         std::optional<QuellmarkCopy> quellmark,
                                                         bool provedUninstallable,
                                                         bool heldForReview, bool majorHeldBack,
                                                         bool isAppStore) {
    if (settled) {
        return Refusal::updated;
    }
    if (busy) {
        return Refusal::working;
    }
    if (quellmark == QuellmarkCopy::other) {
        return Refusal::otherQuellmarkCopy;
    }
    if (provedUninstallable) {
        return Refusal::provedUninstallable;
    }
    if (runnable) {
        return std::nullopt;
    }
    if (heldForReview) {
        return Refusal::heldForReview;
    }
    if (majorHeldBack) {
        return Refusal::majorVersion;
    }
    if (isAppStore) {
        return Refusal::appStore;
    }
    return Refusal::noDirectDownload;
}

UpdatePicks::Picks UpdatePicks::setting(std::string_view id, bool on, Picks picks) {
    if (on) {
        picks.emplace(id);
    } else if (const auto found = picks.find(id); found != picks.end()) {
        picks.erase(found);
    }
    return picks;
}

UpdatePicks::SectionState UpdatePicks::sectionState(const Picks& picks,
                                                    const std::vector<std::string>& tickable) {
    if (tickable.empty()) {
        return SectionState::unavailable;
    }
    const auto ticked = static_cast<std::size_t>(std::count_if(
        tickable.begin(), tickable.end(), [&](const std::string& id) { return picks.contains(id); }));
    if (ticked == 0) {
        return SectionState::none;
    }
    return ticked == tickable.size() ? SectionState::all : SectionState::some;
}

UpdatePicks::Picks UpdatePicks::togglingSection(Picks picks,
                                                const std::vector<std::string>& tickable) {
    switch (sectionState(picks, tickable)) {
        case SectionState::unavailable:
            break;
        case SectionState::none:
        case SectionState::some:
            picks.insert(tickable.begin(), tickable.end());
            break;
        case SectionState::all:
            for (const auto& id : tickable) {
                picks.erase(id);
            }
            break;
    }
    return picks;
}

namespace {

UpdatePicks::Picks keptWhere(const UpdatePicks::Picks& picks, const UpdatePicks::Picks& others,
                             bool inOthers) {
    UpdatePicks::Picks result;
    std::copy_if(picks.begin(), picks.end(), std::inserter(result, result.end()),
                 [&](const std::string& id) { return others.contains(id) == inOthers; });
    return result;
}

}  // namespace

UpdatePicks::Picks UpdatePicks::batch(const Picks& picks, const Picks& tickable) {
    return keptWhere(picks, tickable, true);
}

UpdatePicks::Picks UpdatePicks::clearing(const Picks& picks, const Picks& working) {
    return keptWhere(picks, working, false);
}

UpdatePicks::Picks UpdatePicks::pruned(const Picks& picks, const Picks& offered) {
    return keptWhere(picks, offered, true);
}

}  // namespace quellmark
