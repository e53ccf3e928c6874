// `AppEnvironment::makeEngineDependencies()`: one live stage of each kind (EngineStages.hpp)
// bound to this environment's services, and the engine's link to the install rescanner and the
// vendor installers it keeps. The stages themselves each live in their own source.

#include <fmt/format.h>

#include <mutex>
#include <stdexcept>
#include <utility>

#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/EngineStages.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/coordinator/InstallRescanner.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {

namespace fs = std::filesystem;
using Deps = UpdateEngineDependencies;

struct AppEnvironment::EngineLink {
    std::mutex mutex;
    UpdateEngine* engine = nullptr;
};

namespace engine_stages {

void noService(std::string_view service) {
    Log::engine().error("the engine asked for the {}, which this environment was made without",
                        service);
    throw std::runtime_error(fmt::format("Quellmark was started without its {}", service));
}

void onMain(const std::shared_ptr<MainQueue>& queue, std::function<void()> job) {
    if (queue) {
        queue->post(std::move(job));
    } else {
        job();
    }
}

UpdatePreferences readPreferences(const std::filesystem::path& file) {
    return UpdatePreferences::load(file);
}

}  // namespace engine_stages

AppEnvironment::~AppEnvironment() {
    // The rescanner stops reading the engine before either goes; the engine then stops its
    // items (their last mutations no longer reach a rescanner) before the services go.
    if (engineLink_) {
        std::lock_guard lock(engineLink_->mutex);
        engineLink_->engine = nullptr;
    }
    installRescanner_.reset();
    engine_.reset();
}

void AppEnvironment::linkEngine() {
    std::lock_guard lock(engineLink_->mutex);
    engineLink_->engine = engine_.get();
}

void AppEnvironment::forgetVendor(const std::string& id) {
    if (vendorInstallers_.erase(id) > 0) {
        vendorInstallersChanged_.emit();
    }
}

void AppEnvironment::rememberVendor(const std::string& id, const fs::path& payload,
                                    bool openedInstaller, const std::optional<std::string>& mark) {
    vendorInstallers_[id] = payload;
    vendorInstallersChanged_.emit();
    if (!latestScan_) {
        return;
    }
    for (const auto& status : latestScan_->statuses) {
        if (status.app.id != id) {
            continue;
        }
        if (!status.update) {
            return;
        }
        KnownAttention known;
        known.attention = UpdateAttention::needsVendorInstaller;
        known.version = status.update->release.latestVersion;
        known.openedInstaller = openedInstaller;
        known.bundleMark = mark;
        preferenceWriter_->write(
            [id, known](UpdatePreferences& preferences) { preferences.knownAttention[id] = known; });
        return;
    }
}

UpdateEngineDependencies AppEnvironment::makeEngineDependencies() {
    const fs::path preferences = preferencesFile();
    const auto clock = clock_;
    const auto mainQueue = shell_.mainQueue;
    const auto scanner = services_.scanner;
    const std::weak_ptr<AppEnvironment> self = weak_from_this();

    // Landed installs: the scanner hears of them, and one paced rescan follows. One link and one
    // rescanner for the environment, however often the record is made.
    if (!engineLink_) {
        engineLink_ = std::make_shared<EngineLink>();
    }
    if (scanner && !installRescanner_) {
        InstallRescanner::Collaborators rescans;
        rescans.engineStates = [link = engineLink_] {
            std::lock_guard lock(link->mutex);
            return link->engine ? link->engine->states() : AppUpdateStates{};
        };
        rescans.rescanChanged = [scanner, self, mainQueue](const std::set<std::string>& ids) {
            auto result = std::make_shared<const ScanResult>(scanner->refreshChanged(ids, false, true));
            engine_stages::onMain(mainQueue, [self, result] {
                if (const auto held = self.lock()) {
                    held->noteScan(result);  // an older revision than the latest is dropped
                }
            });
        };
        installRescanner_ = std::make_shared<InstallRescanner>(clock, std::move(rescans));
    }

    Deps deps;
    deps.fetch = std::make_shared<LiveFetchStage>(
        services_.downloader, session_ ? session_ : HTTPSession::shared(), preferences);
    deps.unpack =
        std::make_shared<LiveUnpackStage>(support_, support_ / "Staging", support_ / "Work");
    deps.judge = std::make_shared<LiveJudgeStage>(services_.appleSiliconFloors, preferences);
    deps.install = std::make_shared<LiveInstallStage>(
        services_.installer, services_.trustingInstaller, scanner,
        std::weak_ptr<InstallRescanner>(installRescanner_), clock, preferences);
    deps.remember =
        std::make_shared<LiveRememberStage>(preferences, preferenceWriter_, self, mainQueue, clock);
    deps.person = std::make_shared<LivePersonStage>(
        LivePersonStage::Desktop{mainQueue, shell_.open, shell_.reveal,
                                 shell_.explainAdministratorPrompt},
        clock, preferences);
    // Dates that are stored (when a refusal was judged) come from the environment's clock.
    deps.wallClock = [clock] { return clock->now(); };
    return deps;
}

}  // namespace quellmark
