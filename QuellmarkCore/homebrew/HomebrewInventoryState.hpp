#pragma once
// What one read of Homebrew's installed packages gave: the inventory, or why it could not be
// read. Only the two fields the scan keeps exist so far; the inventory reader adds the rest.
// Thread contract: a plain value; any thread.

#include <optional>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"

namespace quellmark {

struct HomebrewInventoryState {
    /// The packages read; absent when Homebrew was not read.
    std::optional<HomebrewInventory> snapshot;
    /// Why the read failed; absent when it did not.
    std::optional<UpdateRunDiagnostic> problem;

    friend bool operator==(const HomebrewInventoryState&, const HomebrewInventoryState&) = default;
};

}  // namespace quellmark
