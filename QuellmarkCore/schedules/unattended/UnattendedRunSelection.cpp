#include "QuellmarkCore/schedules/unattended/UnattendedRunSelection.hpp"

#include <set>

#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/schedules/unattended/AutomaticRunFailures.hpp"
#include "QuellmarkCore/schedules/unattended/UnattendedRunExclusion.hpp"

namespace quellmark::UnattendedRunPolicy {

namespace {

using SelectionKind = Exclusion::Kind;

void appendSelectionIDs(std::set<std::string>& ids, const std::vector<AvailableUpdate>& updates) {
    for (const AvailableUpdate& update : updates) {
        ids.insert(update.app.id);
    }
}

}  // namespace

const Selection& Selection::none() {
    static const Selection empty;
    return empty;
}

Selection selection(const std::vector<AvailableUpdate>& offered,
                    const UpdatePreferences& preferences,
                    const std::optional<std::string>& selfBundleID,
                    const std::vector<HomebrewPackage>& packages,
                    const AdministratorTest& needsAdministrator, Date now) {
    Selection chosen;
    for (const AvailableUpdate& update : offered) {
        const auto excluded = exclusion(update, preferences, selfBundleID, packages, nullptr,
                                        nullptr, now, needsAdministrator);
        if (!excluded) {
            if (LibraryUpdatePresentation::routesThroughHomebrew(update, packages)) {
                chosen.homebrew.push_back(update);
            } else {
                chosen.engine.push_back(update);
            }
            continue;
        }
        switch (excluded->kind) {
            case SelectionKind::needsAdministrator:
            case SelectionKind::opensForReview:
                chosen.leftForAdministrator.push_back(update);
                break;
            case SelectionKind::quellmarkItself: {
                const auto majors = update.majorNumbers();
                if (preferences.updateAllIncludesMajors || !majors ||
                    majors->installed >= majors->offered) {
                    chosen.quellmark = update;
                }
                break;
            }
            default:
                break;
        }
    }
    return chosen;
}

Selection scheduledSelection(const std::vector<AvailableUpdate>& offered,
                             const UpdatePreferences& preferences,
                             const std::optional<std::string>& selfBundleID,
                             const std::vector<HomebrewPackage>& packages,
                             std::optional<UnattendedRunOrigin> origin,
                             const UpdateCooldown::Clock* cooldown, Date now,
                             const AdministratorTest& needsAdministrator) {
    if (!preferences.autoInstallEnabled) {
        return Selection::none();
    }
    std::vector<AvailableUpdate> held;
    if (origin && *origin != UnattendedRunOrigin::personAsked) {
        for (const AvailableUpdate& update : offered) {
            if (AutomaticRunFailures::holds(update, preferences.automaticRunFailures, now)) {
                held.push_back(update);
            }
        }
    }
    std::set<std::string> heldIDs;
    appendSelectionIDs(heldIDs, held);
    std::vector<AvailableUpdate> rest;
    for (const AvailableUpdate& update : offered) {
        if (!heldIDs.contains(update.app.id)) {
            rest.push_back(update);
        }
    }
    const Selection main =
        selection(rest, preferences, selfBundleID, packages, needsAdministrator, now);
    const Selection heldSelection =
        selection(held, preferences, selfBundleID, packages, needsAdministrator, now);

    Selection result;
    std::vector<AvailableUpdate> waitingHomebrew;
    const auto sortOut = [&](const std::vector<AvailableUpdate>& from,
                             std::vector<AvailableUpdate>& taken,
                             std::vector<AvailableUpdate>& waiting) {
        for (const AvailableUpdate& update : from) {
            if (cooldown && UpdateCooldown::heldUntil(update, preferences, *cooldown, now)) {
                waiting.push_back(update);
            } else {
                taken.push_back(update);
            }
        }
    };
    sortOut(main.engine, result.engine, result.waitingOut);
    sortOut(main.homebrew, result.homebrew, waitingHomebrew);
    result.waitingOut.insert(result.waitingOut.end(), waitingHomebrew.begin(),
                             waitingHomebrew.end());
    result.leftForAdministrator = main.leftForAdministrator;
    result.heldAfterFailure = heldSelection.engine;
    result.heldAfterFailure.insert(result.heldAfterFailure.end(),
                                   heldSelection.leftForAdministrator.begin(),
                                   heldSelection.leftForAdministrator.end());
    return result;
}

std::vector<AvailableUpdate> leftForYou(const std::vector<AvailableUpdate>& waiting,
                                        const Selection& selection,
                                        const UpdatePreferences& preferences,
                                        const std::optional<std::string>& selfBundleID,
                                        const std::vector<HomebrewPackage>& packages,
                                        bool homebrewInstalled,
                                        const HomebrewPolicyTest& homebrewPolicy) {
    if (!preferences.autoInstallEnabled) {
        return {};
    }
    std::set<std::string> taken;
    appendSelectionIDs(taken, selection.engine);
    appendSelectionIDs(taken, selection.leftForAdministrator);
    appendSelectionIDs(taken, selection.heldAfterFailure);
    appendSelectionIDs(taken, selection.waitingOut);
    if (homebrewInstalled) {
        for (const AvailableUpdate& update : selection.homebrew) {
            const HomebrewHandoff handoff =
                LibraryUpdatePresentation::homebrewHandoff(update, packages);
            const HomebrewPackage* package = handoff.package();
            if (package != nullptr && homebrewPolicy &&
                homebrewPolicy(package->id()) == HomebrewPackagePolicy::automatic) {
                taken.insert(update.app.id);
            }
        }
    }
    std::vector<AvailableUpdate> left;
    for (const AvailableUpdate& update : waiting) {
        if (!taken.contains(update.app.id) && (!selfBundleID || *selfBundleID != update.app.id)) {
            left.push_back(update);
        }
    }
    return left;
}

std::vector<AvailableUpdate> candidates(const std::vector<AvailableUpdate>& offered,
                                        const UpdatePreferences& preferences,
                                        const std::optional<std::string>& selfBundleID,
                                        const AdministratorTest& needsAdministrator, Date now) {
    std::vector<AvailableUpdate> chosen;
    for (const AvailableUpdate& update : offered) {
        if (!exclusion(update, preferences, selfBundleID, {}, nullptr, nullptr, now,
                       needsAdministrator)) {
            chosen.push_back(update);
        }
    }
    return chosen;
}

std::vector<AvailableUpdate> scheduled(const std::vector<AvailableUpdate>& offered,
                                       const UpdatePreferences& preferences,
                                       const std::optional<std::string>& selfBundleID,
                                       const AdministratorTest& needsAdministrator, Date now) {
    if (!preferences.autoInstallEnabled) {
        return {};
    }
    return candidates(offered, preferences, selfBundleID, needsAdministrator, now);
}

}  // namespace quellmark::UnattendedRunPolicy
