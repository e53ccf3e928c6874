#include "QuellmarkCore/engine/HelperRestart.hpp"

#include "QuellmarkCore/engine/Wording.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"

namespace quellmark {

bool HelperRestart::applies(std::string_view bundleID, const PrivilegedHelperDeclaration& helper) {
    if (!helper.declaresAny() || bundleID == kBundleIdentifier) {
        return false;
    }
    const std::string makersPrefix = std::string(kOrganisationPrefix) + ".";
    return !bundleID.starts_with(makersPrefix);
}

HelperRestart::Decision HelperRestart::decide(const AppUpdateState& after, UpdateStrategy strategy,
                                              std::string_view bundleID, bool engineReopens,
                                              bool isRunning,
                                              const PrivilegedHelperDeclaration& helper) {
    const bool installed = after.kind == AppUpdateState::Kind::installed ||
                           after.kind == AppUpdateState::Kind::installedUnchanged;
    if (installed && strategy == UpdateStrategy::directSwap && !engineReopens && !isRunning &&
        applies(bundleID, helper)) {
        return Decision::askPerson;
    }
    return Decision::none;
}

std::string HelperRestart::askPersonNextStep(std::string_view appName,
                                             const PrivilegedHelperDeclaration& helper) {
    if (helper.refreshMayAskForPassword()) {
        return wording::filled(
            "Open %@ when it suits you so it can update its helper tool. It asks for your "
            "administrator password to do that. Quellmark did not open it, because it was not "
            "open before the update",
            {appName});
    }
    return wording::filled(
        "Open %@ when it suits you so it can restart its helper tool. Quellmark did not open it, "
        "because it was not open before the update",
        {appName});
}

}  // namespace quellmark
