#include "QuellmarkCore/homebrew/HomebrewUpdateState.hpp"

#include "QuellmarkCore/models/HomebrewHandoff.hpp"

#include <algorithm>
#include <utility>

namespace quellmark {

HomebrewUpdateState HomebrewUpdateState::downloading(TransferProgress progress) {
    return {.kind = Kind::downloading, .progress = progress};
}

HomebrewUpdateState HomebrewUpdateState::installed(std::string version) {
    return {.kind = Kind::installed, .version = std::move(version)};
}

HomebrewUpdateState HomebrewUpdateState::needsTerminal(std::string command, std::string reason) {
    return {.kind = Kind::needsTerminal, .command = std::move(command), .reason = std::move(reason)};
}

HomebrewUpdateState HomebrewUpdateState::failed(std::string summary) {
    return {.kind = Kind::failed, .summary = std::move(summary)};
}

HomebrewUpdateState HomebrewUpdateState::notStarted(std::string reason) {
    return {.kind = Kind::notStarted, .reason = std::move(reason)};
}

bool HomebrewUpdateState::isActive() const noexcept {
    return kind == Kind::queued || isRunning();
}

bool HomebrewUpdateState::isRunning() const noexcept {
    return kind == Kind::downloading || kind == Kind::updating;
}

bool operator==(const HomebrewUpdateState& a, const HomebrewUpdateState& b) {
    if (a.kind != b.kind) {
        return false;
    }
    using Kind = HomebrewUpdateState::Kind;
    switch (a.kind) {
    case Kind::downloading:
        return a.progress == b.progress;
    case Kind::installed:
        return a.version == b.version;
    case Kind::needsTerminal:
        return a.command == b.command && a.reason == b.reason;
    case Kind::failed:
        return a.summary == b.summary;
    case Kind::notStarted:
        return a.reason == b.reason;
    case Kind::queued:
    case Kind::updating:
    case Kind::cancelled:
        return true;
    }
    return true;
}

namespace {

const HomebrewPackage* firstWithID(const std::vector<HomebrewPackage>& packages,
                                   const std::string& id) {
    const auto found = std::find_if(packages.begin(), packages.end(),
                                    [&](const HomebrewPackage& package) { return package.id() == id; });
    return found == packages.end() ? nullptr : &*found;
}

// The shared choice of a run package; `cask` looks a name up among the installed casks.
template <class Lookup>
std::optional<HomebrewPackage> runPackage(const InstalledApp& app, const AvailableUpdate* update,
                                          const Lookup& cask) {
    if (!app.homebrewToken) {
        return std::nullopt;
    }
    if (update && update->homebrewCask) {
        if (const auto* named =
                std::get_if<HomebrewCaskVerdict::Cask>(&update->homebrewCask->value())) {
            return cask(named->token);
        }
        // A copy on a channel Homebrew publishes no cask for is not Homebrew's to run.
        if (LibraryUpdatePresentation::channelWithoutCask(update->homebrewCask)) {
            return std::nullopt;
        }
    }
    return cask(*app.homebrewToken);
}

// The version text before its first comma, leading commas skipped ("1.2,3" gives "1.2").
std::string versionBeforeComma(const std::string& version) {
    const auto start = version.find_first_not_of(',');
    if (start == std::string::npos) {
        return version;
    }
    const auto comma = version.find(',', start);
    return version.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

}  // namespace

std::optional<HomebrewPackage> HomebrewStatePresentation::homebrewRunPackage(
    const InstalledApp& app, const AvailableUpdate* update,
    const std::vector<HomebrewPackage>& packages) {
    return runPackage(app, update, [&](std::string_view name) {
        return LibraryUpdatePresentation::installedCask(name, packages);
    });
}

AppUpdateState HomebrewStatePresentation::rowState(const HomebrewUpdateState& state) {
    using Kind = HomebrewUpdateState::Kind;
    switch (state.kind) {
    case Kind::queued:
        return AppUpdateState::queued(0);
    case Kind::downloading:
        return AppUpdateState::downloading(state.progress);
    case Kind::updating:
        return AppUpdateState::plain(AppUpdateState::Kind::installing);
    case Kind::installed:
        return AppUpdateState::installed(versionBeforeComma(state.version), false);
    case Kind::needsTerminal:
        return AppUpdateState::failed(state.reason + "\n" + state.command, false);
    case Kind::failed:
        return AppUpdateState::failed(state.summary, false);
    case Kind::notStarted:
        return AppUpdateState::skipped(state.reason);
    case Kind::cancelled:
        return AppUpdateState::plain(AppUpdateState::Kind::cancelled);
    }
    return AppUpdateState::plain(AppUpdateState::Kind::cancelled);
}

AppUpdateStates HomebrewStatePresentation::homebrewAppStates(
    const HomebrewUpdateStates& states, const std::vector<HomebrewPackage>& packages,
    const std::vector<InstalledApp>& apps,
    const std::map<std::string, AvailableUpdate, std::less<>>& updates) {
    AppUpdateStates rows;
    if (states.empty()) {
        return rows;
    }
    const LibraryUpdatePresentation::InstalledCasks casks(packages);
    for (const auto& app : apps) {
        if (!app.homebrewToken) {
            continue;
        }
        const auto update = updates.find(app.id);
        const auto package =
            runPackage(app, update == updates.end() ? nullptr : &update->second,
                       [&](std::string_view name) { return casks.cask(name); });
        if (!package) {
            continue;
        }
        if (const auto state = states.find(package->id()); state != states.end()) {
            rows.insert_or_assign(app.id, rowState(state->second));
        }
    }
    return rows;
}

HomebrewUpdateStates HomebrewStatePresentation::homebrewStates(
    const HomebrewUpdateStates& states, const std::vector<HomebrewPackage>& previous,
    const std::vector<HomebrewPackage>& fresh) {
    HomebrewUpdateStates kept;
    for (const auto& [id, state] : states) {
        if (state.isActive()) {
            kept.emplace(id, state);
            continue;
        }
        const HomebrewPackage* before = firstWithID(previous, id);
        if (!before) {
            continue;
        }
        // The package still offers another version than the one recorded as installed.
        if (state.kind == HomebrewUpdateState::Kind::installed && before->canUpdate() &&
            before->availableVersion != state.version) {
            continue;
        }
        const HomebrewPackage* after = firstWithID(fresh, id);
        if (after && after->availableVersion == before->availableVersion &&
            after->installedVersions == before->installedVersions) {
            kept.emplace(id, state);
        }
    }
    return kept;
}

}  // namespace quellmark
