#pragma once
// Whether the security rules let an update install unattended: a change of developer always waits
// for the person, and under the scope "security updates only" an update must fix a known finding.
// Thread contract: pure functions over values; any thread.

#include <optional>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/security/reports/SecurityReport.hpp"

namespace quellmark::SecurityAutomaticInstall {

enum class Reason { developerChanged, notASecurityUpdate };

/// `developerChanged` when the application's report holds automatic installs back; else, under
/// `securityUpdatesOnly`, `notASecurityUpdate` unless a report names this update a security fix.
std::optional<Reason> reason(const AvailableUpdate& update, AutomaticInstallScope scope,
                             const SecurityResults& results);
/// No reason keeps the update from installing unattended.
bool allows(const AvailableUpdate& update, AutomaticInstallScope scope,
            const SecurityResults& results);
/// The updates `allows` admits, in their order.
std::vector<AvailableUpdate> filter(const std::vector<AvailableUpdate>& updates,
                                    AutomaticInstallScope scope, const SecurityResults& results);

}  // namespace quellmark::SecurityAutomaticInstall
