#pragma once
// A loopback HTTP or HTTPS server whose every answer is scripted by the test.
//
// Threads: the server answers on its own worker threads from construction until destruction.
// Scripting (`on`, `get`, ...) and reading (`requests`, `failures`) may happen from any thread at
// any time; a request is matched against the scripts as they stand when it arrives.
//
// Strict by default: a request with no script is answered 599 and, like a script marked
// `expectCalled()` / `times(n)` that was not met, fails the running test when the server is
// destroyed. `Strictness::record` only collects these into `failures()`.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark::testing {

class TestCertificateAuthority;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// One request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string path;   // without the query, still percent-encoded as sent
    std::string query;  // the raw text after '?', empty when none
    HttpHeaders headers;
    std::string body;

    /// First value of a header, compared case-insensitively; nullopt when absent.
    std::optional<std::string> header(std::string_view name) const;
    /// "GET /path?query" for messages.
    std::string line() const;
};

/// What a script answers. A handler receives it pre-filled from the script and may change it.
struct HttpReply {
    int status = 200;
    HttpHeaders headers;
    std::string body;
    /// Announces the whole body's length but closes the connection after this many bytes of it.
    std::optional<std::size_t> dropAfterBytes;

    void setHeader(std::string name, std::string value);
};

enum class Strictness { failTest, record };

class TestHttpServer {
  public:
    /// The answer to one method + path. Setters return *this so scripts read as one statement.
    class Route {
      public:
        Route& status(int code);
        Route& header(std::string name, std::string value);
        Route& body(std::string bytes);
        /// Waits this long before answering; ends early when the server stops.
        Route& delay(std::chrono::milliseconds wait);
        /// Honours "Range: bytes=a-b" / "bytes=a-" on the body: 206 with Content-Range, or 416.
        /// An "If-Range" that is not the answer's strong ETag or its Last-Modified sends the whole
        /// body instead (200).
        Route& ranges();
        /// Every answer announces its whole body's length but the connection closes after `bytes`
        /// bytes of it (after ranges are applied). A handler may set or clear
        /// `HttpReply::dropAfterBytes` per request instead.
        Route& dropAfter(std::size_t bytes);
        /// Sends the body with neither a length nor chunks: it ends when the server closes the
        /// connection, so a client cannot tell a cut body from a whole one.
        Route& withoutLength();
        /// Answers `code` with a Location header.
        Route& redirect(std::string location, int code = 302);
        /// Custom logic; runs after the delay, before ranges are applied.
        Route& handler(std::function<void(const RecordedRequest&, HttpReply&)> fn);
        /// Sends the body `chunkBytes` at a time with `interval` between pieces, as a chunked
        /// transfer (no Content-Length), so a client can be cancelled mid-transfer. Stops at once
        /// when the server stops.
        Route& chunkedSlowBody(std::size_t chunkBytes, std::chrono::milliseconds interval);
        /// Sends `chunkBytes` bytes ('e') every `interval`, as a chunked transfer that never ends
        /// on its own: a trickle (a byte now and then) or a flood (large chunks, no interval). Ends
        /// when the client leaves or the server stops. Replaces any body.
        Route& endlessBody(std::size_t chunkBytes, std::chrono::milliseconds interval);
        /// Answers a gzip body ("Content-Encoding: gzip") that inflates to `decodedBytes` zero
        /// bytes: a few kilobytes on the wire, however large decoded.
        Route& gzipBomb(std::size_t decodedBytes);
        /// The test fails unless this route was called at least once / exactly `n` times.
        Route& expectCalled();
        Route& times(int n);

        /// How many requests this route has answered so far.
        int callCount() const;

      private:
        friend class TestHttpServer;
        struct State;
        explicit Route(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    /// Plain HTTP on 127.0.0.1 and a free port.
    explicit TestHttpServer(Strictness strictness = Strictness::failTest);
    /// HTTPS with the authority's server certificate.
    explicit TestHttpServer(const TestCertificateAuthority& authority,
                            Strictness strictness = Strictness::failTest);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    /// Scripts `method` (upper case) on `path`. A path with '?' matches that exact query only;
    /// without, any query. Scripting the same method + path again replaces the answer (earlier
    /// expectations still count).
    Route& on(std::string method, std::string path);
    Route& get(std::string path) { return on("GET", std::move(path)); }
    Route& head(std::string path) { return on("HEAD", std::move(path)); }
    Route& post(std::string path) { return on("POST", std::move(path)); }
    Route& put(std::string path) { return on("PUT", std::move(path)); }

    int port() const;
    bool isHttps() const;
    /// "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no trailing slash.
    std::string baseUrl() const;
    /// `baseUrl() + path`.
    std::string url(std::string_view path) const;

    /// Every request so far, in arrival order (scripted or not).
    std::vector<RecordedRequest> requests() const;
    /// Requests with the given method and path (query ignored).
    std::vector<RecordedRequest> requestsTo(std::string_view method, std::string_view path) const;
    /// Blocks until a request with this method and path has arrived; false if none came within
    /// `patience` (a generous bound, only so that a broken test ends).
    bool waitForRequest(std::string_view method, std::string_view path,
                        std::chrono::milliseconds patience = std::chrono::minutes(1)) const;
    /// Unexpected requests and unmet expectations as sentences, as of now.
    std::vector<std::string> failures() const;

    /// Stops answering; pending delays and slow bodies end at once. Called by the destructor.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quellmark::testing
