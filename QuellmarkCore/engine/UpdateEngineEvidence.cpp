// The evidence kept with two refusals of a release: what the server said about a file whose
// archive signature did not verify, and why a download is the build already installed. Neither
// decides anything; their callers put the result into the remembered refusal.

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"

namespace quellmark {

namespace {

bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

std::optional<ServedFile> servedBy(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SignatureFailure& failure) {
        return failure.served();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// Runs with the lock held.
std::optional<ServedFile> UpdateEngine::signatureVerdictEvidence(const AvailableUpdate& update,
                                                                 const std::string& id,
                                                                 const std::exception_ptr& error) {
    // A published checksum, not the server's description, identifies the file.
    if (nonEmpty(update.release.sha256) || nonEmpty(update.release.sha512)) {
        return std::nullopt;
    }
    auto candidate = servedBy(error);
    if (!candidate) {
        if (const auto* item = find(id); item && item->artifact) {
            candidate = item->artifact->served();
        }
    }
    // Only a declared length can tell the same file again later; 0 tells nothing.
    if (candidate && candidate->contentLength && *candidate->contentLength > 0) {
        return candidate;
    }
    return std::nullopt;
}

// Runs on the item's task without the lock: it may ask the server. The download and the
// installed copy are taken first, so the evidence describes the download the item had when the
// question was put, even if the item ends meanwhile.
std::optional<InstalledBuildEvidence> UpdateEngine::installedBuildEvidence(
    const AvailableUpdate& update, const std::string& id, std::stop_token stop) {
    InstalledBuildEvidence::Sighting sighting;
    const auto installed = deps_.unpack->readInstalled(update.app.path.filePath()).value_or(update.app);
    {
        Locked lock(*this);
        const auto* item = find(id);
        if (!item || !item->artifact || item->artifact->sha256().empty()) {
            return std::nullopt;
        }
        const auto& artifact = *item->artifact;
        sighting.installedVersion = installed.shortVersion;
        sighting.installedBuild = installed.buildVersion;
        sighting.downloadSHA256 = artifact.sha256();
        sighting.downloadedBytes = artifact.byteCount();
        sighting.downloaded = artifact.served();
        sighting.publishedSHA256 = update.release.sha256;
        sighting.address = update.release.downloadURL;
    }
    return InstalledBuildEvidence::recorded(sighting, [&](const Url& address) {
        return deps_.fetch->probeServedFile(address, EngineRunContext{stop});
    });
}

}  // namespace quellmark
