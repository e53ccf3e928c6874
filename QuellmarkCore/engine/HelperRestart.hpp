#pragma once
// Whether the person must be asked to open an app once after a direct swap so that it refreshes
// its privileged helper, and the next step that says so. An app that starts again (it was running,
// or the engine reopens it) refreshes its helper by itself; the maker's own apps look after their
// helpers themselves.
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/EngineDependencyTypes.hpp"
#include "QuellmarkCore/engine/UpdateStrategy.hpp"
#include "QuellmarkCore/install/PrivilegedHelperDeclaration.hpp"

#include <string>
#include <string_view>

namespace quellmark {

class HelperRestart {
  public:
    HelperRestart() = delete;

    using Decision = HelperRestartDecision;

    /// The declaration names a helper, and the app is not this program nor another of its
    /// maker's.
    static bool applies(std::string_view bundleID, const PrivilegedHelperDeclaration& helper);
    /// `askPerson` for an app installed (changed or not) by a direct swap that nobody starts
    /// again and whose helper `applies`; `none` otherwise.
    static Decision decide(const AppUpdateState& after, UpdateStrategy strategy,
                           std::string_view bundleID, bool engineReopens, bool isRunning,
                           const PrivilegedHelperDeclaration& helper);
    /// "Open <app> when it suits you so it can update (or restart) its helper tool. ..."
    static std::string askPersonNextStep(std::string_view appName,
                                         const PrivilegedHelperDeclaration& helper);
};

}  // namespace quellmark
