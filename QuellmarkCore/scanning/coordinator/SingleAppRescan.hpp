#pragma once
// What the rescan of one application ("Rescan This App") can end with: the outcome value that
// `ScanResult::applying` takes, and whether a fresh row may stand in for a stored one. The rest
// of the rescan's rules come with the one-application road.
// Thread contract: a plain value; any thread.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark::SingleAppRescan {

struct Outcome {
    /// The new row stands in place of the stored row of its ID; the inventory read during the
    /// rescan, when there is one, replaces the result's.
    struct Replaced {
        ScanResult::StoredStatus row;
        std::optional<HomebrewInventory> homebrew;
        friend bool operator==(const Replaced&, const Replaced&) = default;
    };
    /// The application left the scan folders: every row of the ID goes.
    struct Removed {
        std::string rowID;
        friend bool operator==(const Removed&, const Removed&) = default;
    };
    /// The answer may not replace the stored row, which stays; the new row is kept for its
    /// failure details.
    struct Unanswered {
        ScanResult::StoredStatus row;
        friend bool operator==(const Unanswered&, const Unanswered&) = default;
    };
    /// Another request or a full pass took the row over; nothing to apply.
    struct Superseded {
        friend bool operator==(const Superseded&, const Superseded&) = default;
    };
    using Value = std::variant<Replaced, Removed, Unanswered, Superseded>;

    Value value;

    template <class Case>
    requires std::is_constructible_v<Value, Case&&> Outcome(Case&& outcome)
        : value(std::forward<Case>(outcome)) {}

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

/// Whether `fresh` may take the place of `stored`: not when the fresh check failed while the
/// stored row was up to date or had an update (a passing failure must not hide a good answer).
bool replaces(const std::optional<ScanResult::StoredStatus>& stored,
              const ScanResult::StoredStatus& fresh);

}  // namespace quellmark::SingleAppRescan
