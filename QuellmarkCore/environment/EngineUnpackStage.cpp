// Unpacking and reading bundles: the `Extractor` in "Work/<FilesystemKey>" with a cancellation
// flag the run's stop sets, what a payload is, the installed copy as the live program reads it,
// a bundle's mark, what a flat package says it installs (read with the scanner's rules, marked as
// blocking for the pool), and the payload's files once the update has ended
// (`PayloadSweep::discard` over "Staging" and "Work"; lent disk images released on the pool after
// they settle, not waited for).

#include <stop_token>
#include <utility>

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/DiskImageTool.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/environment/EngineOperations.hpp"
#include "QuellmarkCore/environment/EngineStages.hpp"
#include "QuellmarkCore/environment/LiveBundleReading.hpp"
#include "QuellmarkCore/install/BundleMark.hpp"
#include "QuellmarkCore/install/PayloadSweep.hpp"
#include "QuellmarkCore/models/SeparateProducts.hpp"
#include "QuellmarkCore/scanning/PackagedAppVersionReading.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

LiveUnpackStage::LiveUnpackStage(std::filesystem::path support, std::filesystem::path staging,
                                 std::filesystem::path work)
    : support_(std::move(support)), staging_(std::move(staging)), work_(std::move(work)) {}

ExtractedPayload LiveUnpackStage::extract(const Location& archive, const InstalledApp& app,
                                          const Run& run) {
    const auto folder = work_ / FilesystemKey::component(app.id);
    ExtractCancellationFlag flag;
    std::stop_callback cancel(run.stop, [&flag] { flag.cancel(); });
    Extractor::Options options;
    options.readBundle = live_reading::installer().bundle;
    return engine_operations::offPool(
        [&] { return Extractor::extractApp(archive, folder, app.id, &app, options, flag.test()); });
}

Payload LiveUnpackStage::classify(const Location& payload, const std::string& expected) {
    return Payload::classify(payload, expected, live_reading::installer().payload);
}

std::optional<InstalledApp> LiveUnpackStage::readInstalled(const Location& bundle) {
    return live_reading::application(bundle);
}

std::optional<std::string> LiveUnpackStage::bundleMark(const Location& bundle) {
    return BundleMark::of(bundle);
}

PackagedAppVersion::Reading LiveUnpackStage::readPackagedVersion(const Location& package,
                                                                 const InstalledApp& app,
                                                                 const Run& /*run*/) {
    // Bounded by the package reader's own limits (a few megabytes of documents at most).
    return engine_operations::offPool([&] { return packaged_app_version::read(package, app); });
}

std::string LiveUnpackStage::separateProductRefusal(const std::string& appName,
                                                    const std::string& other) {
    return SeparateProducts::packageRefusal(appName, other);
}

void LiveUnpackStage::discardPayload(const std::string& id) {
    PayloadSweep::discard(id, {staging_, work_}, support_);
}

void LiveUnpackStage::releaseDiskImages(const std::string& id) {
    // Lent images settle for a while before they are detached: the engine does not wait.
    TaskPool::shared().submit(
        [key = FilesystemKey::component(id), staging = staging_, work = work_](std::stop_token) {
            DiskImageMounts::releaseLanded(key, staging, work, DiskImageMounts::landingSettle,
                                           DiskImageTool::standardRun(), diskImageSleep);
        });
}

}  // namespace quellmark
