#pragma once
// The failures an HTTP client reports: HTTP-level refusals (`HTTPError`) and transport failures
// (`URLError`). Neither carries wording for people: each caller words them for its context, so
// `what()` is a technical sentence for the log. Logic compares kinds and payloads only.

#include "QuellmarkCore/support/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quellmark {

enum class HTTPErrorKind {
    /// The server answered a status outside 200 to 299 that no other rule handled; 0 when a POST
    /// got an answer that is not an HTTP answer.
    status,
    /// Requests to this host are being limited (by the server, or by our memory of a refusal).
    rateLimited,
};

class HTTPError : public KindedError<HTTPErrorKind> {
  public:
    static HTTPError status(std::int64_t code);
    /// `retryAfterSeconds` absent when no wait was given; zero and negative values are kept.
    static HTTPError rateLimited(std::optional<std::int64_t> retryAfterSeconds);

    /// The status code; meaningful for `status` only (0 otherwise).
    std::int64_t statusCode() const noexcept { return code_; }
    /// The wait; meaningful for `rateLimited` only.
    std::optional<std::int64_t> retryAfterSeconds() const noexcept { return retryAfter_; }

    /// Same case and same payload.
    friend bool operator==(const HTTPError& a, const HTTPError& b) noexcept;

  private:
    HTTPError(HTTPErrorKind kind, std::int64_t code, std::optional<std::int64_t> retryAfter);
    std::int64_t code_ = 0;
    std::optional<std::int64_t> retryAfter_;
};

/// Transport failures, named after what callers need to tell apart. The first five are the
/// transient ones after which a GET is repeated once.
enum class URLErrorKind {
    cannotConnectToHost,
    networkConnectionLost,
    timedOut,
    dnsLookupFailed,
    cannotFindHost,
    unsupportedURL,
    resourceUnavailable,
    dataLengthExceedsMaximum,
    secureConnectionFailed,
    serverCertificateUntrusted,
    tooManyRedirects,
    badServerResponse,
    unknown,
};

class URLError : public KindedError<URLErrorKind> {
  public:
    /// `detail` is the library's own message, for the log only.
    explicit URLError(URLErrorKind kind, std::string detail = {});

    /// One of the five errors after which a request is worth one more try.
    bool isTransient() const noexcept;

    /// The host of the address that failed, when the client knew it.
    const std::optional<std::string>& failingHost() const noexcept { return failingHost_; }
    /// The name the server's certificate was issued to, when a secure connection could not be
    /// trusted and the certificate could be read.
    const std::optional<std::string>& peerCertificateName() const noexcept { return peerName_; }
    /// The same error with where it happened.
    URLError& failingAt(std::optional<std::string> host,
                        std::optional<std::string> peerCertificateName = std::nullopt);

  private:
    std::optional<std::string> failingHost_;
    std::optional<std::string> peerName_;
};

/// The stable name of a kind ("timedOut"), for logs and test messages.
std::string_view urlErrorKindName(URLErrorKind kind) noexcept;

}  // namespace quellmark
