#pragma once
// The downloader's failures. They carry no wording for people: the failure wording turns them
// into sentences, so `what()` is the case name with its payload, for the log.
//
// Thread contract: plain values; any thread.

#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quellmark {

enum class DownloadErrorKind {
    /// Not https and no https form, or the https form showed the server has none.
    insecureTransport,
    /// The server answered with something that is not the file (0: the answer was not HTTP).
    badStatus,
    noDownloadURL,
    /// A web page, JSON or XML instead of a file, or an unusable served file name.
    unsafeResponse,
    checksumMismatch,
    signatureInvalid,
    /// The installed copy names its EdDSA key, and the release carries no signature (or an empty
    /// one): nothing else stands in for the proof its developer promised.
    signatureMissing,
    missingIntegrity,
    insufficientDiskSpace,
};

class DownloadError : public KindedError<DownloadErrorKind> {
  public:
    static DownloadError insecureTransport(std::optional<std::string> host, bool secureAttempted);
    static DownloadError badStatus(std::int64_t status);
    /// Any case without a payload (insecureTransport and badStatus are refused).
    static DownloadError plain(DownloadErrorKind kind);

    /// Meaningful for insecureTransport only.
    const std::optional<std::string>& host() const noexcept { return host_; }
    bool secureAttempted() const noexcept { return secureAttempted_; }
    /// Meaningful for badStatus only (0 otherwise).
    std::int64_t status() const noexcept { return status_; }

    /// Same case and same payload.
    friend bool operator==(const DownloadError& a, const DownloadError& b) noexcept;

  private:
    DownloadError(DownloadErrorKind kind, std::optional<std::string> host, bool secureAttempted,
                  std::int64_t status);
    std::optional<std::string> host_;
    bool secureAttempted_ = false;
    std::int64_t status_ = 0;
};

/// The stable case name ("checksumMismatch").
std::string_view downloadErrorKindName(DownloadErrorKind kind) noexcept;

/// Thrown instead of signatureInvalid once that verdict is final, keeping what the address served
/// so the caller can remember exactly which file failed. `what()` is "signatureInvalid".
class SignatureFailure : public QuellmarkError {
  public:
    explicit SignatureFailure(std::optional<ServedFile> served);

    const std::optional<ServedFile>& served() const noexcept { return served_; }
    /// Always signatureInvalid: the failure wording treats both alike.
    DownloadError error() const { return DownloadError::plain(DownloadErrorKind::signatureInvalid); }
    std::string description() const { return "signatureInvalid"; }

    friend bool operator==(const SignatureFailure& a, const SignatureFailure& b) {
        return a.served_ == b.served_;
    }

  private:
    std::optional<ServedFile> served_;
};

}  // namespace quellmark
