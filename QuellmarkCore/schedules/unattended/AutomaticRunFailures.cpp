#include "QuellmarkCore/schedules/unattended/AutomaticRunFailures.hpp"

#include <chrono>
#include <mutex>

#include "QuellmarkCore/engine/UnattendedRunTally.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace AutomaticRunFailures {

namespace {

bool sameFailureVersion(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}

double failureAgeSeconds(Date at, Date failedAt) {
    return std::chrono::duration<double>(at - failedAt).count();
}

FailureMap recordingOutcome(const std::set<std::string>& failed,
                            const std::set<std::string>& landed, const TextMap& versions,
                            const TextMap& builds, Date at, const FailureMap& kept) {
    FailureMap next;
    for (const auto& [key, failure] : kept) {
        if (failureAgeSeconds(at, failure.at) < waitSeconds) {
            next.emplace(key, failure);
        }
    }
    for (const std::string& key : landed) {
        next.erase(key);
    }
    for (const std::string& key : failed) {
        if (landed.contains(key)) {
            continue;
        }
        const auto version = versions.find(key);
        if (version == versions.end()) {
            continue;
        }
        AutomaticRunFailure failure;
        failure.version = version->second;
        if (const auto build = builds.find(key); build != builds.end()) {
            std::string trimmed = unicode::trimWhitespace(build->second);
            if (!trimmed.empty()) {
                failure.build = std::move(trimmed);
            }
        }
        failure.at = at;
        next.insert_or_assign(key, std::move(failure));
    }
    return next;
}

bool failureSettled(const ScanResult::StoredStatus* row, bool scanHasRows, const std::string& v,
                    const std::optional<std::string>& b) {
    if (!scanHasRows || row == nullptr) {
        return true;
    }
    if (row->kind == ScanResult::StoredStatus::Kind::checkFailed) {
        return false;
    }
    if (row->update && sameFailureVersion(row->update->release.latestVersion, v)) {
        if (!b) {
            return false;
        }
        const std::string offeredBuild =
            unicode::trimWhitespace(row->update->release.buildVersion.value_or(std::string()));
        if (offeredBuild.empty() || sameFailureVersion(offeredBuild, *b)) {
            return false;
        }
    }
    const InstalledApp& app = row->app;
    const std::string& shortVersion = app.shortVersion;
    const std::string& build = app.buildVersion;
    if (SupportedAppCatalog::comparablePublishedVersion(app.bundleID, v) == shortVersion) {
        return true;
    }
    if (!build.empty()) {
        if (AppVersion::sharesBuildShape(v, build) &&
            !SupportedAppCatalog::isReadByBuildLabel(app.bundleID, build)) {
            if (sameFailureVersion(v, build)) {
                return true;
            }
        } else if (const auto numbers = AppVersion::installedBuildNumbers(v, shortVersion, build);
                   numbers && sameFailureVersion(numbers->released, numbers->installed)) {
            return true;
        }
        const auto split = AppVersion::splitMarketingAndBuild(v);
        if (split.build && sameFailureVersion(split.marketing, shortVersion) &&
            sameFailureVersion(*split.build, build)) {
            return true;
        }
    }
    return AppVersion::isNewer(shortVersion, v);
}

}  // namespace

bool holds(const std::string& id, const std::string& version, const FailureMap& failures,
           Date now) {
    const auto found = failures.find(id);
    if (found == failures.end() || !sameFailureVersion(found->second.version, version)) {
        return false;
    }
    const double elapsed = failureAgeSeconds(now, found->second.at);
    return elapsed >= 0 && elapsed < waitSeconds;
}

bool holds(const AvailableUpdate& update, const FailureMap& failures, Date now) {
    return holds(update.app.id, update.release.latestVersion, failures, now);
}

bool recordsFailures(std::optional<UnattendedRunOrigin> origin) {
    return origin && *origin != UnattendedRunOrigin::personAsked;
}

std::set<std::string> tried(const TextMap& versions, const FailureMap& failures,
                            std::optional<UnattendedRunOrigin> origin, Date now) {
    std::set<std::string> keys;
    for (const auto& [key, version] : versions) {
        if (!recordsFailures(origin) || !holds(key, version, failures, now)) {
            keys.insert(key);
        }
    }
    return keys;
}

FailureMap afterRun(const std::set<std::string>& ids, const AppUpdateStates& states,
                    const TextMap& versions, const TextMap& builds, Date startedAt,
                    const FailureMap& failures) {
    const std::set<std::string> failed = UnattendedRunTally::failedIDs(ids, states);
    std::set<std::string> landed;
    for (const std::string& id : ids) {
        const auto state = states.find(id);
        if (state != states.end() &&
            (state->second.kind == AppUpdateState::Kind::installed ||
             state->second.kind == AppUpdateState::Kind::installedUnchanged)) {
            landed.insert(id);
        }
    }
    return recordingOutcome(failed, landed, versions, builds, startedAt, failures);
}

