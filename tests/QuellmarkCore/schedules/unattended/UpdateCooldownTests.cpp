#include "QuellmarkCore/schedules/unattended/UpdateCooldown.hpp"

#include "tests/QuellmarkCore/schedules/unattended/UnattendedFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using namespace std::chrono_literals;
using Choice = UpdateCooldown::Choice;

constexpr auto kCooldownDay = 24h;

UpdatePreferences cooldownPreferences(std::int64_t days) {
    UpdatePreferences preferences = unattendedPreferences();
    preferences.automaticInstallCooldownDays = days;
    return preferences;
}

TEST(UpdateCooldown, StoredDaysReadAsTheirChoiceAndEverythingElseAsOff) {
    const struct {
        std::int64_t days;
        Choice stored;
        std::optional<Choice> raw;
    } cases[] = {
        {0, Choice::off, Choice::off},
        {1, Choice::oneDay, Choice::oneDay},
        {3, Choice::threeDays, Choice::threeDays},
        {7, Choice::sevenDays, Choice::sevenDays},
        {2, Choice::off, std::nullopt},
        {30, Choice::off, std::nullopt},
        {-1, Choice::off, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateCooldown::fromStoredDays(c.days), c.stored) << c.days;
        EXPECT_EQ(UpdateCooldown::fromRawValue(c.days), c.raw) << c.days;
    }
    EXPECT_EQ(UpdateCooldown::of(cooldownPreferences(7)), Choice::sevenDays);
    EXPECT_EQ(UpdateCooldown::span(Choice::threeDays), 259'200);
    std::vector<std::string> titles;
    for (const Choice choice : UpdateCooldown::allCases) {
        titles.push_back(UpdateCooldown::title(choice));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Off", "1 day", "3 days", "7 days"}));
}

TEST(UpdateCooldown, TheClockStartsAtAPublicationDateElseTheSightingNeverInTheFuture) {
    const Date now = unattendedNow();
    const AvailableUpdate offer = unattendedOffer("editor");
    const auto seen = [&](Date at) { return cooldownClockSeen({{offer, at}}).firstSeen; };
    const auto with = [&](auto change) {
        AvailableUpdate changed = offer;
        change(changed.release);
        return changed;
    };
    // Published ten days ago: that date, whatever the sighting.
    EXPECT_EQ(UpdateCooldown::clockStart(
                  with([&](RemoteRelease& r) { r.publishedAt = now - 10 * kCooldownDay; }),
                  seen(now), now),
              now - 10 * kCooldownDay);
    // The App Store's release date stands in for a missing publication date.
    EXPECT_EQ(UpdateCooldown::clockStart(
                  with([&](RemoteRelease& r) { r.storeReleasedAt = now - kCooldownDay; }),
                  seen(now), now),
              now - kCooldownDay);
    // A publication date in the future is ignored: the sighting counts.
    EXPECT_EQ(UpdateCooldown::clockStart(
                  with([&](RemoteRelease& r) { r.publishedAt = now + kCooldownDay; }),
                  seen(now - 2 * kCooldownDay), now),
              now - 2 * kCooldownDay);
    // The source's latest-release date only moves the start earlier.
    EXPECT_EQ(UpdateCooldown::clockStart(with([&](RemoteRelease& r) {
                                             r.sourceLatestReleaseDate = now - 5 * kCooldownDay;
                                         }),
                                         seen(now - kCooldownDay), now),
              now - 5 * kCooldownDay);
    EXPECT_EQ(UpdateCooldown::clockStart(
                  with([&](RemoteRelease& r) { r.sourceLatestReleaseDate = now + kCooldownDay; }),
                  seen(now - kCooldownDay), now),
              now - kCooldownDay);
    // A sighting in the future reads as now; an unseen version starts now.
    EXPECT_EQ(UpdateCooldown::clockStart(offer, seen(now + kCooldownDay), now), now);
    EXPECT_EQ(UpdateCooldown::clockStart(offer, FirstSeenOffers::unseeded(), now), now);
    // A version on offer before sightings were dated has no known age: it starts now too, and so
    // still waits out the cooldown the person chose.
    FirstSeenOffers before;
    before.seeded = true;
    before.sightings["editor"] = FirstSeenOffers::Sighting{"1.1", std::nullopt};
    ASSERT_EQ(before.sight(offer), FirstSeenOffers::Sight::beforeRecord());
    EXPECT_EQ(UpdateCooldown::clockStart(offer, before, now), now);
    UpdateCooldown::Clock beforeClock;
    beforeClock.firstSeen = before;
    EXPECT_EQ(UpdateCooldown::heldUntil(offer, cooldownPreferences(1), beforeClock, now),
              now + kCooldownDay);
}

TEST(UpdateCooldown, HeldUntilTheChosenDaysHaveRunUnlessASecurityUpdateSkipsThem) {
    const Date now = unattendedNow();
    const AvailableUpdate offer = unattendedOffer("editor");
    const auto heldUntil = [&](std::int64_t days, Date seenAt,
                               const UpdatePreferences* settings = nullptr,
                               SecurityResults security = {}) {
        const UpdatePreferences preferences = settings ? *settings : cooldownPreferences(days);
        return UpdateCooldown::heldUntil(offer, preferences,
                                         cooldownClockSeen({{offer, seenAt}}, security), now);
    };
    EXPECT_EQ(heldUntil(3, now - 2 * kCooldownDay), now + kCooldownDay);
    EXPECT_EQ(heldUntil(3, now - 4 * kCooldownDay), std::nullopt);
    EXPECT_EQ(heldUntil(3, now - 3 * kCooldownDay), std::nullopt);  // ends exactly now
    EXPECT_EQ(heldUntil(0, now), std::nullopt);
    EXPECT_EQ(heldUntil(2, now), std::nullopt);

    SecurityResults fixing;
    fixing.reports["editor"] = criticalReport("editor");
    UpdatePreferences skipping = cooldownPreferences(3);
    EXPECT_EQ(heldUntil(3, now, &skipping, fixing), std::nullopt);
    skipping.securityUpdatesSkipCooldown = false;
    EXPECT_EQ(heldUntil(3, now, &skipping, fixing), now + 3 * kCooldownDay);
}

TEST(UpdateCooldown, TheRowLineShowsOnlyWhileTheCooldownIsWhatHoldsTheUpdate) {
    const Date now = unattendedNow();
    const AvailableUpdate offer = unattendedOffer("editor");
    const auto clock = cooldownClockSeen({{offer, now - 2 * kCooldownDay}});
    const auto line = [&](const UpdatePreferences& preferences, const AvailableUpdate& update,
                          const UpdateCooldown::Clock& using_) {
        return UpdateCooldown::rowLine(update, preferences, std::nullopt, {}, using_, now,
                                       noAdministratorNeeded);
    };
    const UpdatePreferences threeDays = cooldownPreferences(3);
    EXPECT_EQ(line(threeDays, offer, clock),
              "Installs automatically after " + UpdateCooldown::day(now + kCooldownDay));
    EXPECT_EQ(UpdateCooldown::rowLine(now),
              "Installs automatically after " + UpdateCooldown::day(now));

    UpdatePreferences off = threeDays;
    off.autoInstallEnabled = false;
    EXPECT_EQ(line(off, offer, clock), std::nullopt);
    // Seen four days ago: the wait is over.
    EXPECT_EQ(line(threeDays, offer, cooldownClockSeen({{offer, now - 4 * kCooldownDay}})),
              std::nullopt);
    // Another exclusion comes first: the cooldown is not what holds it.
    UpdatePreferences optedOut = threeDays;
    optedOut.unattendedOptOuts.insert("editor");
    EXPECT_EQ(line(optedOut, offer, clock), std::nullopt);
    // The security scope refuses it: no line either.
    UpdatePreferences securityOnly = threeDays;
    securityOnly.automaticInstallScope = AutomaticInstallScope::securityUpdatesOnly;
    EXPECT_EQ(line(securityOnly, offer, clock), std::nullopt);
    // A security update that skips the cooldown shows none.
    SecurityResults fixing;
    fixing.reports["editor"] = criticalReport("editor");
    EXPECT_EQ(line(threeDays, offer, cooldownClockSeen({{offer, now}}, fixing)), std::nullopt);
}

}  // namespace
}  // namespace quellmark
