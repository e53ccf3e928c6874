#include "QuellmarkCore/schedules/unattended/UnattendedRunExclusion.hpp"

#include "tests/QuellmarkCore/schedules/unattended/UnattendedFixtures.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using namespace std::chrono_literals;
using UnattendedRunPolicy::Exclusion;
using ExclusionKind = UnattendedRunPolicy::Exclusion::Kind;

RefusedRelease exclusionRefusal(ReleaseRefusal kind, std::string version) {
    RefusedRelease refused;
    refused.refusal = kind;
    refused.version = std::move(version);
    return refused;
}

// One offer for "editor" with the cause of each numbered step switched on or off. Steps whose
// causes share a field (the offered version) take the strongest that is on.
struct ExclusionCase {
    std::set<int> causes;
    AvailableUpdate update = unattendedOffer("editor");
    UpdatePreferences preferences;
    SecurityResults security;
    UpdateCooldown::Clock clock;
    bool needsAdministrator = false;

    explicit ExclusionCase(std::set<int> on) : causes(std::move(on)) {
        const Date now = unattendedNow();
        update.release.latestVersion = has(4) ? "2024.1" : has(8) ? "2.0" : "1.1";
        const std::string& version = update.release.latestVersion;
        if (has(1))
            update.refusal = exclusionRefusal(ReleaseRefusal::noAppInDownload, version);
        if (has(2)) {
            preferences.refusedReleases["editor"] =
                exclusionRefusal(ReleaseRefusal::noAppInDownload, version);
        }
        if (has(3))
            update.unverifiable = true;
        if (has(6))
            security.reports["editor"] = developerChangedReport("editor");
        if (has(7)) {
            preferences.knownAttention["editor"] =
                KnownAttention{UpdateAttention::needsVendorInstaller, version, false, {}};
        }
        preferences.updateAllIncludesMajors = false;
        if (has(9))
            preferences.unattendedOptOuts.insert("editor");
        if (has(10)) {
            preferences.openPackagesForReview = true;
            update.release.downloadURL = Url::parse("https://example.com/editor.pkg");
        }
        needsAdministrator = has(11);
        preferences.automaticInstallCooldownDays = has(12) ? 3 : 0;
        clock = cooldownClockSeen({{update, now - 24h}});
    }
    bool has(int step) const { return causes.contains(step); }

    std::optional<Exclusion> answer() const {
        const std::optional<std::string> self =
            has(5) ? std::optional<std::string>("editor") : std::optional<std::string>("other");
        return UnattendedRunPolicy::exclusion(
            update, preferences, self, {}, &security, &clock, unattendedNow(),
            [this](const InstalledApp&) { return needsAdministrator; });
    }
};

TEST(UnattendedRunExclusion, TheFirstOfTheThirteenOrderedStepsThatAppliesAnswers) {
    const Date heldUntil = unattendedNow() + 48h;
    const struct {
        std::set<int> causes;
        std::optional<ExclusionKind> expected;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ExclusionKind::refusedRelease},
        {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ExclusionKind::refusedRelease},
        {{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ExclusionKind::notInstallable},
        {{4, 5, 6, 7, 8, 9, 10, 11, 12}, ExclusionKind::versionJump},
        {{5, 6, 7, 8, 9, 10, 11, 12}, ExclusionKind::quellmarkItself},
        {{6, 7, 8, 9, 10, 11, 12}, ExclusionKind::security},
        {{7, 8, 9, 11, 12}, ExclusionKind::vendorInstaller},
        // A package for review skips the vendor-installer step.
        {{7, 10, 11, 12}, ExclusionKind::opensForReview},
        {{8, 9, 10, 11, 12}, ExclusionKind::majorVersion},
        {{9, 10, 11, 12}, ExclusionKind::leftForPerson},
        {{10, 11, 12}, ExclusionKind::opensForReview},
        {{11, 12}, ExclusionKind::needsAdministrator},
        {{12}, ExclusionKind::waitingOut},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const ExclusionCase made(c.causes);
        const auto answer = made.answer();
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.causes.begin(), c.causes.end())));
        ASSERT_EQ(answer.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(answer->kind, *c.expected);
        }
    }
    // The payloads: the offer's own refusal before the remembered one, the security reason, and
    // the cooldown's end three days after the sighting.
    EXPECT_EQ(ExclusionCase({1, 2}).answer(),
              Exclusion::refused(exclusionRefusal(ReleaseRefusal::noAppInDownload, "1.1")));
    EXPECT_EQ(ExclusionCase({6}).answer(),
              Exclusion::security(SecurityAutomaticInstall::Reason::developerChanged));
    EXPECT_EQ(ExclusionCase({12}).answer(), Exclusion::waitingOut(heldUntil));
}

