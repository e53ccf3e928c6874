#include "QuellmarkCore/downloads/Downloader.hpp"

#include "QuellmarkCore/install/SignatureCache.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/downloads/ResumableDownload.hpp"
#include "QuellmarkCore/downloads/SuggestedFilename.hpp"
#include "QuellmarkCore/install/SparkleKeyRotation.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/networking/ConnectionWatch.hpp"
#include "QuellmarkCore/networking/QuellmarkUserAgent.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/security/SignedFile.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace quellmark {

namespace {

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool isValidWithTeam(const SignatureState& state) {
    const auto* valid = std::get_if<SignatureState::Valid>(&state.value);
    return valid != nullptr && valid->teamID.has_value();
}

// The MIME type of an answer: the Content-Type before any parameter, trimmed, lower-cased.
std::string mimeType(const HTTPResponseHead& head) {
    const auto type = head.headers.value("Content-Type");
    if (!type) {
        return {};
    }
    std::string_view text(*type);
    text = text.substr(0, text.find(';'));
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return asciiLower(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::optional<std::string> nonEmptyHeader(const HTTPResponseHead& head, std::string_view name) {
    auto value = head.headers.value(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

bool endsOnHttps(const HTTPResponseHead& head) {
    return !head.url.string().empty() && head.url.scheme() == "https";
}

// The address a probe asks: https as it is, an http address's https form, else none.
std::optional<Url> probeAddress(const Url& url) {
    if (url.scheme() == "https") {
        return url;
    }
    return Downloader::secureVariant(url);
}

HTTPRequest probeRequest(const Url& address) {
    HTTPRequest request;
    request.method = "HEAD";
    request.url = address;
    request.timeout = Downloader::probeTimeout;
    request.headers.set("User-Agent", QuellmarkUserAgent::value());
    // The session keeps no cache of its own, so nothing locally cached is ever reused.
    return request;
}

HTTPSession::Limits probeLimits() {
    HTTPSession::Limits limits;
    limits.deadline = std::chrono::steady_clock::now() + Downloader::probeTimeout;
    limits.readsBodyOnlyOnSuccess = true;
    return limits;
}

// Sends one probe; nothing on a transport failure. A stop requested by the caller is thrown.
std::optional<HTTPResponseHead> sendProbe(const HTTPRequest& request,
                                          const Downloader::Probe& probe, std::stop_token stop) {
    if (!probe.session) {
        return std::nullopt;
    }
    ConnectionWatch watch(ConnectionRoute::fixed(ConnectionPurpose::download), probe.connections,
                          probe.app);
    try {
        return probe.session->send(request, watch, stop, probeLimits()).head;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Takes the head of a ranged GET and ends the transfer before any of its body is read.
class HeadOnly final : public HTTPBodyReceiver {
  public:
    struct Enough {};
    void receiveHead(const HTTPResponseHead& head) override {
        head_ = head;
        throw Enough{};
    }
    void receiveBody(std::span<const std::byte>) override { throw Enough{}; }
    const std::optional<HTTPResponseHead>& head() const noexcept { return head_; }

  private:
    std::optional<HTTPResponseHead> head_;
};

TemplatedDownload::Answer templatedFileAnswer(const std::optional<HTTPResponseHead>& answer) {
    if (!answer || !endsOnHttps(*answer)) {
        return TemplatedDownload::Answer::unknown;
    }
    return TemplatedDownload::answer(static_cast<int>(answer->status));
}

std::vector<std::string> servedFileNamesFrom(const HTTPResponseHead& answer) {
    std::vector<std::string> names;
    if (answer.status < 200 || answer.status > 299 || !endsOnHttps(answer)) {
        return names;
    }
    const auto last = answer.url.lastPathComponent();
    if (!last.empty() && last != "/") {
        names.push_back(last);
    }
    const auto suggested = suggestedFilename(answer);
    if (suggested && !suggested->empty() && *suggested != "/" &&
        std::find(names.begin(), names.end(), *suggested) == names.end()) {
        names.push_back(*suggested);
    }
    return names;
}

// The nearest folder that exists, so a staging folder not made yet is asked about on its volume.
std::filesystem::path existingAncestor(std::filesystem::path location) {
    std::error_code ignored;
    while (!location.empty() && !std::filesystem::exists(location, ignored)) {
        const auto parent = location.parent_path();
        if (parent == location) {
            break;
        }
        location = parent;
    }
    return location;
}

// A transport that keeps the staging volume above its floor while bytes arrive: an answer that
// announces more than the volume can hold above the floor is refused before its first byte, and
// the volume is asked again every `spaceCheckBytes` while the body is written.
class FloorKeepingTransport final : public DownloadTransport {
  public:
    using Keeps = std::function<bool(std::optional<std::int64_t> needed)>;
    FloorKeepingTransport(std::shared_ptr<DownloadTransport> inner, Keeps keeps)
        : inner_(std::move(inner)), keeps_(std::move(keeps)) {}

    void send(const HTTPRequest& request, resumable_download::TransferSink& sink,
              std::stop_token stop) override {
        Watch watch(sink, keeps_);
        inner_->send(request, watch, std::move(stop));
    }

  private:
    class Watch final : public resumable_download::TransferSink {
      public:
        Watch(resumable_download::TransferSink& inner, const Keeps& keeps)
            : inner_(inner), keeps_(keeps) {}
        void receive(const HTTPResponseHead& response) override {
            if (response.status >= 200 && response.status <= 299) {
                std::optional<std::int64_t> announced;
                if (const auto length = response.headers.value("Content-Length")) {
                    std::int64_t value = 0;
                    const auto* end = length->data() + length->size();
                    if (std::from_chars(length->data(), end, value).ptr == end && value > 0) {
                        announced = value;
                    }
                }
                if (!keeps_(announced)) {
                    throw DownloadError::plain(DownloadErrorKind::insufficientDiskSpace);
                }
            }
            inner_.receive(response);
        }
        void write(std::span<const std::byte> bytes) override {
            inner_.write(bytes);
            sinceCheck_ += static_cast<std::int64_t>(bytes.size());
            if (sinceCheck_ >= Downloader::spaceCheckBytes) {
                sinceCheck_ = 0;
                if (!keeps_(std::nullopt)) {
                    throw DownloadError::plain(DownloadErrorKind::insufficientDiskSpace);
                }
            }
        }

      private:
        resumable_download::TransferSink& inner_;
        const Keeps& keeps_;
        std::int64_t sinceCheck_ = 0;
    };

    std::shared_ptr<DownloadTransport> inner_;
    Keeps keeps_;
};

// Ends the reporter and its heartbeat on every way out of a fetch, so nothing is reported after.
struct ReporterEnd {
    std::shared_ptr<ProgressReporter> reporter;
    std::optional<std::jthread> heartbeat;
    ~ReporterEnd() {
        reporter->end();
        if (heartbeat) {
            heartbeat->request_stop();
        }
    }
};

}  // namespace

struct Downloader::Transferred {
    std::filesystem::path file;
    bool joined = false;
    std::optional<ServedFile> served;
};

Downloader::Downloader(std::filesystem::path stagingDirectory, std::shared_ptr<HTTPSession> session,
                       std::int64_t minimumFreeBytes, SignatureReading signatureState,
                       CachedSignature cachedSignature, double retryPause,
                       Surroundings surroundings)
    : stagingDirectory_(std::move(stagingDirectory)),
      session_(std::move(session)),
      minimumFreeBytes_(minimumFreeBytes),
      signatureState_(std::move(signatureState)),
      cachedSignature_(std::move(cachedSignature)),
      retryPause_(retryPause),
      surroundings_(std::move(surroundings)) {
    if (!signatureState_) {
        signatureState_ = [](const std::filesystem::path& bundle, std::stop_token stop) {
            auto state = TrustPolicy::systemState(SignatureTools::over(MacTools::live(), stop),
                                                  bundle);
            if (stop.stop_requested()) {
                throw CancelledError();
            }
            return state;
        };
    }
    if (!cachedSignature_) {
        cachedSignature_ = [](const std::filesystem::path& bundle) {
            return SignatureCache::shared().cached(bundle);
        };
    }
    if (!surroundings_.connections) {
        surroundings_.connections = ConnectionLog::none();
    }
    if (!surroundings_.diskSpace) {
        surroundings_.diskSpace = DiskSpace::system();
    }
    if (!surroundings_.clock) {
        surroundings_.clock = Clock::system();
    }
}

bool Downloader::keepsFloor(std::optional<std::int64_t> available) const noexcept {
    if (!available) {
        return minimumFreeBytes_ != std::numeric_limits<std::int64_t>::max();
    }
    return minimumFreeBytes_ < *available;
}

// --- Fetching ---

DownloadedArtifact Downloader::fetch(const AvailableUpdate& update, Progress onProgress,
                                     std::stop_token stop,
                                     std::shared_ptr<RunPause> runPause) const {
    // Address.
    const auto& own = update.release.downloadURL;
    if (!own) {
        throw DownloadError::plain(DownloadErrorKind::noDownloadURL);
    }
    const auto ownHost = [&]() -> std::optional<std::string> {
        if (own->host().empty()) {
            return std::nullopt;
        }
        return own->host();
    };
    Url address = *own;
    if (own->scheme() != "https") {
        const auto secure = secureVariant(*own);
        if (!secure) {
            throw DownloadError::insecureTransport(ownHost(), false);
        }
        address = *secure;
    }
    const bool upgraded = !(address == *own);

    // Integrity, before anything is touched.
    requireIntegrity(update, stop);
    const bool proved = hasPublishedProof(update);

    // Disk space, on the volume the staging folder is (or will be) on.
    if (!keepsFloor(surroundings_.diskSpace->availableBytes(existingAncestor(stagingDirectory_)))) {
        throw DownloadError::plain(DownloadErrorKind::insufficientDiskSpace);
    }

    // Staging folder, emptied of what an earlier fetch left.
    const auto folder = stagingDirectory_ / FilesystemKey::component(update.app.id);
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::create_directories(folder);

    try {
        HTTPRequest request;
        request.url = address;
        request.timeout = requestTimeout;
        request.headers.set("User-Agent", QuellmarkUserAgent::value());

        std::optional<std::int64_t> expected;
        std::optional<std::uint64_t> expectedBytes;
        if (update.release.fileSizeBytes && *update.release.fileSizeBytes > 0) {
            expected = update.release.fileSizeBytes;
            expectedBytes = static_cast<std::uint64_t>(*update.release.fileSizeBytes);
        }
        ReporterEnd ending{ProgressReporter::make(std::move(onProgress), expected,
                                                  surroundings_.clock),
                           std::nullopt};
        ending.heartbeat = ending.reporter->startHeartbeat();
        const auto& reporter = ending.reporter;

        std::optional<DownloadError> insecureVariant;
        if (upgraded) {
            insecureVariant = DownloadError::insecureTransport(ownHost(), true);
        }

        auto transferred = transfer(request, address, folder, update.app.id, reporter,
                                    insecureVariant, proved, expectedBytes, stop, runPause);

        const auto artifact = [&](const Transferred& t, const std::string& digest,
                                  bool needsRotatedKeyProof) {
            std::error_code sizeError;
            const auto size = std::filesystem::file_size(t.file, sizeError);
            return DownloadedArtifact(Url::fileUrl(t.file), archive_format::of(Url::fileUrl(t.file)),
                                      sizeError ? 0 : static_cast<std::int64_t>(size), digest,
                                      std::nullopt, needsRotatedKeyProof, t.served,
                                      !proved && !needsRotatedKeyProof);
        };

        std::string digest = sha256Hex(transferred.file);
        std::optional<DownloadError> failure;
        try {
            verifyPublished(transferred.file, digest, update);
            return artifact(transferred, digest, false);
        } catch (const DownloadError& error) {
            const bool retried = error.kind() == DownloadErrorKind::checksumMismatch ||
                                 error.kind() == DownloadErrorKind::signatureInvalid;
            if (!retried) {
                throw;
            }
            failure = error;
        }

        // A body joined from several attempts may hold bytes of two different files: fetch it
        // once more from the start.
        if (transferred.joined) {
            std::error_code ignored;
            std::filesystem::remove(transferred.file, ignored);
            reporter->startOver();
            transferred = transfer(request, address, folder, update.app.id, reporter,
                                   insecureVariant, proved, expectedBytes, stop, runPause);
            digest = sha256Hex(transferred.file);
            try {
                verifyPublished(transferred.file, digest, update);
                return artifact(transferred, digest, false);
            } catch (const DownloadError& error) {
                if (error.kind() != DownloadErrorKind::signatureInvalid) {
                    throw;
                }
                failure = error;
            }
        }

        if (failure->kind() != DownloadErrorKind::signatureInvalid) {
            throw *failure;
        }
        if (mayProveRotatedKey(update, transferred.file, stop)) {
            return artifact(transferred, digest, true);
        }
        throw SignatureFailure(transferred.served);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        throw;
    }
}

Downloader::Transferred Downloader::transfer(const HTTPRequest& request, const Url& address,
                                             const std::filesystem::path& folder,
                                             const std::string& app,
                                             const std::shared_ptr<ProgressReporter>& reporter,
                                             const std::optional<DownloadError>& insecureVariant,
                                             bool proved, std::optional<std::uint64_t> expectedBytes,
                                             std::stop_token stop,
                                             const std::shared_ptr<RunPause>& runPause) const {
    const auto working = folder / ("download-" + Uuid::random().string());

    const auto session = std::make_shared<SessionDownloadTransport>(
        session_, surroundings_.connections, std::optional<std::string>(app), expectedBytes);
    const auto spaceFolder = folder;
    auto transport = std::make_shared<FloorKeepingTransport>(
        session, [this, spaceFolder](std::optional<std::int64_t> needed) {
            const auto available = surroundings_.diskSpace->availableBytes(spaceFolder);
            if (available && needed) {
                return keepsFloor(*available - *needed);
            }
            return keepsFloor(available);
        });
    const auto clock = surroundings_.clock;
    const double base = retryPause_;
    ResumableDownload::Pause pause = [clock, base](int n, std::stop_token pauseStop) {
        const double seconds = std::max(0.0, base * std::pow(3.0, std::max(0, n - 1)));
        const auto length = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds));
        if (!clock->sleepFor(length, pauseStop)) {
            throw CancelledError();
        }
    };
    const ResumableDownload download(transport, std::move(pause), reporter, runPause);
    const auto outcome = download.run(request, working, insecureVariant, stop);

    if (outcome.kind == ResumableDownload::Outcome::Kind::refused) {
        if (insecureVariant) {
            throw *insecureVariant;
        }
        throw DownloadError::badStatus(outcome.head.status);
    }

    const auto discard = [&] {
        std::error_code ignored;
        std::filesystem::remove(working, ignored);
    };
    const auto type = mimeType(outcome.head);
    if (type.starts_with("text/") || type == "application/json" || type == "application/xml") {
        discard();
        if (insecureVariant) {
            throw *insecureVariant;
        }
        throw DownloadError::plain(DownloadErrorKind::unsafeResponse);
    }
    // Only its clean end vouches for a body of no announced length; without a published proof
    // nothing would tell a cut one from a whole one.
    if (outcome.lengthUnknown && !proved) {
        discard();
        throw DownloadError::plain(DownloadErrorKind::missingIntegrity);
    }

    auto name = suggestedFilename(outcome.head);
    if (!name) {
        name = address.lastPathComponent();
    }
    const std::string component = std::filesystem::path(*name).filename().string();
    if (component.empty() || component == "." || component == ".." ||
        component.find('\0') != std::string::npos) {
        discard();
        throw DownloadError::plain(DownloadErrorKind::unsafeResponse);
    }

    const auto final = folder / component;
    {
        std::error_code ignored;
        std::filesystem::remove_all(final, ignored);
    }
    std::filesystem::rename(working, final);

    std::error_code sizeError;
    const auto size = std::filesystem::file_size(final, sizeError);
    const std::int64_t bytes = sizeError ? 0 : static_cast<std::int64_t>(size);
    std::optional<ServedFile> served;
    const auto probe = servedFile(outcome.head);
    if (probe.served) {
        served = *probe.served;
        served->contentLength = bytes >= 1 ? std::optional<std::int64_t>(bytes) : std::nullopt;
    }
    return {final, outcome.joined, served};
}

// --- Integrity proofs ---

bool Downloader::hasPublishedProof(const AvailableUpdate& update) {
    return present(update.release.sha256) || present(update.release.sha512) ||
           (present(update.release.edSignature) && present(update.app.sparklePublicEDKey));
}

SignatureState Downloader::installedSignature(const AvailableUpdate& update,
                                              std::stop_token stop) const {
    const auto bundle = update.app.path.filePath();
    if (auto cached = cachedSignature_(bundle)) {
        return *cached;
    }
    if (stop.stop_requested()) {
        throw CancelledError();
    }
    auto state = signatureState_(bundle, stop);
    if (stop.stop_requested()) {
        throw CancelledError();
    }
    return state;
}

void Downloader::requireIntegrity(const AvailableUpdate& update, std::stop_token stop) const {
    // An app that names its key promised signed updates: neither a checksum from the same feed
    // nor the code-signing team stands in for the signature.
    if (present(update.app.sparklePublicEDKey) && !present(update.release.edSignature)) {
        throw DownloadError::plain(DownloadErrorKind::signatureMissing);
    }
    if (hasPublishedProof(update)) {
        return;
    }
    // Without a published proof only the developer's continuity vouches for the download: the
    // installed copy's team, or its embedded signature's team where codesign could not answer.
    const auto team = installedSignature(update, stop).continuityTeam();
    if (!team || team->empty()) {
        throw DownloadError::plain(DownloadErrorKind::missingIntegrity);
    }
}

void Downloader::verifyPublished(const std::filesystem::path& file, std::string_view sha256,
                                 const AvailableUpdate& update) {
    const auto& release = update.release;
    if (present(release.sha256) && asciiLower(*release.sha256) != asciiLower(sha256)) {
        throw DownloadError::plain(DownloadErrorKind::checksumMismatch);
    }
    if (present(release.sha512)) {
        verifySHA512(file, *release.sha512);
    }
    if (present(release.edSignature) && present(update.app.sparklePublicEDKey)) {
        verifyEdDSA(file, *release.edSignature, *update.app.sparklePublicEDKey);
    }
}

bool Downloader::mayProveRotatedKey(const AvailableUpdate& update,
                                    const std::filesystem::path& download,
                                    std::stop_token stop) const {
    // By the name's ending, so a package named only ".pkg" counts as one too.
    const auto name = asciiLower(download.filename().string());
    if (name.ends_with(".pkg") || name.ends_with(".mpkg")) {
        return false;
    }
    if (SparkleKeyRotation::verifiesBeforeExtraction(update.app.path.filePath())) {
        return false;
    }
    return isValidWithTeam(installedSignature(update, stop));
}

std::string Downloader::sha256Hex(const std::filesystem::path& file) {
    return signed_file::digestHex(file, signed_file::FileDigest::sha256);
}

void Downloader::verifySHA512(const std::filesystem::path& file, std::string_view expectedBase64) {
    const auto expected = signed_file::decodeBase64(expectedBase64);
    if (!expected) {
        throw DownloadError::plain(DownloadErrorKind::checksumMismatch);
    }
    if (signed_file::digestBytes(file, signed_file::FileDigest::sha512) != *expected) {
        throw DownloadError::plain(DownloadErrorKind::checksumMismatch);
    }
}

void Downloader::verifyEdDSA(const std::filesystem::path& file, std::string_view signatureBase64,
                             std::string_view publicKeyBase64) {
    const auto signature = signed_file::decodeEd25519Signature(signatureBase64);
    const auto key = signed_file::decodeEd25519PublicKey(publicKeyBase64);
    if (!signature || !key || !signed_file::verifiesEd25519(file, *signature, *key)) {
        throw DownloadError::plain(DownloadErrorKind::signatureInvalid);
    }
}

// --- Address probes ---

ServedFileProbe Downloader::servedFile(const Url& url, const Probe& probe, std::stop_token stop) {
    const auto address = probeAddress(url);
    if (!address) {
        return ServedFileProbe::unreachable();
    }
    auto request = probeRequest(*address);
    request.headers.set("Accept-Encoding", "identity");
    const auto answer = sendProbe(request, probe, stop);
    if (!answer) {
        return ServedFileProbe::unreachable();
    }
    return servedFile(*answer);
}

ServedFileProbe Downloader::servedFile(const HTTPResponseHead& answer) {
    if (answer.status < 200 || answer.status > 299 || !endsOnHttps(answer)) {
        return ServedFileProbe::unreachable();
    }
    ServedFile file;
    if (const auto length = nonEmptyHeader(answer, "Content-Length")) {
        std::string_view digits(*length);
        if (!digits.empty() && digits.front() == '+') {
            digits.remove_prefix(1);
        }
        std::int64_t value = 0;
        const auto* end = digits.data() + digits.size();
        const auto parsed = std::from_chars(digits.data(), end, value);
        if (!digits.empty() && parsed.ec == std::errc() && parsed.ptr == end && value >= 1) {
            file.contentLength = value;
        }
    }
    file.lastModified = nonEmptyHeader(answer, "Last-Modified");
    file.etag = nonEmptyHeader(answer, "ETag");
    file.finalURL = answer.url;
    return ServedFileProbe::answered(std::move(file));
}

TemplatedDownload::Answer Downloader::templatedFile(const Url& url, const Probe& probe,
                                                    std::stop_token stop) {
    const auto address = probeAddress(url);
    if (!address) {
        return TemplatedDownload::Answer::unknown;
    }
    auto request = probeRequest(*address);
    const auto first = templatedFileAnswer(sendProbe(request, probe, stop));
    if (first != TemplatedDownload::Answer::missing || !probe.session) {
        return first;
    }
    // Some servers answer HEAD with 404 for a file a GET serves: ask for its first byte only.
    request.method = "GET";
    request.headers.set("Range", "bytes=0-0");
    ConnectionWatch watch(ConnectionRoute::fixed(ConnectionPurpose::download), probe.connections,
                          probe.app);
    HeadOnly receiver;
    try {
        probe.session->send(request, watch, stop, probeLimits(), receiver);
    } catch (const HeadOnly::Enough&) {
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return TemplatedDownload::Answer::unknown;
    }
    return templatedFileAnswer(receiver.head());
}

std::vector<std::string> Downloader::servedFileNames(const Url& url, const Probe& probe,
                                                     std::stop_token stop) {
    const auto address = probeAddress(url);
    if (!address) {
        return {};
    }
    const auto answer = sendProbe(probeRequest(*address), probe, stop);
    if (!answer) {
        return {};
    }
    return servedFileNamesFrom(*answer);
}

// --- Address rules ---

std::optional<Url> Downloader::secureVariant(const Url& url) {
    if (url.scheme() != "http" || url.host().empty()) {
        return std::nullopt;
    }
    if (url.port() && *url.port() != 80) {
        return std::nullopt;
    }
    // Rebuild from the written form so user information, path, query and fragment stay exactly
    // as they were; only the scheme changes and an explicit ":80" goes.
    const std::string& text = url.string();
    const auto authorityStart = text.find("://");
    if (authorityStart == std::string::npos) {
        return std::nullopt;
    }
    const auto begin = authorityStart + 3;
    auto end = text.find_first_of("/?#", begin);
    if (end == std::string::npos) {
        end = text.size();
    }
    std::string authority = text.substr(begin, end - begin);
    if (url.port()) {
        const auto colon = authority.rfind(':');
        const auto bracket = authority.rfind(']');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
            authority.erase(colon);
        }
    }
    return Url::parse("https://" + authority + text.substr(end));
}

bool Downloader::addressDidNotAnswer(URLErrorKind error, bool answered) noexcept {
    if (answered) {
        return false;
    }
    switch (error) {
        case URLErrorKind::unsupportedURL:
        case URLErrorKind::cannotFindHost:
        case URLErrorKind::cannotConnectToHost:
        case URLErrorKind::dnsLookupFailed:
            return true;
        default:
            return false;
    }
}

bool Downloader::showsNoSecureVariant(URLErrorKind /*error*/, bool answered) noexcept {
    return !answered;
}

}  // namespace quellmark
