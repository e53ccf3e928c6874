#pragma once
// The statuses of the All Apps list and the filter the person picks among them.
//
// `AppListStatus` names the ten statuses an application can have in the list (the headings of
// the status grouping and the choices of View > Show); a row's status follows its kind alone,
// and for a managed row who manages it. `AppListShow` is the chosen filter, stored in the user
// defaults as its raw value.
//
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

struct AppListStatus {
    enum Value : std::uint8_t {
        updatesAvailable,
        checkFailed,
        notYetCovered,
        selfUpdating,
        appStoreManaged,
        managedElsewhere,
        noLongerUpdated,
        internalApps,
        developmentBuilds,
        upToDate,
    };

    /// The statuses in the order of the status grouping and the Show menu.
    static constexpr std::array<Value, 10> allCases = {
        updatesAvailable, checkFailed,     notYetCovered,   selfUpdating,      appStoreManaged,
        managedElsewhere, noLongerUpdated, internalApps,    developmentBuilds, upToDate,
    };

    Value value = upToDate;

    constexpr AppListStatus(Value value = upToDate) noexcept : value(value) {}

    /// The case name.
    std::string_view rawValue() const noexcept;
    /// Exactly one of the ten case names; anything else gives none.
    static std::optional<AppListStatus> fromRawValue(std::string_view text);

    /// The heading of the status ("Updates Available", "Check Failed", …).
    std::string title() const;

    /// The row's status: by its kind, and for a managed row by its manager (the App Store, Setapp
    /// and a row without a recorded manager count as App Store managed).
    static AppListStatus of(const ScanResult::StoredStatus& row);

    friend bool operator==(AppListStatus, AppListStatus) = default;
};

/// The All Apps filter: every row, or only the rows of one status.
class AppListShow {
  public:
    /// The user-defaults key that keeps the choice; the list starts from `all` without one.
    static constexpr const char* storageKey = "allAppsShow";

    static constexpr AppListShow all() noexcept { return AppListShow(); }
    static constexpr AppListShow only(AppListStatus status) noexcept { return AppListShow(status); }

    /// The status shown alone; none for `all`.
    constexpr std::optional<AppListStatus> status() const noexcept { return status_; }

    /// "all", or the raw value of the status.
    std::string_view rawValue() const noexcept;
    /// "all" gives `all`, a status's raw value `only` that status; anything else gives none.
    static std::optional<AppListShow> fromRawValue(std::string_view text);

    /// Whether the filtered list keeps the row.
    bool shows(const ScanResult::StoredStatus& row) const;
    /// What an empty filtered list says, with the search (trimmed) when one is left; none for
    /// `all`, whose list has texts of its own.
    std::optional<std::string> emptyMessage(std::string_view search) const;

    /// Equal raw values.
    friend bool operator==(AppListShow, AppListShow) = default;

  private:
    constexpr AppListShow() noexcept = default;
    constexpr explicit AppListShow(AppListStatus status) noexcept : status_(status) {}

    std::optional<AppListStatus> status_;
};

}  // namespace quellmark

/// Filters hash by their raw value.
template <>
struct std::hash<quellmark::AppListShow> {
    std::size_t operator()(quellmark::AppListShow show) const noexcept {
        return std::hash<std::string_view>{}(show.rawValue());
    }
};
