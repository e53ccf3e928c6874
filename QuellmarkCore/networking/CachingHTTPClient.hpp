#pragma once
// The main HTTP client: a conditional-GET cache on disk, GitHub's token and rate limits, and a
// small POST.
//
// GET flow, in short: GitHub API answers confirmed within 600 s (token) or 2,400 s (anonymous) are
// served from disk without asking; a host that answered with a rate limit is not asked again until
// its wait is over; otherwise the request goes out with the stored entity tag, a 304 reuses the
// stored body, a transient network error is retried once after 1 s, and when the exchange fails a
// stored body is served if it is young enough (7 days by default, 1 day after an error status).
// A stopped request is never answered from the cache: it throws `CancelledError`. Every GET reads
// at most `largestAnswer` bytes (or the caller's lower `RequestContext::largestAnswer`) and ends by
// `longestRequest`, its one repeat included; an answer over the limit is refused and not stored.
// The token goes only to GitHub's API host over https; a token GitHub refuses is dropped for the
// rest of the launch and the request is repeated anonymously.
//
// Cache files: "<sha256 of the key URL>.body" (the bytes as received; its modification date is when
// the server last confirmed it) and "<key>.etag", each written atomically (temporary file and
// rename) but never flushed to disk: a cache can be rebuilt. Failures to read or write them are
// never reported; they only decide whether the cache can help.
//
// Thread contract: one instance serves any number of threads at once. `lock_` guards the blocks
// and the refused-token fingerprint; `keepLock_` guards `keeps_` and the set of entries being
// written, and is only held to check and mark them, never across file I/O. One entry is written by
// one request at a time: a request that finds its entry being written leaves it to the other (the
// two answers are equally fresh), so a body and its entity tag always come from one answer. No lock
// is held across a network exchange, and the two are never held together.

#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/networking/GitHubAPIAllowance.hpp"
#include "QuellmarkCore/networking/GitHubTokenCheck.hpp"
#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/support/Clock.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quellmark {

class CachingHTTPClient final : public HTTPClient {
  public:
    struct Options {
        std::filesystem::path cacheDirectory;
        /// Sends requests without the token, and POSTs. Null: the shared session.
        std::shared_ptr<HTTPSession> session;
        /// How old a stored body may be and still be served when a request fails.
        std::chrono::seconds maximumStaleAge{604'800};
        /// The clock of rate-limit blocks and of the retry pause. Null: the system clock.
        std::shared_ptr<Clock> clock;
        /// The configured GitHub token, read afresh for every request. Null: never a token.
        std::function<std::optional<std::string>()> gitHubToken;
        /// Fed from anonymous GitHub API answers. Null: an allowance of this client's own.
        std::shared_ptr<GitHubAPIAllowance> gitHubAllowance;
        /// Null: no log.
        std::shared_ptr<ConnectionLog> connections;
        ConnectionRoute route = ConnectionRoute::check();
        /// The most bytes (after decoding) a GET answer may have.
        std::uint64_t largestAnswer = defaultLargestAnswer;
        /// The longest a GET may take in all, its one repeat included.
        std::chrono::milliseconds longestRequest = defaultLongestRequest;
    };

