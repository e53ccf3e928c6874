#include "QuellmarkCore/homebrew/HomebrewUpdateState.hpp"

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

}  // namespace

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
