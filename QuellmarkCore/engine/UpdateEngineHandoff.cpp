// Where an update goes when it is not a direct swap: the administrator pool and the vendor's own
// installer. The fall-back of a failed vendor package to its own installer is built; the pool's
// batch and the opening of a vendor installer are not yet, so an update routed to either ends
// failed with a sentence that says so, never skipped quietly or left waiting for nothing.

#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

using Stage = UpdateRunDiagnostic::Stage;

void UpdateEngine::fallBackToVendorInstaller(const std::string& id,
                                             const std::filesystem::path& payload,
                                             const std::string& reason, Stage stage,
                                             std::optional<std::string> detail) {
    deps_.remember->rememberVendorVerdict(id, payload);
    if (auto* item = find(id)) {
        item->strategy = UpdateStrategy::installerHandoff;
    }
    // The person opens the verified installer later; nothing is reopened or opened here.
    fail(id, stage, reason, tr("Open the installer Quellmark already verified"), std::move(detail),
         true);
}

void UpdateEngine::failUnbuiltRoute(const std::string& id, const std::string& route) {
    Log::engine().error("{} is bound for the {} route, which this build does not have", id, route);
    fail(id, Stage::install, tr("this install route is not available yet"),
         tr("Install this update by hand from the developer"),
         "install route not available: " + route, false);
    relaunchIfQuit(id);
}

void UpdateEngine::routeHandoff(const std::string& id) {
    const auto* item = find(id);
    if (!item || !item->payload) {
        return;
    }
    failUnbuiltRoute(id, "vendor installer");
}

void UpdateEngine::routeAdminOrHandoff(const std::string& id) {
    if (!find(id)) {
        return;
    }
    failUnbuiltRoute(id, "administrator");
}

}  // namespace quellmark
