#include "QuellmarkCore/scanning/coordinator/ChangedApps.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/scanning/BundleReading.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"

namespace quellmark {
namespace {

using Package = HomebrewInventory::Package;

// Casks by token, the first package of a token winning.
std::map<std::string, Package> casksOf(const HomebrewInventory& inventory) {
    std::map<std::string, Package> casks;
    for (const auto& package : inventory.packages) {
        if (package.kind == Package::Kind::cask) {
            casks.try_emplace(package.name, package);
        }
    }
    return casks;
}

}  // namespace

std::set<std::string> ChangedApps::Diff::affected() const {
    std::set<std::string> ids = removed;
    for (const auto& app : toResolve) {
        ids.insert(app.id);
    }
    return ids;
}

bool ChangedApps::Diff::isEmpty() const {
    return toResolve.empty() && removed.empty();
}

ChangedApps::Diff ChangedApps::diff(const ScanResult& cached,
                                    const std::vector<InstalledApp>& walked,
                                    const std::set<std::string>& named) {
    std::unordered_map<std::string, const InstalledApp*> old;
    for (const auto& row : cached.statuses) {
        old.try_emplace(row.app.id, &row.app);
    }
    Diff result;
    std::set<std::string> listed;
    for (const auto& app : walked) {
        if (!listed.insert(app.id).second) {
            continue;
        }
        const auto found = old.find(app.id);
        const InstalledApp* before = found == old.end() ? nullptr : found->second;
        if (before != nullptr && !named.contains(app.id) &&
            BundleReading(*before) == BundleReading(app)) {
            continue;
        }
        result.toResolve.push_back(app);
        if (app.homebrewToken || (before != nullptr && before->homebrewToken)) {
            result.touchesHomebrew = true;
        }
    }
    for (const auto& [id, app] : old) {
        if (!listed.contains(id)) {
            result.removed.insert(id);
            if (app->homebrewToken) {
                result.touchesHomebrew = true;
            }
        }
    }
    return result;
}

ScanResult ChangedApps::merge(const ScanResult& cached,
                              const std::vector<ScanResult::StoredStatus>& resolved,
                              const std::set<std::string>& removed,
                              const std::optional<HomebrewInventory>& homebrew) {
    ScanResult merged = cached;
    merged.statuses.clear();
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& row : cached.statuses) {
        if (removed.contains(row.app.id)) {
            continue;
        }
        index.try_emplace(row.app.id, merged.statuses.size());
        merged.statuses.push_back(row);
    }
    bool appended = false;
    for (const auto& row : resolved) {
        if (removed.contains(row.app.id)) {
            continue;
        }
        const auto found = index.find(row.app.id);
        if (found == index.end()) {
            index.emplace(row.app.id, merged.statuses.size());
            merged.statuses.push_back(row);
            appended = true;
            continue;
        }
        auto& stored = merged.statuses[found->second];
        if (BundleReading(stored.app) == BundleReading(row.app) &&
            !SingleAppRescan::replaces(stored, row)) {
            continue;
        }
        stored = row;
    }
    if (appended) {
        merged.statuses = AppNameOrder::sorted(std::move(merged.statuses));
    }
    if (homebrew) {
        merged = merged.replacingHomebrew(*homebrew);
    }
    return merged;
}

std::set<std::string> ChangedApps::casksMoved(const std::optional<HomebrewInventory>& earlier,
                                              const HomebrewInventory& fresh) {
    const auto before = earlier ? casksOf(*earlier) : std::map<std::string, Package>{};
    const auto after = casksOf(fresh);
    std::set<std::string> moved;
    for (const auto& [name, package] : after) {
        const auto old = before.find(name);
        if (old == before.end() || old->second.availableVersion != package.availableVersion ||
            old->second.isOutdated != package.isOutdated) {
            moved.insert(name);
        }
    }
    for (const auto& [name, package] : before) {
        if (!after.contains(name)) {
            moved.insert(name);
        }
    }
    return moved;
}

std::set<std::string> ChangedApps::rowsInstalledBy(const std::set<std::string>& tokens,
                                                   const std::optional<ScanResult>& scan) {
    std::set<std::string> names;
    for (const auto& token : tokens) {
        names.insert(std::string(HomebrewPackage::tokenName(token)));
    }
    std::set<std::string> ids;
    if (names.empty() || !scan) {
        return ids;
    }
    for (const auto& row : scan->statuses) {
        if (row.app.homebrewToken && names.contains(*row.app.homebrewToken)) {
            ids.insert(row.app.id);
        }
    }
    return ids;
}

bool ChangedApps::installedBy(const std::set<std::string>& tokens, const InstalledApp& app) {
    if (!app.homebrewToken) {
        return false;
    }
    return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
        return HomebrewPackage::tokenName(token) == *app.homebrewToken;
    });
}

bool ChangedApps::publishes(const ScanResult& scan, const std::optional<ScanResult>& earlier) {
    return !earlier || scan.revision >= earlier->revision;
}

}  // namespace quellmark
