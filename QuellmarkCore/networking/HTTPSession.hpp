#pragma once
// The transport under every HTTP client: libcurl with one share handle per session, so that
// connections, DNS answers and TLS sessions are reused across threads and requests, and a pool of
// multi handles. The system's certificate bundle is read once per process and each session's
// certificate store is made once, at its first secure connection, and shared by all of them
// (parsing the bundle costs more than a loopback exchange).
//
// Redirects are followed here, one hop at a time, so that the request's delegate can change (or
// refuse) each next request — the GitHub token guard takes the token off a hop that leaves GitHub's
// API. Only http and https are ever fetched, and a transfer that has reached https never steps
// down to plain http. Stopping the caller's stop token ends a transfer at once (the transfer's poll
// is woken and a progress callback aborts it) with `CancelledError`.
//
// Thread contract: `send` may be called from any number of threads at once; the share handle's
// locks serialise libcurl's shared caches, and each multi handle serves one transfer at a time
// (taken from and given back to the pool under `poolLock`). Nothing is held across calls but
// those caches.

#include "QuellmarkCore/networking/HTTPTransfer.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

/// Takes one transfer's answer as it arrives instead of letting the session collect the body: the
/// head of the answer the transfer ends with, then its body a block at a time.
class HTTPBodyReceiver {
  public:
    virtual ~HTTPBodyReceiver();
    /// The final answer's head, before any of its body; never an interim answer, never a redirect
    /// that was followed. A redirect the delegate declined arrives here once declined, without
    /// its body.
    virtual void receiveHead(const HTTPResponseHead& head) = 0;
    /// Bytes of the body as libcurl delivers them (decoded). May throw: the transfer stops at once
    /// and `send` throws that error rather than the transport's own.
    virtual void receiveBody(std::span<const std::byte> bytes) = 0;
};

class HTTPSession {
  public:
    struct Configuration {
        /// PEM file of certificate authorities trusted in addition to the system's (a company
        /// proxy's own CA, or a test CA).
        std::optional<std::filesystem::path> extraCertificateAuthorities;
        /// libcurl connect-to overrides, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT": the request
        /// keeps its host name (TLS name checks, Host header) but connects elsewhere. Chosen by
        /// whoever configured the session, so a name listed here keeps the class of its name
        /// (below) wherever it connects.
        std::vector<std::string> connectTo;
        /// Name lookups answered in advance, "HOST:PORT:ADDRESS", as if the DNS had answered
        /// them (libcurl's resolve list).
        std::vector<std::string> resolve;
    };

    /// What a transfer may read, and for how long.
    struct Limits {
        /// An answer body larger than this (announced, or received after decoding any
        /// Content-Encoding) fails with `URLError(dataLengthExceedsMaximum)`.
        std::optional<std::uint64_t> maximumBodyBytes;
        /// The whole transfer, redirects included, fails with `URLError(timedOut)` when it has not
        /// ended by then (besides the request's no-progress time-out).
        std::optional<std::chrono::steady_clock::time_point> deadline;
        /// Stop reading at the head of any answer outside 200 to 299 that is not followed as a
        /// redirect; the answer then comes back with an empty body.
        bool readsBodyOnlyOnSuccess = false;
        /// Take the body as sent: no Accept-Encoding is offered and a Content-Encoding is not
        /// decoded, so the bytes received are the bytes on the wire (and the body cap counts them).
        bool takesBytesAsSent = false;
        /// A transfer that began on a public address never follows a redirect to a loopback,
        /// private or link-local one: not to a host named so (an address of those ranges,
        /// "localhost"), and not to a name that resolves there (checked on the connection, before
        /// the request is sent). Such a redirect is not followed and is the answer, as when the
        /// delegate declines it. A transfer that began on such an address may stay there.
        bool keepsRedirectsOffLocalNetworks = false;
        /// Only https is spoken, on the first request and on every hop (libcurl is told so too):
        /// a plain http address fails with `URLError(unsupportedURL)` before any connection.
        bool httpsOnly = false;
    };

    struct Response {
        HTTPResponseHead head;
        Bytes body;
    };

    explicit HTTPSession(Configuration configuration = {});
    ~HTTPSession();
    HTTPSession(const HTTPSession&) = delete;
    HTTPSession& operator=(const HTTPSession&) = delete;

    /// The program's shared session, with the system's certificate authorities only.
    static std::shared_ptr<HTTPSession> shared();

    const Configuration& configuration() const noexcept;

    /// How many times this process has read the system's certificate bundle (once, when it could
    /// be read; every session shares that reading).
    static std::size_t systemCertificateBundleReads() noexcept;

    /// A loopback, private, unique-local or link-local address, or an unspecified one (which
    /// reaches this computer): 0/8, 127/8, 10/8, 172.16/12, 192.168/16, 169.254/16, ::, ::1,
    /// fc00::/7, fe80::/10, and IPv4 addresses mapped into IPv6. False for names and for anything
    /// that does not parse as an address.
    static bool isLocalNetworkAddress(std::string_view address);
    /// "localhost", a name under ".localhost", or an address that `isLocalNetworkAddress`.
    static bool isLocalNetworkHost(std::string_view host);

    /// Sends `request`, following redirects through `delegate`, and returns the final answer (any
    /// status). Throws `URLError` for transport failures (`secureConnectionFailed` for a redirect
    /// from https to plain http) and `CancelledError` when stopped. The delegate hears the
    /// transfer's metrics once, at the end, in every case.
    Response send(const HTTPRequest& request, HTTPTransferDelegate& delegate, std::stop_token stop,
                  const Limits& limits);
    /// `send` with no limits.
    Response send(const HTTPRequest& request, HTTPTransferDelegate& delegate, std::stop_token stop);
    /// `send` that streams the final answer into `receiver` (the returned body stays empty). The
    /// body cap counts the streamed bytes. A receiver's error ends the transfer and is thrown as is,
    /// before a stop or a transport failure.
    Response send(const HTTPRequest& request, HTTPTransferDelegate& delegate, std::stop_token stop,
                  const Limits& limits, HTTPBodyReceiver& receiver);

  private:
    Response sendThrough(const HTTPRequest& request, HTTPTransferDelegate& delegate,
                         std::stop_token stop, const Limits& limits, HTTPBodyReceiver* receiver);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quellmark
