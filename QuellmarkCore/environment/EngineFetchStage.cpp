// Fetching: the downloader's `fetch` with the run's stop and pause, the probe of a download
// address over the environment's session, and what a landed download becomes. The shared
// downloads folder cannot be read or offered to here yet: the update is downloaded on its own and
// a set folder is logged as not used. Keeping downloads is not available either: while the
// setting is on, the outcome says so.

#include <utility>

#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/environment/EngineOperations.hpp"
#include "QuellmarkCore/environment/EngineStages.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

LiveFetchStage::LiveFetchStage(std::shared_ptr<Downloader> downloader,
                               std::shared_ptr<HTTPSession> session,
                               std::filesystem::path preferences)
    : downloader_(std::move(downloader)),
      session_(std::move(session)),
      preferences_(std::move(preferences)) {}

DownloadedArtifact LiveFetchStage::download(const AvailableUpdate& update, Progress progress,
                                            const Run& run) {
    if (!downloader_) {
        engine_stages::noService("downloader");
    }
    return downloader_->fetch(update, std::move(progress), run.stop, run.runPause);
}

std::optional<DownloadedArtifact> LiveFetchStage::sharedDownload(const AvailableUpdate& update,
                                                                 const Progress&, const Run&) {
    if (!engine_stages::readPreferences(preferences_).sharedDownloadsFolder.empty()) {
        Log::engine().error("shared folder for {}: not available on this system yet",
                            update.app.id);
    }
    return std::nullopt;
}

void LiveFetchStage::shareDownload(const DownloadedArtifact&, const AvailableUpdate& update) {
    if (!engine_stages::readPreferences(preferences_).sharedDownloadsFolder.empty()) {
        Log::engine().error(
            "could not hold {} for the shared folder: not available on this "
            "system yet",
            update.app.id);
    }
}

std::optional<KeptDownloadOutcome> LiveFetchStage::keepDownload(const DownloadedArtifact&,
                                                                const AvailableUpdate&) {
    return engine_operations::keepDownload(engine_stages::readPreferences(preferences_));
}

ServedFileProbe LiveFetchStage::probeServedFile(const Url& address, const Run& run) {
    Downloader::Probe probe;
    probe.session = session_;
    probe.app = run.connectionApp;
    return Downloader::servedFile(address, probe, run.stop);
}

}  // namespace quellmark