FailureMap afterHomebrewRun(const std::set<std::string>& tried,
                            const std::map<std::string, HomebrewUpdateState>& states,
                            const TextMap& versions, const std::set<std::string>& queued,
                            Date startedAt, const FailureMap& failures) {
    std::set<std::string> failed;
    std::set<std::string> landed;
    for (const std::string& key : tried) {
        const auto state = states.find(key);
        if (!queued.contains(key) || state == states.end()) {
            continue;
        }
        switch (state->second.kind) {
            case HomebrewUpdateState::Kind::installed:
                landed.insert(key);
                break;
            case HomebrewUpdateState::Kind::failed:
            case HomebrewUpdateState::Kind::needsTerminal:
                failed.insert(key);
                break;
            default:
                break;
        }
    }
    return recordingOutcome(failed, landed, versions, {}, startedAt, failures);
}

bool forgetFailures(UpdatePreferences& preferences, const ScanResult& scan) {
    std::map<std::string, const ScanResult::StoredStatus*> rows;
    for (const auto& row : scan.statuses) {
        rows.emplace(row.app.id, &row);  // the first row of an id wins
    }
    const bool scanHasRows = !scan.statuses.empty();
    const auto rowFor = [&rows](const std::string& id) -> const ScanResult::StoredStatus* {
        const auto found = rows.find(id);
        return found == rows.end() ? nullptr : found->second;
    };

    std::map<std::string, std::string> announced;
    for (const auto& [id, version] : preferences.announcedFailures) {
        if (!failureSettled(rowFor(id), scanHasRows, version, std::nullopt)) {
            announced.emplace(id, version);
        }
    }
    FailureMap appFailures;
    for (const auto& [id, failure] : preferences.automaticRunFailures) {
        if (!failureSettled(rowFor(id), scanHasRows, failure.version, failure.build)) {
            appFailures.emplace(id, failure);
        }
    }
    FailureMap homebrewFailures = preferences.automaticHomebrewFailures;
    if (scan.homebrew) {
        std::map<std::string, HomebrewPackage> packages;
        for (const HomebrewPackage& package : scan.homebrew->packages) {
            packages.emplace(package.id(), package);
        }
        homebrewFailures.clear();
        for (const auto& [key, failure] : preferences.automaticHomebrewFailures) {
            const auto package = packages.find(key);
            if (package != packages.end() && package->second.needsUpdate()) {
                homebrewFailures.emplace(key, failure);
            }
        }
    }
    const bool changed = announced != preferences.announcedFailures ||
                         appFailures != preferences.automaticRunFailures ||
                         homebrewFailures != preferences.automaticHomebrewFailures;
    preferences.announcedFailures = std::move(announced);
    preferences.automaticRunFailures = std::move(appFailures);
    preferences.automaticHomebrewFailures = std::move(homebrewFailures);
    return changed;
}

}  // namespace AutomaticRunFailures

AutomaticHomebrewFailureStore AutomaticHomebrewFailureStore::preferences(
    std::filesystem::path location) {
    AutomaticHomebrewFailureStore store;
    store.read = [location] { return UpdatePreferences::load(location).automaticHomebrewFailures; };
    store.update = [location](const Transform& transform) {
        if (!UpdatePreferences::loadIfReadable(location)) {
            // A damaged file is left as it is: the change is worked out against the defaults and
            // goes nowhere.
            (void)transform(UpdatePreferences::defaults().automaticHomebrewFailures);
            return;
        }
        try {
            UpdatePreferences::update(location, [&transform](UpdatePreferences& preferences) {
                preferences.automaticHomebrewFailures =
                    transform(preferences.automaticHomebrewFailures);
            });
        } catch (...) {
            // Kept failures are a convenience; a failed write only means a retry comes sooner.
        }
    };
    return store;
}

AutomaticHomebrewFailureStore AutomaticHomebrewFailureStore::memory(FailureMap initial) {
    struct MemoryBox {
        std::mutex lock;
        FailureMap failures;
    };
    auto box = std::make_shared<MemoryBox>();
    box->failures = std::move(initial);
    AutomaticHomebrewFailureStore store;
    store.read = [box] {
        std::lock_guard guard(box->lock);
        return box->failures;
    };
    store.update = [box](const Transform& transform) {
        std::lock_guard guard(box->lock);
        box->failures = transform(box->failures);
    };
    return store;
}

}  // namespace quellmark
