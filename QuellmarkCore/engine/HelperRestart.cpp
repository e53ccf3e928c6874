// The rule of `HelperRestart` (declared with the engine's dependency values); its next step is
// worded with the engine's other outcome texts.
#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/EngineDependencyTypes.hpp"
#include "QuellmarkCore/engine/UpdateStrategy.hpp"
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

}  // namespace quellmark
