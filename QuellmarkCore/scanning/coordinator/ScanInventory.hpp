#pragma once
// What the scan coordinator asks of Homebrew's inventory: read the installed packages, and make
// an inventory known to the update sources. A coordinator without one does not read Homebrew.
//
// Thread contract: called from any worker thread. `read` never fails (a failure is told through
// the state's problem); both pass `stop` on and may throw `CancelledError`.

#include <stop_token>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/homebrew/HomebrewInventoryState.hpp"

namespace quellmark {

class ScanInventory {
  public:
    virtual ~ScanInventory() = default;

    virtual HomebrewInventoryState read(std::stop_token stop) = 0;
    /// Returns once the sources know the inventory.
    virtual void adopt(const HomebrewInventory& inventory, std::stop_token stop) = 0;
};

}  // namespace quellmark
