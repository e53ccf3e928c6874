#pragma once
// Where one Homebrew package's upgrade stands, as the update runner keeps it by package id, and
// which of those states still apply after Homebrew's package list was read again: a new scan
// keeps a finished state only while its package stands as it did when the state was reached.
//
// Thread contract: plain values and pure functions; any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/downloads/TransferProgress.hpp"
#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"

namespace quellmark {

struct HomebrewUpdateState {
    enum class Kind {
        downloading,    // progress
        installed,      // version
        needsTerminal,  // command, reason
        failed,         // summary
        notStarted,     // reason
        queued,
        updating,
        cancelled,
    };

    Kind kind = Kind::queued;
    TransferProgress progress{};
    std::string version{};
    std::string command{};
    std::string reason{};
    std::string summary{};

    static HomebrewUpdateState downloading(TransferProgress progress);
    static HomebrewUpdateState installed(std::string version);
    static HomebrewUpdateState needsTerminal(std::string command, std::string reason);
    static HomebrewUpdateState failed(std::string summary);
    static HomebrewUpdateState notStarted(std::string reason);
    static HomebrewUpdateState queued() { return {}; }
    static HomebrewUpdateState updating() { return {.kind = Kind::updating}; }
    static HomebrewUpdateState cancelled() { return {.kind = Kind::cancelled}; }

    /// Queued, downloading or updating: nothing that tidies finished states may drop it.
    bool isActive() const noexcept;
    /// Downloading or updating.
    bool isRunning() const noexcept;

    /// The same case with the same payload; fields the case does not carry are not compared.
    friend bool operator==(const HomebrewUpdateState& a, const HomebrewUpdateState& b);
};

/// Package id ("cask:" or "formula:" and the full name) to its runner state.
using HomebrewUpdateStates = std::map<std::string, HomebrewUpdateState>;

class HomebrewStatePresentation {
  public:
    HomebrewStatePresentation() = delete;

    /// The states that survive a new read of the package list: an active state always; a
    /// finished one while its package is in both lists with the same available and installed
    /// versions, and an installed one only while the package offered nothing else than the
    /// version installed.
    static HomebrewUpdateStates homebrewStates(const HomebrewUpdateStates& states,
                                               const std::vector<HomebrewPackage>& previous,
                                               const std::vector<HomebrewPackage>& fresh);

    /// The installed cask that stands for the application in a Homebrew run: none without a
    /// token; the cask the update's verdict names (installed or none); none when the verdict
    /// refuses because Homebrew publishes no cask for the copy's channel; else the token's cask.
    static std::optional<HomebrewPackage> homebrewRunPackage(
        const InstalledApp& app, const AvailableUpdate* update,
        const std::vector<HomebrewPackage>& packages);

    /// The runner's package states as the states of the applications those packages install,
    /// by the application's id; applications without a token, a package or a state are left out.
    static AppUpdateStates homebrewAppStates(
        const HomebrewUpdateStates& states, const std::vector<HomebrewPackage>& packages,
        const std::vector<InstalledApp>& apps,
        const std::map<std::string, AvailableUpdate, std::less<>>& updates);

    /// One runner state as an application row's state.
    static AppUpdateState rowState(const HomebrewUpdateState& state);
};

}  // namespace quellmark
