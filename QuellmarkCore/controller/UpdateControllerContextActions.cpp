// The person's decisions from an application's context menu: which applications a click acts
// on, and the skip, snooze, mark-as-installed, clear-hold and ignore writes. Each decision is one
// preference write followed by a recount, so the lists and badges follow at once.

#include <ctime>

#include "QuellmarkCore/controller/ControllerPresses.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

namespace quellmark {
namespace {

/// `days` calendar days after `now` in local time (the same wall-clock time across a change of
/// daylight saving time); `days` × 86,400 seconds when the calendar cannot say.
Date calendarDaysAfter(Date now, int days) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (localtime_r(&seconds, &local) != nullptr) {
        local.tm_mday += days;
        local.tm_isdst = -1;
        const std::time_t moved = std::mktime(&local);
        if (moved != static_cast<std::time_t>(-1)) {
            const auto fraction = now - std::chrono::system_clock::from_time_t(seconds);
            return std::chrono::time_point_cast<Date::duration>(
                std::chrono::system_clock::from_time_t(moved) + fraction);
        }
    }
    return now + std::chrono::seconds(static_cast<std::int64_t>(days) * 86'400);
}

}  // namespace

std::vector<InstalledApp> UpdateController::actionTargets(const InstalledApp& clicked) {
    const AppListModel::Selection selection(presses_->selection.begin(), presses_->selection.end());
    std::vector<InstalledApp> targets;
    for (const std::string& id : AppListModel::actionTargets(clicked.id, selection)) {
        if (id == clicked.id) {
            targets.push_back(clicked);
        } else if (auto row = status(id)) {
            targets.push_back(std::move(row->app));
        }
    }
    return targets;
}

std::vector<InstalledApp> UpdateController::heldTargets(const InstalledApp& clicked) {
    auto targets = actionTargets(clicked);
    std::erase_if(targets, [this](const InstalledApp& app) {
        return !prefs_.holds.contains(app.id) && !prefs_.skippedVersions.contains(app.id);
    });
    return targets;
}

std::vector<InstalledApp> UpdateController::ignoredTargets(const InstalledApp& clicked) {
    auto targets = actionTargets(clicked);
    std::erase_if(targets, [this](const InstalledApp& app) {
        return !prefs_.ignoredBundleIDs.contains(app.id);
    });
    return targets;
}

void UpdateController::saveDecision(PreferenceChange change) {
    savePrefs(std::move(change));
    refreshCounts();
}

namespace {

/// The release each target offers: the clicked update's own for its application, else the
/// update of the target's row; targets without one are left out.
template <class Controller>
std::vector<std::pair<std::string, RemoteRelease>> offeredReleases(Controller& controller,
                                                                   const AvailableUpdate& update) {
    std::vector<std::pair<std::string, RemoteRelease>> releases;
    for (const InstalledApp& target : controller.actionTargets(update.app)) {
        if (target.id == update.app.id) {
            releases.emplace_back(target.id, update.release);
        } else if (auto row = controller.status(target.id); row && row->update) {
            releases.emplace_back(target.id, row->update->release);
        }
    }
    return releases;
}

}  // namespace

void UpdateController::skipVersion(const AvailableUpdate& update) {
    auto releases = offeredReleases(*this, update);
    saveDecision([releases = std::move(releases)](UpdatePreferences& p) {
        for (const auto& [id, release] : releases) {
            p.skip(id, release.latestVersion);
        }
    });
}

void UpdateController::markInstalled(const AvailableUpdate& update) {
    auto releases = offeredReleases(*this, update);
    saveDecision([releases = std::move(releases)](UpdatePreferences& p) {
        for (const auto& [id, release] : releases) {
            p.recordInstalled(id, SatisfiedRelease::of(release));
        }
    });
}

void UpdateController::snooze(const InstalledApp& clicked, int days) {
    const Date until = calendarDaysAfter(deps_.clock->now(), days);
    std::vector<std::string> ids;
    for (const InstalledApp& target : actionTargets(clicked)) {
        ids.push_back(target.id);
    }
    saveDecision([ids = std::move(ids), until](UpdatePreferences& p) {
        for (const std::string& id : ids) {
            p.snooze(id, until);
        }
    });
}

void UpdateController::clearHold(const InstalledApp& clicked) {
    std::vector<std::string> ids;
    for (const InstalledApp& target : heldTargets(clicked)) {
        ids.push_back(target.id);
    }
    saveDecision([ids = std::move(ids)](UpdatePreferences& p) {
        for (const std::string& id : ids) {
            p.clearHold(id);
        }
    });
}

void UpdateController::ignore(const InstalledApp& clicked) {
    std::vector<std::string> ids;
    for (const InstalledApp& target : actionTargets(clicked)) {
        ids.push_back(target.id);
    }
    saveDecision([ids = std::move(ids)](UpdatePreferences& p) {
        p.ignoredBundleIDs.insert(ids.begin(), ids.end());
    });
}

void UpdateController::unignore(const InstalledApp& clicked) {
    std::vector<std::string> ids;
    for (const InstalledApp& target : ignoredTargets(clicked)) {
        ids.push_back(target.id);
    }
    if (ids.empty())
        return;
    saveDecision([ids = std::move(ids)](UpdatePreferences& p) {
        for (const std::string& id : ids) {
            p.ignoredBundleIDs.erase(id);
        }
    });
}

}  // namespace quellmark
