#pragma once
// The rules of a pass after folder changes, which resolves only what changed: which freshly
// listed applications differ from the cached scan, which cached rows are gone and whether
// Homebrew is involved (`diff`); how the resolved rows go back into the cached scan (`merge`);
// which casks moved between two Homebrew inventories (`casksMoved`); which rows given casks
// installed (`rowsInstalledBy`); and whether a scan may replace an earlier one (`publishes`).
//
// A row's identity is its application's `id`. "Changed" means a different bundle reading
// (`BundleReading`): versions, receipts, flags, Homebrew facts, identity or standardized path.
//
// Thread contract: pure functions without state; any thread.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

class ChangedApps {
  public:
    ChangedApps() = delete;

    struct Diff {
        /// The listed applications to resolve again, in listing order, each id once.
        std::vector<InstalledApp> toResolve;
        /// The ids of cached rows whose application is no longer listed.
        std::set<std::string> removed;
        /// An application added, changed or removed carries a Homebrew cask token.
        bool touchesHomebrew = false;

        /// The ids of `toResolve` and `removed` together.
        std::set<std::string> affected() const;
        /// Nothing to resolve and nothing removed (`touchesHomebrew` is not consulted).
        bool isEmpty() const;

        friend bool operator==(const Diff&, const Diff&) = default;
    };

    /// `named` are row ids to resolve again whatever their bundles say.
    static Diff diff(const ScanResult& cached, const std::vector<InstalledApp>& walked,
                     const std::set<std::string>& named);

    /// The cached scan without the removed rows and with the resolved rows in place (a new id
    /// appended, and then every row sorted by name). A failed check of an unchanged bundle does
    /// not replace a good answer. The scan time and revision stay; a fresh inventory replaces
    /// the stored one and clears its problem.
    static ScanResult merge(const ScanResult& cached,
                            const std::vector<ScanResult::StoredStatus>& resolved,
                            const std::set<std::string>& removed,
                            const std::optional<HomebrewInventory>& homebrew);

    /// Cask tokens added, removed, or with another available version or outdated flag. With no
    /// earlier inventory (or one without casks) every cask of the fresh one. An inventory whose
    /// packages cannot be read counts as one without packages.
    static std::set<std::string> casksMoved(const std::optional<HomebrewInventory>& earlier,
                                            const HomebrewInventory& fresh);

    /// The ids of the scan's rows whose cask token is one of `tokens`; a tap-qualified token
    /// ("owner/tap/name") matches by its last part.
    /// Whether one of the casks `tokens` installed the application (matched as for
    /// `rowsInstalledBy`).
    static bool installedBy(const std::set<std::string>& tokens, const InstalledApp& app);

    static std::set<std::string> rowsInstalledBy(const std::set<std::string>& tokens,
                                                 const std::optional<ScanResult>& scan);

    /// The scan may replace `earlier`: there is none, or its revision is not older.
    static bool publishes(const ScanResult& scan, const std::optional<ScanResult>& earlier);
};

}  // namespace quellmark
