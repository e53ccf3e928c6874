#include "QuellmarkCore/downloads/DownloadError.hpp"

#include <stdexcept>

namespace quellmark {

namespace {

std::string describeDownloadError(DownloadErrorKind kind, const std::optional<std::string>& host,
                                  bool secureAttempted, std::int64_t status) {
    std::string text(downloadErrorKindName(kind));
    if (kind == DownloadErrorKind::insecureTransport) {
        text += "(host: " + (host ? *host : std::string("nil")) +
                ", secureAttempted: " + (secureAttempted ? "true" : "false") + ")";
    } else if (kind == DownloadErrorKind::badStatus) {
        text += "(" + std::to_string(status) + ")";
    }
    return text;
}

}  // namespace

DownloadError::DownloadError(DownloadErrorKind kind, std::optional<std::string> host,
                             bool secureAttempted, std::int64_t status)
    : KindedError(kind, describeDownloadError(kind, host, secureAttempted, status)),
      host_(std::move(host)),
      secureAttempted_(secureAttempted),
      status_(status) {}

DownloadError DownloadError::insecureTransport(std::optional<std::string> host,
                                               bool secureAttempted) {
    return DownloadError(DownloadErrorKind::insecureTransport, std::move(host), secureAttempted, 0);
}

DownloadError DownloadError::badStatus(std::int64_t status) {
    return DownloadError(DownloadErrorKind::badStatus, std::nullopt, false, status);
}

DownloadError DownloadError::plain(DownloadErrorKind kind) {
    if (kind == DownloadErrorKind::insecureTransport || kind == DownloadErrorKind::badStatus) {
        throw std::invalid_argument("this download error needs its payload");
    }
    return DownloadError(kind, std::nullopt, false, 0);
}

bool operator==(const DownloadError& a, const DownloadError& b) noexcept {
    return a.kind() == b.kind() && a.host_ == b.host_ &&
           a.secureAttempted_ == b.secureAttempted_ && a.status_ == b.status_;
}

std::string_view downloadErrorKindName(DownloadErrorKind kind) noexcept {
    switch (kind) {
        case DownloadErrorKind::insecureTransport: return "insecureTransport";
        case DownloadErrorKind::badStatus: return "badStatus";
        case DownloadErrorKind::noDownloadURL: return "noDownloadURL";
        case DownloadErrorKind::unsafeResponse: return "unsafeResponse";
        case DownloadErrorKind::checksumMismatch: return "checksumMismatch";
        case DownloadErrorKind::signatureInvalid: return "signatureInvalid";
        case DownloadErrorKind::signatureMissing: return "signatureMissing";
        case DownloadErrorKind::missingIntegrity: return "missingIntegrity";
        case DownloadErrorKind::insufficientDiskSpace: return "insufficientDiskSpace";
    }
    return "unknown";
}

SignatureFailure::SignatureFailure(std::optional<ServedFile> served)
    : QuellmarkError("signatureInvalid"), served_(std::move(served)) {}

}  // namespace quellmark