TEST(UnattendedRunExclusion, PackagesHomebrewAndMissingFactsDoNotExcludeOnAGuess) {
    const UpdatePreferences preferences = unattendedPreferences();
    const auto answer = [&](const AvailableUpdate& update, const UpdatePreferences& settings,
                            bool needsAdministrator, const SecurityResults* security = nullptr) {
        return UnattendedRunPolicy::exclusion(
            update, settings, std::nullopt, {}, security, nullptr, unattendedNow(),
            [needsAdministrator](const InstalledApp&) { return needsAdministrator; });
    };
    // A capitalised PKG is an installer package, which needs administrator rights.
    EXPECT_EQ(answer(unattendedOffer("a", "1.1", "1.0", "PKG"), preferences, false),
              Exclusion::plain(ExclusionKind::needsAdministrator));
    // Homebrew installs never need them here, even when the application's folder does.
    EXPECT_EQ(answer(homebrewRoutedOffer("b"), preferences, true), std::nullopt);
    // The App Store's packages are never opened for review.
    UpdatePreferences reviewing = preferences;
    reviewing.openPackagesForReview = true;
    AvailableUpdate store = unattendedOffer("c", "1.1", "1.0", "pkg");
    store.channel = UpdateChannel::appStore;
    EXPECT_EQ(answer(store, reviewing, false), Exclusion::plain(ExclusionKind::needsAdministrator));
    // No download address: never a package, and not installable anyway.
    AvailableUpdate noDownload = unattendedOffer("d");
    noDownload.release.downloadURL.reset();
    EXPECT_EQ(answer(noDownload, reviewing, false),
              Exclusion::plain(ExclusionKind::notInstallable));
    // Without security results the scope of security updates only excludes nothing.
    UpdatePreferences securityOnly = preferences;
    securityOnly.automaticInstallScope = AutomaticInstallScope::securityUpdatesOnly;
    EXPECT_EQ(answer(unattendedOffer("e"), securityOnly, false), std::nullopt);
    const SecurityResults none;
    EXPECT_EQ(answer(unattendedOffer("e"), securityOnly, false, &none),
              Exclusion::security(SecurityAutomaticInstall::Reason::notASecurityUpdate));
    SecurityResults fixing;
    fixing.reports["e"] = criticalReport("e");
    EXPECT_EQ(answer(unattendedOffer("e"), securityOnly, false, &fixing), std::nullopt);
    // The program's own major update is itself, not a major version.
    UpdatePreferences noMajors = preferences;
    noMajors.updateAllIncludesMajors = false;
    EXPECT_EQ(UnattendedRunPolicy::exclusion(unattendedOffer("self", "2.0"), noMajors,
                                             std::string("self"), {}, nullptr, nullptr,
                                             unattendedNow(), noAdministratorNeeded),
              Exclusion::plain(ExclusionKind::quellmarkItself));
}

TEST(UnattendedRunExclusion, NotesNameTheReasonAndTheRefusalsEnding) {
    const auto gatekeeper = [](std::optional<std::int64_t> refusals) {
        RefusedRelease refused = exclusionRefusal(ReleaseRefusal::signedWorse, "3.2");
        refused.failedCheck = TrustCheck::gatekeeper;
        refused.gatekeeperRefusals = refusals;
        return Exclusion::refused(refused).note();
    };
    EXPECT_EQ(gatekeeper(2),
              "The scheduled run leaves 3.2 out, because Gatekeeper refused it on "
              "this Mac. It gets a fresh try a day after that.");
    EXPECT_EQ(gatekeeper(std::nullopt), gatekeeper(1));
    const std::string published =
        "The scheduled run leaves 3.2 out, because it cannot be installed on this Mac as "
        "published. A new build from the developer gets a fresh try.";
    EXPECT_EQ(gatekeeper(3), published);
    EXPECT_EQ(Exclusion::refused(exclusionRefusal(ReleaseRefusal::differentApp, "3.2")).note(),
              published);
    EXPECT_EQ(
        Exclusion::refused(exclusionRefusal(ReleaseRefusal::putBackByOwnUpdater, "3.2")).note(),
        "The scheduled run leaves 3.2 out, because the app put its previous version back after "
        "Quellmark installed it. A newer release gets a fresh try.");
    EXPECT_EQ(Exclusion::refused(exclusionRefusal(ReleaseRefusal::alreadyInstalled, "3.2")).note(),
              "The scheduled run leaves 3.2 out, because this Mac already has the build in its "
              "download. It gets a fresh try when that download changes.");
    const Date until = unattendedNow();
    EXPECT_EQ(Exclusion::waitingOut(until).note(),
              "You chose to wait before new versions install automatically, so the scheduled run "
              "takes this one after " +
                  UpdateCooldown::day(until) + ". Update installs it now.");
    for (const ExclusionKind silent :
         {ExclusionKind::notInstallable, ExclusionKind::quellmarkItself,
          ExclusionKind::leftForPerson}) {
        EXPECT_EQ(Exclusion::plain(silent).note(), std::nullopt);
    }
    EXPECT_NE(Exclusion::plain(ExclusionKind::needsAdministrator).note(), std::nullopt);
}

TEST(UnattendedRunExclusion, InstallNeedsAdministratorUnlessThePackageOpensForReview) {
    const auto needs = [](const InstalledApp&) { return true; };
    EXPECT_FALSE(UnattendedRunPolicy::installNeedsAdministrator(
        unattendedOffer("a", "1.1", "1.0", "pkg"), true, needs));
    EXPECT_TRUE(UnattendedRunPolicy::installNeedsAdministrator(
        unattendedOffer("a", "1.1", "1.0", "pkg"), false, noAdministratorNeeded));
    EXPECT_TRUE(UnattendedRunPolicy::installNeedsAdministrator(unattendedOffer("a"), false, needs));
    EXPECT_FALSE(UnattendedRunPolicy::installNeedsAdministrator(unattendedOffer("a"), false,
                                                                noAdministratorNeeded));
}

}  // namespace
}  // namespace quellmark
