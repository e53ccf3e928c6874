#pragma once
// Brings the file of one available update onto this computer and hands it back, proved, as a
// `DownloadedArtifact`: the address must be https (or have an https form), some proof must exist
// before anything is fetched, the staging volume must keep its free-space floor before and during
// the transfer, the body arrives resumably in the application's own staging folder under the name
// the server gave (one safe path component), and the file is proved against the digests and
// EdDSA signature the update source published.
//
// A release with nothing published to prove it is fetched only for an application validly signed
// by a developer, and its artifact is marked `unproved`, so the install checks hold the payload to
// the installed copy's team. Such a body must also have come with an announced length: without a
// proof, nothing else could tell a cut body from a whole one.
//
// The same type carries the address rules, the address probes (HEAD requests on the https form,
// never a download) and the proofs, which the shared downloads and the install checks reuse.
//
// Thread contract: a `Downloader` is immutable; `fetch` blocks its (worker) thread for the whole
// fetch, may run for several applications at once, never twice at once for one application (each
// owns that application's staging folder). The signature functions may be called from any thread.
// The static members are pure apart from reading files and the network; any thread.

#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/DownloadedArtifact.hpp"
#include "QuellmarkCore/downloads/ProgressReporter.hpp"
#include "QuellmarkCore/downloads/TransferProgress.hpp"
#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/install/SignatureState.hpp"
#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/runs/RunPause.hpp"
#include "QuellmarkCore/sources/curated/TemplatedDownload.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct AvailableUpdate;

/// What the composition root passes a `Downloader` besides its fields: the connection log the
/// transfers report to, the volume asked for free space, and the clock of the retry pauses and the
/// progress heartbeat. Tests pass their own.
struct DownloadSurroundings {
    std::shared_ptr<ConnectionLog> connections = ConnectionLog::none();
    std::shared_ptr<const DiskSpace> diskSpace = DiskSpace::system();
    std::shared_ptr<Clock> clock = Clock::system();
};

class Downloader {
  public:
    /// Reads an installed bundle's code-signature state; blocks its thread. May throw
    /// `CancelledError` when `stop` ends it, or the overrun of the tool it runs.
    using SignatureReading =
        std::function<SignatureState(const std::filesystem::path& bundle, std::stop_token stop)>;
    /// A remembered reading of the same state, or nothing (by default the shared signature
    /// cache's, which never reads).
    using CachedSignature =
        std::function<std::optional<SignatureState>(const std::filesystem::path& bundle)>;
    using Progress = std::function<void(const TransferProgress&)>;

    /// Free-space floor of the staging volume the composition root uses.
    static constexpr std::int64_t defaultMinimumFreeBytes = 2'000'000'000;
    /// How many bytes arrive between two readings of the free space during a transfer.
    static constexpr std::int64_t spaceCheckBytes = 8 * 1024 * 1024;
    /// Inactivity limit of a download request.
    static constexpr std::chrono::seconds requestTimeout{120};
    /// Time limit of one probe.
    static constexpr std::chrono::seconds probeTimeout{10};

    using Surroundings = DownloadSurroundings;

    /// `signatureState` defaults to the trust policy's reading over the system's tools;
    /// `cachedSignature` to none (every reading is fresh until a signature cache exists).
    Downloader(std::filesystem::path stagingDirectory, std::shared_ptr<HTTPSession> session,
               std::int64_t minimumFreeBytes = defaultMinimumFreeBytes,
               SignatureReading signatureState = {}, CachedSignature cachedSignature = {},
               double retryPause = 1.0, Surroundings surroundings = {});

    const std::filesystem::path& stagingDirectory() const noexcept { return stagingDirectory_; }
    std::int64_t minimumFreeBytes() const noexcept { return minimumFreeBytes_; }
    double retryPause() const noexcept { return retryPause_; }

    /// Fetches the update's file into `stagingDirectory`/`FilesystemKey::component(app.id)`.
    /// `runPause` is the engine run's pause (absent outside a run): a paused run holds the
    /// transfer. Throws `DownloadError`, `SignatureFailure`, the resumable transfer's errors,
    /// filesystem errors and `CancelledError`; on any failure after the staging folder was made,
    /// the folder is removed first.
    DownloadedArtifact fetch(const AvailableUpdate& update, Progress onProgress,
                             std::stop_token stop, std::shared_ptr<RunPause> runPause = {}) const;

    // --- Integrity proofs ---

