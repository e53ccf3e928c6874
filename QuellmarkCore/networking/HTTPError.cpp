#include "QuellmarkCore/networking/HTTPError.hpp"

#include <fmt/core.h>

#include <utility>

namespace quellmark {

namespace {

std::string describe(HTTPErrorKind kind, std::int64_t code,
                     std::optional<std::int64_t> retryAfter) {
    if (kind == HTTPErrorKind::status) {
        return fmt::format("The server answered with status {}.", code);
    }
    if (retryAfter) {
        return fmt::format("The server is limiting requests (retry after {} s).", *retryAfter);
    }
    return "The server is limiting requests.";
}

}  // namespace

HTTPError::HTTPError(HTTPErrorKind kind, std::int64_t code, std::optional<std::int64_t> retryAfter)
    : KindedError(kind, describe(kind, code, retryAfter)), code_(code), retryAfter_(retryAfter) {}

HTTPError HTTPError::status(std::int64_t code) {
    return HTTPError(HTTPErrorKind::status, code, std::nullopt);
}

HTTPError HTTPError::rateLimited(std::optional<std::int64_t> retryAfterSeconds) {
    return HTTPError(HTTPErrorKind::rateLimited, 0, retryAfterSeconds);
}

bool operator==(const HTTPError& a, const HTTPError& b) noexcept {
    if (a.kind() != b.kind())
        return false;
    if (a.kind() == HTTPErrorKind::status)
        return a.code_ == b.code_;
    return a.retryAfter_ == b.retryAfter_;
}

std::string_view urlErrorKindName(URLErrorKind kind) noexcept {
    switch (kind) {
        case URLErrorKind::cannotConnectToHost:
            return "cannotConnectToHost";
        case URLErrorKind::networkConnectionLost:
            return "networkConnectionLost";
        case URLErrorKind::timedOut:
            return "timedOut";
        case URLErrorKind::dnsLookupFailed:
            return "dnsLookupFailed";
        case URLErrorKind::cannotFindHost:
            return "cannotFindHost";
        case URLErrorKind::unsupportedURL:
            return "unsupportedURL";
        case URLErrorKind::resourceUnavailable:
            return "resourceUnavailable";
        case URLErrorKind::dataLengthExceedsMaximum:
            return "dataLengthExceedsMaximum";
        case URLErrorKind::secureConnectionFailed:
            return "secureConnectionFailed";
        case URLErrorKind::serverCertificateUntrusted:
            return "serverCertificateUntrusted";
        case URLErrorKind::tooManyRedirects:
            return "tooManyRedirects";
        case URLErrorKind::badServerResponse:
            return "badServerResponse";
        case URLErrorKind::unknown:
            return "unknown";
    }
    return "unknown";
}

namespace {

std::string urlErrorSentence(URLErrorKind kind) {
    switch (kind) {
        case URLErrorKind::cannotConnectToHost:
            return "Could not connect to the server.";
        case URLErrorKind::networkConnectionLost:
            return "The network connection was lost.";
        case URLErrorKind::timedOut:
            return "The request timed out.";
        case URLErrorKind::dnsLookupFailed:
            return "The server's name could not be looked up.";
        case URLErrorKind::cannotFindHost:
            return "A server with the specified host name could not be found.";
        case URLErrorKind::unsupportedURL:
            return "Unsupported URL.";
        case URLErrorKind::resourceUnavailable:
            return "The resource is unavailable.";
        case URLErrorKind::dataLengthExceedsMaximum:
            return "The answer is larger than allowed.";
        case URLErrorKind::secureConnectionFailed:
            return "A secure connection to the server could not be made.";
        case URLErrorKind::serverCertificateUntrusted:
            return "The server's certificate is not trusted.";
        case URLErrorKind::tooManyRedirects:
            return "The server redirected too many times.";
        case URLErrorKind::badServerResponse:
            return "The server's answer could not be read.";
        case URLErrorKind::unknown:
            return "The request failed.";
    }
    return "The request failed.";
}

}  // namespace

URLError::URLError(URLErrorKind kind, std::string detail)
    : KindedError(kind, urlErrorSentence(kind), std::move(detail)) {}

URLError& URLError::failingAt(std::optional<std::string> host,
                              std::optional<std::string> peerCertificateName) {
    failingHost_ = std::move(host);
    peerName_ = std::move(peerCertificateName);
    return *this;
}

bool URLError::isTransient() const noexcept {
    switch (kind()) {
        case URLErrorKind::cannotConnectToHost:
        case URLErrorKind::networkConnectionLost:
        case URLErrorKind::timedOut:
        case URLErrorKind::dnsLookupFailed:
        case URLErrorKind::cannotFindHost:
            return true;
        default:
            return false;
    }
}

}  // namespace quellmark
