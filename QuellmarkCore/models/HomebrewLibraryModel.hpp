#pragma once
// The installed Homebrew packages as the Homebrew page, the digest and the badge counts see them:
// which wait for an update, and which of those no application row already offers.
// Built field by field by its caller from the inventory, the finished updates, the ignored
// applications' packages and the withheld packages. Every set and map is keyed by
// `HomebrewPackage::id()`.
// Thread contract: a plain value; pure members; any thread.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"

namespace quellmark {

struct HomebrewLibraryModel {
    using Ids = std::set<std::string>;

    std::vector<HomebrewPackage> packages;  // inventory order
    Ids settled;                            // updated since the program started
    Ids ignored;                            // their applications are ignored
    std::map<std::string, std::string> withheld;  // id to the sentence why

    /// The package needs an update and is neither ignored nor withheld. Pinned and disabled
    /// packages still wait.
    bool waits(const HomebrewPackage& package) const;
    /// The packages that wait, in `packages` order.
    std::vector<HomebrewPackage> waiting() const;
    /// The ids of the packages to which application rows hand their updates.
    Ids handedPackageIDs(const std::vector<AvailableUpdate>& rows) const;
    /// The waiting packages that no application row offers, in `packages` order.
    std::vector<HomebrewPackage> outdatedWithoutAppRow(const std::vector<AvailableUpdate>& rows) const;
};

}  // namespace quellmark