    /// Entries not confirmed for this long are removed by `pruneCache`.
    static constexpr std::chrono::seconds unusedCacheLifetime{2'592'000};
    /// The answer of a POST, and of the token check, is capped at this many bytes.
    static constexpr std::uint64_t largestPostAnswer = 1'048'576;
    /// The default cap of a GET answer; callers that know the size of what they read pass less.
    static constexpr std::uint64_t defaultLargestAnswer = 64ull * 1024 * 1024;
    /// The default overall deadline of a GET (the no-progress time-out is 20 s).
    static constexpr std::chrono::milliseconds defaultLongestRequest{180'000};

    /// Creates the cache folder (and its parents) if it can; a failure only leaves the cache
    /// unused.
    explicit CachingHTTPClient(Options options);

    /// "HTTPCache" in the application support folder: the main instance's cache.
    static std::filesystem::path mainCacheDirectory();

    /// True exactly for https addresses on GitHub's API host with no explicit port, compared as
    /// the address is written.
    static bool admitsGitHubToken(const Url& url);

    /// The cache key of an address: SHA-256 of its full text, in lower-case hexadecimal.
    static std::string cacheKey(const Url& url);

    /// A stored entity tag as it is sent back in "If-None-Match": the file's text without spaces,
    /// tabs or line breaks at either end; nothing when that is empty or still holds a line break
    /// or a NUL, which no header value may (a tag file anyone can write must not add a header).
    static std::optional<std::string> revalidationTag(std::string_view stored);

    /// The stored body for `url`, without network or age check.
    std::optional<Bytes> cachedBody(const Url& url) const;

    /// From now on the cache is read but never written, touched or trimmed. Returns after any
    /// write under way has ended. There is no way back.
    void stopKeeping();

    /// Removes entries not confirmed since `now - unusedCacheLifetime` (an entity tag goes with its
    /// body). Never fails; an unreadable folder changes nothing.
    static void pruneCache(const std::filesystem::path& folder, Date now);

    /// Asks GitHub whether `token` works. Never fails: no usable answer is `unreachable`.
    GitHubTokenCheck checkGitHubToken(const std::string& token, std::stop_token stop = {},
                                      const RequestContext& context = {});

    /// Whether an answer is a rate-limit refusal (429, or 403 with "X-RateLimit-Remaining" exactly
    /// "0") and the wait it names; `now` is the wall time to read "X-RateLimit-Reset" against.
    static std::optional<HTTPError> rateLimit(const HTTPResponseHead& response, Date now);
    /// Blocks a key for that many seconds (60 when absent), replacing any earlier block.
    void block(const std::string& key, std::optional<std::int64_t> seconds);
    /// Whole seconds (at least 1) the key stays blocked; absent when it is not.
    std::optional<std::int64_t> secondsBlocked(const std::string& key);

  protected:
    std::optional<Bytes> performGet(const Url& url, std::stop_token stop,
                                    const RequestContext& context) override;
    std::optional<HTTPResponseBody> performGetResponse(const Url& url, std::stop_token stop,
                                                       const RequestContext& context) override;
    std::optional<Bytes> performGetKeyed(const Url& url, const Url& cacheKey, std::stop_token stop,
                                         const RequestContext& context) override;
    GitHubCredential currentGitHubCredential() const override;
    std::optional<Bytes> performPost(const Url& url, const Bytes& body,
                                     std::string_view contentType, std::stop_token stop,
                                     const RequestContext& context) override;

  private:
    struct Exchange;
    class EntryWrite;
    HTTPResponseBody response(const Url& url, const Url& cacheKeyUrl, bool revalidate,
                              std::stop_token stop, const RequestContext& context);
    HTTPResponseBody exchange(const Exchange& exchange, std::stop_token stop,
                              const RequestContext& context);
    HTTPSession::Response sendWithOneRepeat(HTTPSession& session, const HTTPRequest& request,
                                            HTTPTransferDelegate& delegate, std::stop_token stop,
                                            const HTTPSession::Limits& limits);
    HTTPResponseBody staleFallback(const std::filesystem::path& bodyFile, std::exception_ptr error);

    std::optional<std::string> tokenFor(const Url& url) const;
    std::optional<std::string> configuredToken() const;
    void forgiveRefusal(const std::string& token);

    std::filesystem::path cacheDirectory_;
    std::shared_ptr<HTTPSession> session_;
    std::shared_ptr<HTTPSession> tokenSession_;
    std::chrono::seconds maximumStaleAge_;
    std::uint64_t largestAnswer_;
    std::chrono::milliseconds longestRequest_;
    std::shared_ptr<Clock> clock_;
    std::function<std::optional<std::string>()> gitHubToken_;
    std::shared_ptr<GitHubAPIAllowance> gitHubAllowance_;
    std::shared_ptr<ConnectionLog> connections_;
    ConnectionRoute route_;

    mutable std::mutex lock_;
    std::map<std::string, std::chrono::steady_clock::time_point> blockedUntil_;
    std::optional<std::string> refusedFingerprint_;

    std::mutex keepLock_;
    std::condition_variable writesEnded_;
    bool keeps_ = true;
    std::set<std::string> entriesBeingWritten_;
};

}  // namespace quellmark
