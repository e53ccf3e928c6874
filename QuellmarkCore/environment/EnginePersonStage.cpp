// The person and their running applications. Running apps are found by the app's id as bundle
// identifier; quitting sends SIGTERM (SIGKILL to force) to each instance and looks 20 times,
// 0.5 s apart on the shell's clock. An app's own waiting installer jobs are launchd jobs, which
// this system does not have, and a process table cannot tell a menu-bar-only app, so those answer
// nothing and false. Desktop hand-offs go to the shell on the main queue: reopening to `open`; a
// vendor installer and a package for review to `reveal` (shown in the file manager, never opened
// with the default application; no package viewer exists here). The administrator prompt's
// explanation follows `AdministratorPromptNotice::decide` (no privileged installer runs here, so
// it is explained until the person accepted it in the preferences) and is the shell's (called on
// the engine's thread); without one it declines. The first-time password notice is only for the
// privileged installer, never usable here, so its answer is to go ahead.

#include <utility>

#include "QuellmarkCore/engine/AdministratorPromptNotice.hpp"
#include "QuellmarkCore/environment/EngineOperations.hpp"
#include "QuellmarkCore/environment/EngineStages.hpp"
#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {

LivePersonStage::LivePersonStage(Desktop desktop, std::shared_ptr<Clock> clock,
                                 std::filesystem::path preferences)
    : desktop_(std::move(desktop)),
      clock_(std::move(clock)),
      preferences_(std::move(preferences)) {}

bool LivePersonStage::isRunning(const InstalledApp& app) {
    return !running_applications::withBundleIdentifier(app.id).empty();
}

bool LivePersonStage::quit(const InstalledApp& app, const Run& run) {
    return engine_operations::quitApplication(app.id, false, *clock_, run.stop);
}

bool LivePersonStage::forceQuit(const InstalledApp& app, const Run& run) {
    return engine_operations::quitApplication(app.id, true, *clock_, run.stop);
}

bool LivePersonStage::runsInMenuBar(const InstalledApp&, const Run&) {
    return false;
}

std::vector<std::int32_t> LivePersonStage::runningProcesses(const InstalledApp& app, const Run&) {
    return engine_operations::processes(app.id);
}

void LivePersonStage::stopAppsOwnInstaller(const InstalledApp&, const Run&) {}

void LivePersonStage::show(const std::function<void(const std::filesystem::path&)>& with,
                           const std::filesystem::path& path, std::string_view what) const {
    if (!with) {
        Log::engine().error("nothing on this desktop {} {}", what, path.string());
        return;
    }
    engine_stages::onMain(desktop_.mainQueue, [with, path] { with(path); });
}

void LivePersonStage::relaunch(const InstalledApp& app) {
    show(desktop_.open, app.path.filePath(), "reopens");
}

void LivePersonStage::openInstaller(const Location& payload) {
    show(desktop_.reveal, payload, "shows the vendor installer");
}

bool LivePersonStage::opensPackagesForReview() const {
    return true;  // shown in the file manager; a missing shell logs that nothing was shown
}

void LivePersonStage::openPackageForReview(const Location& package) {
    show(desktop_.reveal, package, "shows the package for review");
}

bool LivePersonStage::confirmPasswordPrompt(int, const Run&) {
    return true;
}

bool LivePersonStage::explainAdministratorPrompt(const std::vector<InstalledApp>& apps,
                                                 const Run& run) {
    AdministratorPromptNotice::Situation situation;
    situation.helper = AdministratorPromptNotice::Helper::notFound;
    situation.buildCanRunHelper = false;  // no privileged installer is shipped here
    situation.acknowledged =
        !preferences_.empty() &&
        engine_stages::readPreferences(preferences_).administratorPromptNoticeAccepted;
    situation.interactive = true;
    switch (AdministratorPromptNotice::decide(situation).kind) {
        case AdministratorPromptNotice::Decision::Kind::proceed:
            return true;
        case AdministratorPromptNotice::Decision::Kind::leaveWaiting:
            return false;
        case AdministratorPromptNotice::Decision::Kind::explain:
            break;
    }
    if (!desktop_.explainAdministratorPrompt) {
        return EnginePersonStage::explainAdministratorPrompt(apps, run);
    }
    return desktop_.explainAdministratorPrompt(apps, run.stop);
}

std::string LivePersonStage::friendlyError(const Error& error) {
    return FailureText::friendly(error);
}

}  // namespace quellmark
