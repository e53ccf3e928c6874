#pragma once
// What the interface says and offers around the privileged installer: when to offer resetting
// it after a failed install, the row's wording when the reset failed, the folders the system
// keeps it out of, and how items waiting for the administrator prompt are gathered into lanes.
//
// Thread contract: plain values and pure functions; any thread.

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuellmarkCore/install/AppFolderKind.hpp"
#include "QuellmarkCore/privileged/PrivilegedRoute.hpp"

namespace quellmark {

/// A shown sentence and the next step that goes with it.
struct SummaryAndNextAction {
    std::string summary;
    std::string nextAction;

    friend bool operator==(const SummaryAndNextAction&, const SummaryAndNextAction&) = default;
};

class InstallerReset {
  public:
    InstallerReset() = delete;

    enum class Ending { tryAgain, failed };

    /// The application's failed state, as far as the offer reads it.
    struct FailedState {
        bool canOpenInstaller = false;
    };
    /// The application's last run diagnostic, as far as the offer reads it.
    struct DiagnosticFacts {
        bool failed = false;
        bool atInstallStage = false;
        std::optional<PrivilegedRoute> privilegedRoute;
    };

    /// Offered only for an install that failed inside the installer, while the installer is the
    /// route and nothing runs. `failedState` is nothing when the state is not `failed`.
    static bool isOffered(const std::optional<FailedState>& failedState,
                          const std::optional<DiagnosticFacts>& diagnostic,
                          bool installerIsTheRoute, bool anythingRunning) noexcept;
    static std::optional<SummaryAndNextAction> rowFailure(Ending ending);
};

enum class InstallerPrivacyBarrier {
    desktopDocumentsOrDownloads,
    cloudSyncedFolder,
    externalDrive,
    networkVolume,
};

namespace installer_privacy_barrier {

inline constexpr std::array<InstallerPrivacyBarrier, 4> allCases = {
    InstallerPrivacyBarrier::desktopDocumentsOrDownloads, InstallerPrivacyBarrier::cloudSyncedFolder,
    InstallerPrivacyBarrier::externalDrive, InstallerPrivacyBarrier::networkVolume};

std::string_view rawValue(InstallerPrivacyBarrier barrier) noexcept;
std::optional<InstallerPrivacyBarrier> fromRawValue(std::string_view raw) noexcept;
/// The barrier of the folder an application lives in, if any.
std::optional<InstallerPrivacyBarrier> at(const AppFolderReading& folder) noexcept;
SummaryAndNextAction sentence(InstallerPrivacyBarrier barrier);

}  // namespace installer_privacy_barrier

/// Items waiting for the administrator prompt: a direct batch (absent when none waits) and
/// Homebrew items. An item stands in one lane only.
namespace installer_prompt_batch {

template <class Direct, class Homebrew>
struct Lanes {
    std::optional<std::vector<Direct>> direct;
    std::vector<Homebrew> homebrew;
};

/// `existing` (or nothing) with each incoming item replacing the first one of the same id in
/// place, or appended.
template <class Item, class Id>
std::vector<Item> joining(const std::optional<std::vector<Item>>& existing,
                          const std::vector<Item>& incoming, Id id) {
    std::vector<Item> result = existing.value_or(std::vector<Item>{});
    for (const auto& item : incoming) {
        const auto key = id(item);
        const auto it = std::find_if(result.begin(), result.end(),
                                     [&](const Item& held) { return id(held) == key; });
        if (it != result.end()) {
            *it = item;
        } else {
            result.push_back(item);
        }
    }
    return result;
}

/// `existing` without the outgoing items' ids; nothing when `existing` is nothing.
template <class Item, class Id>
std::optional<std::vector<Item>> leaving(const std::optional<std::vector<Item>>& existing,
                                         const std::vector<Item>& outgoing, Id id) {
    if (!existing) {
        return std::nullopt;
    }
    std::set<std::string> gone;
    for (const auto& item : outgoing) {
        gone.insert(id(item));
    }
    std::vector<Item> kept;
    for (const auto& item : *existing) {
        if (!gone.contains(id(item))) {
            kept.push_back(item);
        }
    }
    return kept;
}

/// The lanes after an action on `direct` and `homebrew` items (and App Store ids in `store`):
/// each is first taken out of the other lane, then joins its own lane when `waits`, or leaves it.
template <class Direct, class Homebrew, class DirectId, class HomebrewId>
Lanes<Direct, Homebrew> pressing(const Lanes<Direct, Homebrew>& lanes,
                                 const std::vector<Direct>& direct,
                                 const std::vector<Homebrew>& homebrew,
                                 const std::vector<std::string>& store, bool waits,
                                 DirectId directID, HomebrewId homebrewID) {
    std::set<std::string> claimedByHomebrew(store.begin(), store.end());
    std::set<std::string> claimedByDirect(store.begin(), store.end());
    for (const auto& item : homebrew) {
        claimedByHomebrew.insert(homebrewID(item));
    }
    for (const auto& item : direct) {
        claimedByDirect.insert(directID(item));
    }
    std::optional<std::vector<Direct>> cleanDirect;
    if (lanes.direct) {
        cleanDirect.emplace();
        for (const auto& item : *lanes.direct) {
            if (!claimedByHomebrew.contains(directID(item))) {
                cleanDirect->push_back(item);
            }
        }
    }
    std::vector<Homebrew> cleanHomebrew;
    for (const auto& item : lanes.homebrew) {
        if (!claimedByDirect.contains(homebrewID(item))) {
            cleanHomebrew.push_back(item);
        }
    }
    Lanes<Direct, Homebrew> result;
    if (waits) {
        result.direct = direct.empty() ? cleanDirect : joining(cleanDirect, direct, directID);
        result.homebrew = joining(std::optional(cleanHomebrew), homebrew, homebrewID);
    } else {
        result.direct = leaving(cleanDirect, direct, directID);
        result.homebrew = leaving(std::optional(cleanHomebrew), homebrew, homebrewID)
                              .value_or(std::vector<Homebrew>{});
    }
    return result;
}

}  // namespace installer_prompt_batch

}  // namespace quellmark
