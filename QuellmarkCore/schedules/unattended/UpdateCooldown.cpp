#include "QuellmarkCore/schedules/unattended/UpdateCooldown.hpp"

#include <algorithm>
#include <chrono>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/schedules/unattended/SecurityAutomaticInstall.hpp"
#include "QuellmarkCore/schedules/unattended/UnattendedRunExclusion.hpp"
#include "QuellmarkCore/support/Calendar.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark {

bool needsAdministrator(const AdministratorTest& test, const InstalledApp& app) {
    if (test) {
        return test(app);
    }
    return AttentionRules{}.requiresAdministrator(app);
}

std::string UpdateCooldown::title(Choice choice) {
    switch (choice) {
        case Choice::off:
            return tr("Off");
        case Choice::oneDay:
            return tr("1 day");
        case Choice::threeDays:
            return tr("3 days");
        case Choice::sevenDays:
            return tr("7 days");
    }
    return {};
}

UpdateCooldown::Choice UpdateCooldown::fromStoredDays(std::int64_t days) {
    const auto choice = fromRawValue(days);
    return choice ? *choice : Choice::off;
}

std::optional<UpdateCooldown::Choice> UpdateCooldown::fromRawValue(std::int64_t days) {
    for (Choice choice : allCases) {
        if (UpdateCooldown::days(choice) == days) {
            return choice;
        }
    }
    return std::nullopt;
}

UpdateCooldown::Choice UpdateCooldown::of(const UpdatePreferences& preferences) {
    return fromStoredDays(preferences.automaticInstallCooldownDays);
}

std::string UpdateCooldown::day(Date date) {
    // One calendar for the whole program: the zone is read once, as a shared formatter would be.
    static const Calendar dayCalendar = Calendar::current();
    return dayCalendar.format(date, "yMMMMd");
}

std::optional<Date> UpdateCooldown::clockStart(const AvailableUpdate& update,
                                               const FirstSeenOffers& firstSeen, Date now) {
    const RemoteRelease& release = update.release;
    const std::optional<Date> published =
        release.publishedAt ? release.publishedAt : release.storeReleasedAt;
    if (published && *published <= now) {
        return published;
    }
    // A version already on offer when sightings began to be dated has no known age: it starts
    // its wait now, like an unseen one, rather than skipping the wait the person chose.
    const FirstSeenOffers::Sight sight = firstSeen.sight(update);
    Date start = now;
    if (sight.kind == FirstSeenOffers::Sight::Kind::dated) {
        start = std::min(sight.at, now);
    }
    if (release.sourceLatestReleaseDate && *release.sourceLatestReleaseDate <= now) {
        start = std::min(start, *release.sourceLatestReleaseDate);
    }
    return start;
}

std::optional<Date> UpdateCooldown::heldUntil(const AvailableUpdate& update,
                                              const UpdatePreferences& preferences,
                                              const Clock& clock, Date now) {
    const Choice choice = of(preferences);
    if (choice == Choice::off) {
        return std::nullopt;
    }
    if (preferences.securityUpdatesSkipCooldown) {
        const SecurityReport* report = clock.security.reportFor(update.app.id);
        if (report != nullptr && report->isSecurityUpdate(update)) {
            return std::nullopt;
        }
    }
    const auto start = clockStart(update, clock.firstSeen, now);
    if (!start) {
        return std::nullopt;
    }
    const Date until = *start + std::chrono::seconds(days(choice) * 86'400);
    if (until > now) {
        return until;
    }
    return std::nullopt;
}

std::optional<std::string> UpdateCooldown::rowLine(const AvailableUpdate& update,
                                                   const UpdatePreferences& preferences,
                                                   const std::optional<std::string>& selfBundleID,
                                                   const std::vector<HomebrewPackage>& packages,
                                                   const Clock& clock, Date now,
                                                   const AdministratorTest& needsAdministrator) {
    if (!preferences.autoInstallEnabled) {
        return std::nullopt;
    }
    if (!heldUntil(update, preferences, clock, now)) {
        return std::nullopt;
    }
    if (!SecurityAutomaticInstall::allows(update, preferences.automaticInstallScope,
                                          clock.security)) {
        return std::nullopt;
    }
    const auto excluded = UnattendedRunPolicy::exclusion(
        update, preferences, selfBundleID, packages, nullptr, &clock, now, needsAdministrator);
    if (excluded && excluded->kind == UnattendedRunPolicy::Exclusion::Kind::waitingOut) {
        return rowLine(excluded->until);
    }
    return std::nullopt;
}

std::string UpdateCooldown::rowLine(Date until) {
    return wording::filled("Installs automatically after %@", {day(until)});
}

}  // namespace quellmark
