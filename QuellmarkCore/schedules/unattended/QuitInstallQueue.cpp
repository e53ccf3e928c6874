#include "QuellmarkCore/schedules/unattended/QuitInstallQueue.hpp"

#include <filesystem>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/schedules/unattended/SecurityAutomaticInstall.hpp"
#include "QuellmarkCore/schedules/unattended/UnattendedRunSelection.hpp"

namespace quellmark {

namespace {

bool waitsForQuit(const AppUpdateState& state) {
    return state.kind == AppUpdateState::Kind::skipped &&
           state.skipReason == AppUpdateState::SkipReason::installsOnQuit;
}

std::vector<QuitInstallQueue::Entry> sortedEntries(
    std::map<std::string, QuitInstallQueue::Entry> byID) {
    std::vector<QuitInstallQueue::Entry> sorted;
    sorted.reserve(byID.size());
    for (auto& [rowID, entry] : byID) {
        sorted.push_back(std::move(entry));
    }
    return sorted;
}

constexpr std::string_view kDataVolumePrefix = "/System/Volumes/Data";

}  // namespace

std::string QuitInstallQueue::place(std::string_view path) {
    std::string text = std::filesystem::path(path).lexically_normal().generic_string();
    if (text.starts_with(std::string(kDataVolumePrefix) + "/")) {
        text.erase(0, kDataVolumePrefix.size());
    }
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::set<std::string> QuitInstallQueue::rowIDs() const {
    std::set<std::string> ids;
    for (const auto& [rowID, entry] : entries) {
        ids.insert(rowID);
    }
    for (const auto& [rowID, entry] : due) {
        ids.insert(rowID);
    }
    return ids;
}

std::vector<QuitInstallQueue::Entry> QuitInstallQueue::note(const AppUpdateStates& snapshot,
                                                            const std::vector<InstalledApp>& apps,
                                                            const RunningTest& isRunning) {
    std::map<std::string, const InstalledApp*> byID;
    for (const InstalledApp& app : apps) {
        byID.emplace(app.id, &app);  // the first of an id counts
    }
    std::map<std::string, Entry> added;
    for (const auto& [rowID, state] : snapshot) {
        if (!waitsForQuit(state) || entries.contains(rowID) || due.contains(rowID)) {
            continue;
        }
        const auto app = byID.find(rowID);
        if (app == byID.end()) {
            continue;
        }
        Entry entry{rowID, app->second->bundleID, app->second->path.path()};
        if (isRunning && isRunning(entry)) {
            entries.insert_or_assign(rowID, std::move(entry));
        } else {
            due.insert_or_assign(rowID, entry);
            added.insert_or_assign(rowID, std::move(entry));
        }
    }
    return sortedEntries(std::move(added));
}

std::vector<QuitInstallQueue::Entry> QuitInstallQueue::appQuit(std::string_view bundleID,
                                                               std::string_view path) {
    std::map<std::string, Entry> moved;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.bundleID == bundleID && samePlace(it->second.path, path)) {
            due.insert_or_assign(it->first, it->second);
            moved.insert_or_assign(it->first, it->second);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    return sortedEntries(std::move(moved));
}

std::vector<QuitInstallQueue::Entry> QuitInstallQueue::takeDue() {
    auto taken = sortedEntries(std::move(due));
    due.clear();
    return taken;
}

void QuitInstallQueue::makeDue(const std::vector<Entry>& list) {
    for (const Entry& entry : list) {
        due.insert_or_assign(entry.rowID, entry);
    }
}

void QuitInstallQueue::wait(const std::vector<Entry>& list) {
    for (const Entry& entry : list) {
        entries.insert_or_assign(entry.rowID, entry);
    }
}

std::set<std::string> QuitInstallQueue::keepOnly(const std::vector<AvailableUpdate>& offered) {
    std::map<std::string, std::string> places;
    for (const AvailableUpdate& update : offered) {
        places.emplace(update.app.id, place(update.app.path.path()));
    }
    std::set<std::string> dropped;
    for (const auto* map : {&entries, &due}) {
        for (const auto& [rowID, entry] : *map) {
            const auto offeredPlace = places.find(rowID);
            if (offeredPlace == places.end() || offeredPlace->second != place(entry.path)) {
                dropped.insert(rowID);
            }
        }
    }
    for (const std::string& rowID : dropped) {
        entries.erase(rowID);
        due.erase(rowID);
    }
    return dropped;
}

std::set<std::string> QuitInstallQueue::keepOnlyWhatTheRunTakes(
    const std::vector<AvailableUpdate>& offered, const UpdatePreferences& preferences,
    const std::optional<std::string>& selfBundleID, const std::vector<HomebrewPackage>& packages,
    const SecurityResults& security, const UpdateCooldown::Clock* cooldown, Date now,
    const AdministratorTest& needsAdministrator) {
    const std::set<std::string> queued = rowIDs();
    std::vector<AvailableUpdate> queuedOffers;
    for (const AvailableUpdate& update : offered) {
        if (queued.contains(update.app.id)) {
            queuedOffers.push_back(update);
        }
    }
    const auto admitted =
        SecurityAutomaticInstall::filter(queuedOffers, preferences.automaticInstallScope, security);
    const auto taken =
        UnattendedRunPolicy::scheduledSelection(admitted, preferences, selfBundleID, packages,
                                                std::nullopt, cooldown, now, needsAdministrator);
    return keepOnly(taken.engine);
}

std::set<std::string> QuitInstallQueue::removeAll() {
    std::set<std::string> ids = rowIDs();
    entries.clear();
    due.clear();
    return ids;
}

QuitInstallQueue::Decision QuitInstallQueue::decision(
    const Entry& entry, const std::optional<AppUpdateState>& state,
    const std::vector<AvailableUpdate>& offered, const UpdatePreferences& preferences,
    const std::optional<std::string>& selfBundleID, const std::vector<HomebrewPackage>& packages,
    bool appRunning, bool bundleExists, const std::optional<UnattendedRunPolicy::Refusal>& refusal,
    const SecurityResults& security, const UpdateCooldown::Clock* cooldown, Date now,
    const AdministratorTest& needsAdministrator) {
    if (!bundleExists || !state || !waitsForQuit(*state)) {
        return Decision::leave();
    }
    const AvailableUpdate* update = nullptr;
    for (const AvailableUpdate& candidate : offered) {
        if (candidate.app.id == entry.rowID) {
            update = &candidate;
            break;
        }
    }
    if (update == nullptr || !samePlace(update->app.path.path(), entry.path) ||
        !SecurityAutomaticInstall::allows(*update, preferences.automaticInstallScope, security)) {
        return Decision::leave();
    }
    const auto taken =
        UnattendedRunPolicy::scheduledSelection({*update}, preferences, selfBundleID, packages,
                                                std::nullopt, cooldown, now, needsAdministrator);
    bool runTakesIt = false;
    for (const AvailableUpdate& candidate : taken.engine) {
        runTakesIt = runTakesIt || candidate.app.id == update->app.id;
    }
    if (!runTakesIt) {
        return Decision::leave();
    }
    if (appRunning) {
        return Decision::stillOpen();
    }
    if (refusal) {
        return Decision::wait(*refusal);
    }
    return Decision::install(*update);
}

}  // namespace quellmark
