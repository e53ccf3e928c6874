#pragma once
// The one way the core's readers fetch documents over HTTP.
//
// Readers hold an `HTTPClient` through a shared pointer, so the caching client, the size-capped
// security client and the request-status client can stand in for each other. Every operation but
// `gitHubCredential` blocks the calling worker thread and honours the stop token; implementations
// override the protected `perform…` members, and the public members stay the same for every caller.
//
// Thread contract: every public member may be called from any thread at once; implementations
// serialise their own state.

#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

using Bytes = std::vector<std::uint8_t>;

/// A successful answer's body and when the server last delivered or confirmed it.
struct HTTPResponseBody {
    Bytes data;
    /// Absent when the client knows nothing about freshness (no cache, or not an HTTP answer).
    std::optional<Date> confirmedAt;

    friend bool operator==(const HTTPResponseBody&, const HTTPResponseBody&) = default;
};

/// What a client would send to GitHub's REST API now.
enum class GitHubCredential { anonymous, token, refused };

/// Values that a caller binds for one operation and that travel with it to every request it makes.
/// Passed explicitly (work moves between pool threads, so nothing thread-local would follow it).
struct RequestContext {
    /// User-started work: skip the shortcut that answers GitHub API requests from a recent body.
    bool asksGitHubAfresh = false;
    /// The application on whose behalf the requests are made, for the connection log.
    std::optional<std::string> app;
    /// The most bytes (after decoding) the caller takes in one answer, where it knows less will do
    /// than the client's own limit; a larger answer fails with
    /// `URLError(dataLengthExceedsMaximum)`. Absent: the client's limit.
    std::optional<std::uint64_t> largestAnswer;
};

class HTTPClient {
  public:
    virtual ~HTTPClient();

    /// The body of `url`; absent when the client has no answer to give.
    std::optional<Bytes> get(const Url& url, std::stop_token stop = {},
                             const RequestContext& context = {});
    /// The body with the time it was last confirmed.
    std::optional<HTTPResponseBody> getResponse(const Url& url, std::stop_token stop = {},
                                                const RequestContext& context = {});
    /// Fetches `url` but keeps (and looks up) the answer under `cacheKey`.
    std::optional<Bytes> get(const Url& url, const Url& cacheKey, std::stop_token stop = {},
                             const RequestContext& context = {});
    /// What GitHub's API would receive now.
    GitHubCredential gitHubCredential() const;
    /// Sends `body` with the given Content-Type; the answer's body.
    std::optional<Bytes> post(const Url& url, const Bytes& body, std::string_view contentType,
                              std::stop_token stop = {}, const RequestContext& context = {});

  protected:
    virtual std::optional<Bytes> performGet(const Url& url, std::stop_token stop,
                                            const RequestContext& context) = 0;
    /// Default: `performGet`, with no confirmation time.
    virtual std::optional<HTTPResponseBody> performGetResponse(const Url& url, std::stop_token stop,
                                                               const RequestContext& context);
    /// Default: `performGet(url)`; the key is ignored by a client without a cache.
    virtual std::optional<Bytes> performGetKeyed(const Url& url, const Url& cacheKey,
                                                 std::stop_token stop,
                                                 const RequestContext& context);
    /// Default: anonymous.
    virtual GitHubCredential currentGitHubCredential() const;
    /// Default: throws `URLError(unsupportedURL)` at once, without any traffic.
    virtual std::optional<Bytes> performPost(const Url& url, const Bytes& body,
                                             std::string_view contentType, std::stop_token stop,
                                             const RequestContext& context);
};

}  // namespace quellmark
