#pragma once
// Which offered updates an unattended run leaves alone, and why: one ordered test per update, and
// the sentence the row shows for the reason. The run selection sorts every offer by this answer;
// the row's note asks it for one application.
// Thread contract: pure functions over values; `needsAdministrator` is called on the caller's
// thread; any thread.

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/schedules/UnattendedRunPolicy.hpp"
#include "QuellmarkCore/schedules/unattended/SecurityAutomaticInstall.hpp"
#include "QuellmarkCore/schedules/unattended/UpdateCooldown.hpp"
#include "QuellmarkCore/security/reports/SecurityReport.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct UpdatePreferences;

namespace UnattendedRunPolicy {

/// Why an unattended run leaves an update out. Equal when the kind and that kind's payload are.
struct Exclusion {
    enum class Kind {
        refusedRelease,  // refusal
        security,        // securityReason
        waitingOut,      // until
        notInstallable,
        majorVersion,
        quellmarkItself,
        vendorInstaller,
        leftForPerson,
        versionJump,
        needsAdministrator,
        opensForReview,
    };
    Kind kind = Kind::notInstallable;
    std::optional<RefusedRelease> refusal;
    SecurityAutomaticInstall::Reason securityReason =
        SecurityAutomaticInstall::Reason::notASecurityUpdate;
    Date until{};

    static Exclusion refused(RefusedRelease refusal) {
        return {Kind::refusedRelease, std::move(refusal), {}, {}};
    }
    static Exclusion security(SecurityAutomaticInstall::Reason reason) {
        return {Kind::security, std::nullopt, reason, {}};
    }
    static Exclusion waitingOut(Date until) { return {Kind::waitingOut, std::nullopt, {}, until}; }
    static Exclusion plain(Kind kind) { return {kind, std::nullopt, {}, {}}; }

    /// The row's sentence; none for `notInstallable`, `quellmarkItself` and `leftForPerson`.
    std::optional<std::string> note() const;

    friend bool operator==(const Exclusion& a, const Exclusion& b);
};

/// The first of thirteen ordered steps that applies; none when an unattended run may take the
/// update. `security` and `cooldown` absent: those steps never exclude.
std::optional<Exclusion> exclusion(const AvailableUpdate& update,
                                   const UpdatePreferences& preferences,
                                   const std::optional<std::string>& selfBundleID,
                                   const std::vector<HomebrewPackage>& packages,
                                   const SecurityResults* security,
                                   const UpdateCooldown::Clock* cooldown, Date now,
                                   const AdministratorTest& needsAdministrator = {});

/// False for a package the person reviews; else true for an installer package, else the test.
bool installNeedsAdministrator(const AvailableUpdate& update, bool opensForReview,
                               const AdministratorTest& needsAdministrator = {});

}  // namespace UnattendedRunPolicy
}  // namespace quellmark
