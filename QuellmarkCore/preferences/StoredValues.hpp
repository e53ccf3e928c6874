#pragma once
// Small values the preferences record keeps per application: holds, satisfied releases, version
// pins, failures of unattended runs, declined Homebrew upgrades, and the cadence of notices.
// Only their fields and JSON forms live here; the behaviour behind them belongs to their users.
// Thread contract: plain values; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/preferences/StringEnum.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

/// The person's skip or snooze of one application's updates.
struct UpdateHold {
    std::optional<std::string> skippedVersion;
    std::optional<Date> snoozeUntil;

    /// A snooze date in the past still makes the hold non-empty.
    bool isEmpty() const noexcept { return !skippedVersion && !snoozeUntil; }

    friend bool operator==(const UpdateHold&, const UpdateHold&) = default;
};

/// A release that counts as installed, so that it and anything older is not offered.
struct SatisfiedRelease {
    std::string version;
    std::optional<std::string> build;

    friend bool operator==(const SatisfiedRelease&, const SatisfiedRelease&) = default;
};

/// A version at which the person keeps one application or Homebrew package.
struct VersionPin {
    enum class Scope { exact, line };
    /// The longest note, in characters, once cleaned.
    static constexpr std::size_t reasonLimit = 120;

    std::string version;  // untrimmed
    Scope scope = Scope::exact;
    std::optional<std::string> reason;
    std::optional<std::string> movedFrom;

    friend bool operator==(const VersionPin&, const VersionPin&) = default;
};

template <>
struct StringEnumNames<VersionPin::Scope> {
    static constexpr std::array<std::string_view, 2> names{"exact", "line"};
};

/// The version an unattended run failed to install for one application or Homebrew package.
struct AutomaticRunFailure {
    std::string version;
    std::optional<std::string> build;
    Date at;  // when the failing run started

    friend bool operator==(const AutomaticRunFailure&, const AutomaticRunFailure&) = default;
};

/// A Homebrew upgrade the person declined, kept per cask key.
struct HomebrewUpgradeDecline {
    std::string cask;
    std::string record;
    std::string offered;
    std::string bundleVersion;
    std::optional<std::string> bundleBuild;
    Date declinedAt;

    friend bool operator==(const HomebrewUpgradeDecline&,
                           const HomebrewUpgradeDecline&) = default;
};

/// When notices of found updates go out.
enum class NotificationCadence { everyCheck, weekly };
template <>
struct StringEnumNames<NotificationCadence> {
    static constexpr std::array<std::string_view, 2> names{"everyCheck", "weekly"};
};

// JSON: the field names as keys. Optional fields are written only when present and may be missing
// or null when read; required ones missing, or a value of the wrong type, throw JsonDecodeError.
// Dates are seconds since 2001-01-01.
void to_json(nlohmann::json& j, const UpdateHold& hold);
void from_json(const nlohmann::json& j, UpdateHold& hold);
void to_json(nlohmann::json& j, const SatisfiedRelease& release);
void from_json(const nlohmann::json& j, SatisfiedRelease& release);
void to_json(nlohmann::json& j, const VersionPin& pin);
void from_json(const nlohmann::json& j, VersionPin& pin);
void to_json(nlohmann::json& j, const AutomaticRunFailure& failure);
void from_json(const nlohmann::json& j, AutomaticRunFailure& failure);
void to_json(nlohmann::json& j, const HomebrewUpgradeDecline& decline);
void from_json(const nlohmann::json& j, HomebrewUpgradeDecline& decline);

}  // namespace quellmark
