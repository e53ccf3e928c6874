#pragma once
// The values and rules around the rescan of one application ("Rescan This App"): what a rescan
// ends with, whether one may start, what the row shows during and after it, the note of an
// unanswered rescan, and whether a new answer may replace the stored row.
// Thread contract: plain values and pure functions; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

/// Whether a rescan of one application may start now, and if not, why.
enum class Availability : std::uint8_t {
    available,
    /// The application is already being checked on its own.
    alreadyChecking,
    /// A check of every application is under way.
    checkingEveryApp,
    /// The application's update is under way.
    appBusy,
};

/// What an application's row shows for a rescan.
struct RowLine {
    /// The note of the row's last unanswered rescan.
    struct Unanswered {
        std::string note;
        friend bool operator==(const Unanswered&, const Unanswered&) = default;
    };
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    using Value = std::variant<Unanswered, Checking>;

    Value value;

    template <class Case>
    requires std::is_constructible_v<Value, Case&&> RowLine(Case&& line)
        : value(std::forward<Case>(line)) {}

    friend bool operator==(const RowLine&, const RowLine&) = default;
};

/// The first application whose `id` is the row ID.
std::optional<InstalledApp> row(std::string_view rowID, std::span<const InstalledApp> apps);
/// A rescan under way wins over a check of every application, which wins over an update.
Availability availability(bool appBusy, bool checkingEveryApp, bool alreadyChecking);
/// Nothing while the update runs; `checking` while rescanning; else the note, when there is one.
std::optional<RowLine> rowLine(bool rescanning, const std::optional<std::string>& note,
                               bool appRunning);
/// The list's failure subtitle of a row (given by the list models); none when it has none.
using FailureSubtitle =
    std::function<std::optional<std::string>(const ScanResult::StoredStatus& row)>;
/// The note of an unanswered rescan: the failure subtitle, else the row's failure reason, else a
/// sentence saying the row was left as it was.
std::string unansweredNote(const ScanResult::StoredStatus& row,
                           const FailureSubtitle& failureSubtitle);
/// A failed check never replaces a row a source answered for (up to date or an update); every
/// other answer replaces the stored row.
bool replaces(const std::optional<ScanResult::StoredStatus>& stored,
              const ScanResult::StoredStatus& fresh);

}  // namespace quellmark::SingleAppRescan