    /// A published SHA-256, a published SHA-512, or an EdDSA signature together with the
    /// installed application's key (each counts only when not empty).
    static bool hasPublishedProof(const AvailableUpdate& update);
    /// Throws `signatureMissing` when the installed application names its EdDSA key and the
    /// release carries no signature, whatever else it carries. Otherwise returns when the release
    /// has a published proof or the installed application is validly signed by a developer (with
    /// a team); throws `missingIntegrity` otherwise, or the signature reading's error.
    void requireIntegrity(const AvailableUpdate& update, std::stop_token stop) const;
    /// SHA-256 (against `sha256`, letter case ignored), then SHA-512, then EdDSA when both the
    /// signature and the key are present; stops at the first failure. Throws `checksumMismatch`,
    /// `signatureInvalid` or a filesystem error; no published proof passes.
    static void verifyPublished(const std::filesystem::path& file, std::string_view sha256,
                                const AvailableUpdate& update);
    /// Asked after `signatureInvalid`: never for a package ("pkg", "mpkg"), never when the
    /// installed application verifies before extraction, else whether it is validly signed by a
    /// developer (the rotation is then proved after unpacking).
    bool mayProveRotatedKey(const AvailableUpdate& update, const std::filesystem::path& download,
                            std::stop_token stop) const;
    /// Lower-case hex SHA-256 of the file, read 1 MiB at a time; throws a filesystem error.
    static std::string sha256Hex(const std::filesystem::path& file);
    /// Throws `checksumMismatch` (also for base64 that does not decode strictly, before the file
    /// is opened) or a filesystem error.
    static void verifySHA512(const std::filesystem::path& file, std::string_view expectedBase64);
    /// Throws `signatureInvalid` (a signature or key that `signed_file`'s strict Ed25519 decoders
    /// refuse, a key that is not a valid point, a signature that does not verify) or a filesystem
    /// error.
    static void verifyEdDSA(const std::filesystem::path& file, std::string_view signatureBase64,
                            std::string_view publicKeyBase64);

    // --- Address probes ---

    /// Where a probe is sent from: the shared session, the connection log and the application
    /// the probe is made for.
    struct Probe {
        std::shared_ptr<HTTPSession> session;
        std::shared_ptr<ConnectionLog> connections = ConnectionLog::none();
        std::optional<std::string> app;
    };

    /// HEAD on the https form (with "Accept-Encoding: identity"); never throws except
    /// `CancelledError` when `stop` was requested.
    static ServedFileProbe servedFile(const Url& url, const Probe& probe, std::stop_token stop = {});
    /// A 2xx answer that ended on https: its length (when 1 or more), validators and final URL.
    static ServedFileProbe servedFile(const HTTPResponseHead& answer);
    /// HEAD, and after a 404 or 410 one GET of "bytes=0-0" whose body is never read.
    static TemplatedDownload::Answer templatedFile(const Url& url, const Probe& probe,
                                                   std::stop_token stop = {});
    /// The final address's last component and the suggested name, at most two, without repeats.
    static std::vector<std::string> servedFileNames(const Url& url, const Probe& probe,
                                                    std::stop_token stop = {});

    // --- Address rules ---

    /// For an http address with a host and no port or port 80: the same address with the scheme
    /// https and no port. nullopt for every other address (other schemes, another port, no host).
    static std::optional<Url> secureVariant(const Url& url);

    /// True when the server was never reached: nothing answered (`answered` false) and the failure
    /// is an unusable address, an unknown host, a refused connection or a failed name lookup.
    static bool addressDidNotAnswer(URLErrorKind error, bool answered) noexcept;

    /// True when a failed attempt on the https form of an http address proves that the server has
    /// no secure variant: nothing answered. Cancellation arrives as CancelledError and is never a
    /// URLError, so every transport failure without an answer counts.
    static bool showsNoSecureVariant(URLErrorKind error, bool answered) noexcept;

  private:
    struct Transferred;
    SignatureState installedSignature(const AvailableUpdate& update, std::stop_token stop) const;
    Transferred transfer(const HTTPRequest& request, const Url& address,
                         const std::filesystem::path& folder, const std::string& app,
                         const std::shared_ptr<ProgressReporter>& reporter,
                         const std::optional<DownloadError>& insecureVariant, bool proved,
                         std::optional<std::uint64_t> expectedBytes, std::stop_token stop,
                         const std::shared_ptr<RunPause>& runPause) const;
    bool keepsFloor(std::optional<std::int64_t> available) const noexcept;

    std::filesystem::path stagingDirectory_;
    std::shared_ptr<HTTPSession> session_;
    std::int64_t minimumFreeBytes_;
    SignatureReading signatureState_;
    CachedSignature cachedSignature_;
    double retryPause_;
    Surroundings surroundings_;
};

}  // namespace quellmark
