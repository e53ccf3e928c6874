#pragma once
// How long a new version waits before an unattended run may install it: the four choices, the
// reading of the stored days, the day the wait counts from (the source's publication date, else
// the first sighting of the version, never a date in the future), the day the wait ends, the
// exemption of security updates, and the line an application's row shows while it waits.
// Thread contract: pure functions; the shared day formatter is made once and then only read;
// any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/security/reports/SecurityReport.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/viewmodels/FirstSeenOffers.hpp"

namespace quellmark {

struct UpdatePreferences;

/// Whether replacing an application needs administrator rights. An empty test stands for the
/// digest's own (`AttentionRules::requiresAdministrator`: the bundle or its folder is not
/// writable by the user).
using AdministratorTest = std::function<bool(const InstalledApp&)>;
/// The test itself, with an empty one replaced by the digest's.
bool needsAdministrator(const AdministratorTest& test, const InstalledApp& app);

struct UpdateCooldown {
    enum class Choice : std::int64_t { off = 0, oneDay = 1, threeDays = 3, sevenDays = 7 };
    static constexpr std::array<Choice, 4> allCases = {Choice::off, Choice::oneDay,
                                                       Choice::threeDays, Choice::sevenDays};

    /// When each offered version was first seen, and the latest security reports.
    struct Clock {
        FirstSeenOffers firstSeen;
        SecurityResults security;
        friend bool operator==(const Clock&, const Clock&) = default;
    };

    /// The days, also the choice's `id`.
    static constexpr std::int64_t days(Choice choice) { return static_cast<std::int64_t>(choice); }
    /// The wait in seconds (0, 86,400, 259,200, 604,800).
    static constexpr double span(Choice choice) { return days(choice) * 86'400.0; }
    /// "Off", "1 day", "3 days", "7 days".
    static std::string title(Choice choice);
    /// 1, 3 and 7 their cases; every other stored value `off`.
    static Choice fromStoredDays(std::int64_t days);
    /// 0, 1, 3 and 7 their cases; none for any other value.
    static std::optional<Choice> fromRawValue(std::int64_t days);
    /// The preferences' `automaticInstallCooldownDays` as read.
    static Choice of(const UpdatePreferences& preferences);

    /// The long date of the current locale, no time.
    static std::string day(Date date);

    /// When the wait of the offered version starts: a publication date not in the future; else
    /// the earlier of its dated sighting (now when unseen or on offer before sightings were
    /// dated) and a latest-release date of the source not in the future.
    static std::optional<Date> clockStart(const AvailableUpdate& update,
                                          const FirstSeenOffers& firstSeen, Date now);
    /// Until when the update is held; none when there is no cooldown, a security update skips it,
    /// the wait has no start, or the end is not after `now`.
    static std::optional<Date> heldUntil(const AvailableUpdate& update,
                                         const UpdatePreferences& preferences, const Clock& clock,
                                         Date now);
    /// "Installs automatically after <day>" while unattended installs are on, the security rules
    /// allow the update, and the cooldown is the one thing keeping the scheduled run from it.
    static std::optional<std::string> rowLine(const AvailableUpdate& update,
                                              const UpdatePreferences& preferences,
                                              const std::optional<std::string>& selfBundleID,
                                              const std::vector<HomebrewPackage>& packages,
                                              const Clock& clock, Date now,
                                              const AdministratorTest& needsAdministrator = {});
    static std::string rowLine(Date until);
};

}  // namespace quellmark
