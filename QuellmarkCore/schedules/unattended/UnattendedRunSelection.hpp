#pragma once
// What an unattended run installs: the offered updates sorted into the engine's part, the Homebrew
// phase, those left for an administrator, those held back after an earlier failure, those still
// waiting out the cooldown, and the program's own update. The plain selection serves the run the
// person started from the updates-found notification; the scheduled one every unattended run and
// the install-on-quit queue, with failures and the cooldown applied and never the program itself.
// Thread contract: pure functions over values; `needsAdministrator` and `homebrewPolicy` are
// called on the caller's thread; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/models/HomebrewPolicies.hpp"
#include "QuellmarkCore/schedules/UnattendedRunPolicy.hpp"
#include "QuellmarkCore/schedules/unattended/UpdateCooldown.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct UpdatePreferences;

namespace UnattendedRunPolicy {

struct Selection {
    std::vector<AvailableUpdate> engine;
    std::vector<AvailableUpdate> homebrew;
    std::vector<AvailableUpdate> leftForAdministrator;
    std::vector<AvailableUpdate> heldAfterFailure;
    std::vector<AvailableUpdate> waitingOut;
    std::optional<AvailableUpdate> quellmark;

    /// Every list empty, no own update.
    static const Selection& none();

    friend bool operator==(const Selection&, const Selection&) = default;
};

/// The run the person started: no failures, no cooldown, the program's own update may be taken.
Selection selection(const std::vector<AvailableUpdate>& offered,
                    const UpdatePreferences& preferences,
                    const std::optional<std::string>& selfBundleID,
                    const std::vector<HomebrewPackage>& packages,
                    const AdministratorTest& needsAdministrator = {},
                    Date now = Date::clock::now());

/// Every unattended run: nothing while automatic installs are off; failures hold their versions
/// for a run of an origin other than the person's; the cooldown sets updates aside to wait.
Selection scheduledSelection(const std::vector<AvailableUpdate>& offered,
                             const UpdatePreferences& preferences,
                             const std::optional<std::string>& selfBundleID,
                             const std::vector<HomebrewPackage>& packages,
                             std::optional<UnattendedRunOrigin> origin,
                             const UpdateCooldown::Clock* cooldown, Date now,
                             const AdministratorTest& needsAdministrator = {});

/// Answers a Homebrew package's policy by its id.
using HomebrewPolicyTest = std::function<HomebrewPackagePolicy(const std::string& packageID)>;

/// The waiting updates neither the run nor the Homebrew phase takes, in order, without the
/// program's own; empty while automatic installs are off.
std::vector<AvailableUpdate> leftForYou(const std::vector<AvailableUpdate>& waiting,
                                        const Selection& selection,
                                        const UpdatePreferences& preferences,
                                        const std::optional<std::string>& selfBundleID,
                                        const std::vector<HomebrewPackage>& packages,
                                        bool homebrewInstalled,
                                        const HomebrewPolicyTest& homebrewPolicy);

/// How many updates wait on a person.
constexpr std::int64_t waitingOnPerson(std::int64_t leftForAdministrator, std::int64_t leftForYou) {
    return leftForAdministrator + leftForYou;
}

/// The offers no exclusion keeps from an unattended run (no packages, security or cooldown).
std::vector<AvailableUpdate> candidates(const std::vector<AvailableUpdate>& offered,
                                        const UpdatePreferences& preferences,
                                        const std::optional<std::string>& selfBundleID,
                                        const AdministratorTest& needsAdministrator = {},
                                        Date now = Date::clock::now());
/// The candidates while automatic installs are on; none otherwise.
std::vector<AvailableUpdate> scheduled(const std::vector<AvailableUpdate>& offered,
                                       const UpdatePreferences& preferences,
                                       const std::optional<std::string>& selfBundleID,
                                       const AdministratorTest& needsAdministrator = {},
                                       Date now = Date::clock::now());

}  // namespace UnattendedRunPolicy
}  // namespace quellmark
