#include "QuellmarkCore/networking/CachingHTTPClient.hpp"

#include "QuellmarkCore/networking/ConnectionWatch.hpp"
#include "QuellmarkCore/networking/Digest.hpp"
#include "QuellmarkCore/networking/GitHubAPI.hpp"
#include "QuellmarkCore/networking/GitHubTokenRedirectGuard.hpp"
#include "QuellmarkCore/networking/QuellmarkUserAgent.hpp"
#include "QuellmarkCore/networking/RateLimitFields.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace quellmark {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kFreshWithToken = 600s;
constexpr auto kFreshAnonymous = 2'400s;
constexpr auto kRequestTimeout = 20s;
constexpr auto kPauseBeforeRepeat = 1s;
constexpr auto kStaleLimitAfterErrorStatus = 86'400s;
constexpr std::int64_t kDefaultBlockSeconds = 60;
// Bodies larger than this are not read back from the cache (a defence against a damaged folder).
constexpr std::uintmax_t kLargestCachedBody = 256ull * 1024 * 1024;

std::string lowercasedAscii(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

Date systemNow() {
    return std::chrono::system_clock::now();
}

// --- cache files: every failure reads as "the cache cannot help" ---

std::optional<Date> modificationDate(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return Date(
        std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                   std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

void setModificationDate(const fs::path& file, Date date) {
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch());
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds.count()), static_cast<long>((sinceEpoch - seconds).count())},
    };
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::optional<Bytes> readBytes(const fs::path& file) {
    auto text = readFileIfSmall(file, kLargestCachedBody);
    if (!text)
        return std::nullopt;
    return Bytes(text->begin(), text->end());
}

bool isReadableFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return stream.is_open() && fs::is_regular_file(file);
}

void writeQuietly(const fs::path& file, std::string_view bytes) {
    try {
        writeFileAtomically(file, bytes, Durability::rebuildable);
    } catch (const std::exception& error) {
        Log::category("network").debug("cache file not written: {}", error.what());
    }
}

void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string hostOf(const Url& url) {
    return lowercasedAscii(url.host());
}

}  // namespace

// One GET as the flow sees it after the shortcut and the block check.
struct CachingHTTPClient::Exchange {
    Url url;
    Url cacheKeyUrl;
    bool revalidate = true;
    std::string key;
    std::optional<std::string> token;
    std::string host;
    std::string blockKey;
    fs::path bodyFile;
    fs::path tagFile;
};

// Leave to change one cache entry: granted while the cache is kept and no other request is
// changing that entry. `stopKeeping` waits until every granted leave has ended.
class CachingHTTPClient::EntryWrite {
  public:
    EntryWrite(CachingHTTPClient& client, const std::string& key) : client_(client), key_(key) {
        std::lock_guard keep(client_.keepLock_);
        granted_ = client_.keeps_ && client_.entriesBeingWritten_.insert(key_).second;
    }
    ~EntryWrite() {
        if (!granted_)
            return;
        {
            std::lock_guard keep(client_.keepLock_);
            client_.entriesBeingWritten_.erase(key_);
        }
        client_.writesEnded_.notify_all();
    }
    EntryWrite(const EntryWrite&) = delete;
    EntryWrite& operator=(const EntryWrite&) = delete;

    explicit operator bool() const noexcept { return granted_; }

  private:
    CachingHTTPClient& client_;
    std::string key_;
    bool granted_ = false;
};

CachingHTTPClient::CachingHTTPClient(Options options)
    : cacheDirectory_(std::move(options.cacheDirectory)),
      session_(options.session ? std::move(options.session) : HTTPSession::shared()),
      tokenSession_(std::make_shared<HTTPSession>(session_->configuration())),
      maximumStaleAge_(options.maximumStaleAge),
      largestAnswer_(options.largestAnswer),
      longestRequest_(options.longestRequest),
      clock_(options.clock ? std::move(options.clock) : Clock::system()),
      gitHubToken_(std::move(options.gitHubToken)),
      gitHubAllowance_(options.gitHubAllowance ? std::move(options.gitHubAllowance)
                                               : std::make_shared<GitHubAPIAllowance>(clock_)),
      connections_(std::move(options.connections)),
      route_(options.route) {
    std::error_code ignored;
    fs::create_directories(cacheDirectory_, ignored);
}

fs::path CachingHTTPClient::mainCacheDirectory() {
    return paths::applicationSupport() / "HTTPCache";
}

bool CachingHTTPClient::admitsGitHubToken(const Url& url) {
    // Judged on the address as written: exactly "https://api.github.com" followed by the path,
    // query or fragment, so a port (even 443), user information or another spelling never passes.
    const std::string& text = url.string();
    const std::string prefix = "https://" + std::string(gitHubAPI::host);
    if (!text.starts_with(prefix))
        return false;
    if (text.size() == prefix.size())
        return true;
    const char next = text[prefix.size()];
    return next == '/' || next == '?' || next == '#';
}

std::optional<std::string> CachingHTTPClient::revalidationTag(std::string_view stored) {
    const auto isEdge = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!stored.empty() && isEdge(stored.front()))
        stored.remove_prefix(1);
    while (!stored.empty() && isEdge(stored.back()))
        stored.remove_suffix(1);
    if (stored.empty() ||
        stored.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return std::nullopt;
    return std::string(stored);
}

std::string CachingHTTPClient::cacheKey(const Url& url) {
    return sha256Hex(url.string());
}

std::optional<Bytes> CachingHTTPClient::cachedBody(const Url& url) const {
    return readBytes(cacheDirectory_ / (cacheKey(url) + ".body"));
}

void CachingHTTPClient::stopKeeping() {
    std::unique_lock keep(keepLock_);
    keeps_ = false;
    writesEnded_.wait(keep, [this] { return entriesBeingWritten_.empty(); });
}

// --- the token ---

std::optional<std::string> CachingHTTPClient::configuredToken() const {
    if (!gitHubToken_)
        return std::nullopt;
    auto token = gitHubToken_();
    if (!token || token->empty())
        return std::nullopt;
    return token;
}

std::optional<std::string> CachingHTTPClient::tokenFor(const Url& url) const {
    if (!admitsGitHubToken(url))
        return std::nullopt;
    auto token = configuredToken();
    if (!token)
        return std::nullopt;
    const auto fingerprint = gitHubAPI::tokenFingerprint(*token);
    std::lock_guard lock(lock_);
    if (refusedFingerprint_ == fingerprint)
        return std::nullopt;
    return token;
}

GitHubCredential CachingHTTPClient::currentGitHubCredential() const {
    auto token = configuredToken();
    if (!token)
        return GitHubCredential::anonymous;
    const auto fingerprint = gitHubAPI::tokenFingerprint(*token);
    std::lock_guard lock(lock_);
    return refusedFingerprint_ == fingerprint ? GitHubCredential::refused : GitHubCredential::token;
}

void CachingHTTPClient::forgiveRefusal(const std::string& token) {
    const auto fingerprint = gitHubAPI::tokenFingerprint(token);
    std::lock_guard lock(lock_);
    if (refusedFingerprint_ == fingerprint)
        refusedFingerprint_.reset();
}

// --- rate limits ---

std::optional<HTTPError> CachingHTTPClient::rateLimit(const HTTPResponseHead& response, Date now) {
    const bool refusal =
        response.status == 429 ||
        (response.status == 403 && response.headers.value("X-RateLimit-Remaining") == "0");
    if (!refusal)
        return std::nullopt;
    if (auto retry = response.headers.value("Retry-After")) {
        if (auto seconds = rateLimitFields::decimalInteger(*retry))
            return HTTPError::rateLimited(*seconds);
    }
    if (auto reset = response.headers.value("X-RateLimit-Reset")) {
        if (auto resetSeconds = rateLimitFields::floatingPoint(*reset)) {
            const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
            const double wait = std::trunc(*resetSeconds - nowSeconds);
            // A reset so far away that the wait does not fit 64 bits reads as no wait given.
            if (std::isfinite(wait) && wait < 9.2e18 && wait > -9.2e18) {
                return HTTPError::rateLimited(
                    std::max<std::int64_t>(1, static_cast<std::int64_t>(wait)));
            }
        }
    }
    return HTTPError::rateLimited(std::nullopt);
}

void CachingHTTPClient::block(const std::string& key, std::optional<std::int64_t> seconds) {
    const auto wait = rateLimitFields::boundedSeconds(
        static_cast<double>(seconds.value_or(kDefaultBlockSeconds)));
    std::lock_guard lock(lock_);
    blockedUntil_[key] = clock_->monotonicNow() + wait;
}

std::optional<std::int64_t> CachingHTTPClient::secondsBlocked(const std::string& key) {
    std::lock_guard lock(lock_);
    auto entry = blockedUntil_.find(key);
    if (entry == blockedUntil_.end())
        return std::nullopt;
    const auto left = entry->second - clock_->monotonicNow();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        blockedUntil_.erase(entry);
        return std::nullopt;
    }
    return std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(left).count());
}

// --- GET ---

std::optional<Bytes> CachingHTTPClient::performGet(const Url& url, std::stop_token stop,
                                                   const RequestContext& context) {
    return response(url, url, true, std::move(stop), context).data;
}

std::optional<HTTPResponseBody> CachingHTTPClient::performGetResponse(
    const Url& url, std::stop_token stop, const RequestContext& context) {
    return response(url, url, true, std::move(stop), context);
}

std::optional<Bytes> CachingHTTPClient::performGetKeyed(const Url& url, const Url& cacheKeyUrl,
                                                        std::stop_token stop,
                                                        const RequestContext& context) {
    return response(url, cacheKeyUrl, true, std::move(stop), context).data;
}

HTTPResponseBody CachingHTTPClient::response(const Url& url, const Url& cacheKeyUrl,
                                             bool revalidate, std::stop_token stop,
                                             const RequestContext& context) {
    const std::string key = cacheKey(cacheKeyUrl);
    Exchange exchange{.url = url,
                      .cacheKeyUrl = cacheKeyUrl,
                      .revalidate = revalidate,
                      .key = key,
                      .token = tokenFor(url),
                      .host = hostOf(url),
                      .blockKey = {},
                      .bodyFile = cacheDirectory_ / (key + ".body"),
                      .tagFile = cacheDirectory_ / (key + ".etag")};

    // GitHub API answers confirmed a short while ago are served without asking.
    if (!context.asksGitHubAfresh && lowercasedAscii(url.scheme()) == "https" &&
        hostOf(url) == gitHubAPI::host) {
        if (auto confirmed = modificationDate(exchange.bodyFile)) {
            const auto age = systemNow() - *confirmed;
            const auto window = exchange.token ? kFreshWithToken : kFreshAnonymous;
            if (age >= Date::duration::zero() && age < window) {
                if (auto body = readBytes(exchange.bodyFile))
                    return HTTPResponseBody{std::move(*body), *confirmed};
            }
        }
    }

    exchange.blockKey = exchange.token
                            ? exchange.host + " " + gitHubAPI::tokenFingerprint(*exchange.token)
                            : exchange.host;
    if (auto seconds = secondsBlocked(exchange.blockKey))
        throw HTTPError::rateLimited(*seconds);

    try {
        return this->exchange(exchange, stop, context);
    } catch (const CancelledError&) {
        throw;  // a stop is a stop, never an answer from the cache
    } catch (...) {
        if (stop.stop_requested())
            throw CancelledError();
        return staleFallback(exchange.bodyFile, std::current_exception());
    }
}

HTTPSession::Response CachingHTTPClient::sendWithOneRepeat(HTTPSession& session,
                                                           const HTTPRequest& request,
                                                           HTTPTransferDelegate& delegate,
                                                           std::stop_token stop,
                                                           const HTTPSession::Limits& limits) {
    try {
        return session.send(request, delegate, stop, limits);
    } catch (const URLError& error) {
        if (!error.isTransient())
            throw;
        // A repeat that could not end before the deadline would only fail later.
        if (limits.deadline &&
            std::chrono::steady_clock::now() + kPauseBeforeRepeat >= *limits.deadline) {
            throw;
        }
        Log::category("network").info("request to {} failed ({}: {}); trying once more",
                                      request.url.host(), urlErrorKindName(error.kind()),
                                      error.cause());
        if (!clock_->sleepFor(kPauseBeforeRepeat, stop))
            throw CancelledError();
        return session.send(request, delegate, stop, limits);
    }
}

HTTPResponseBody CachingHTTPClient::exchange(const Exchange& exchange, std::stop_token stop,
                                             const RequestContext& context) {
    HTTPRequest request{.method = "GET",
                        .url = exchange.url,
                        .headers = {},
                        .body = {},
                        .timeout = kRequestTimeout};
    request.headers.set("User-Agent", QuellmarkUserAgent::value());
    if (exchange.token)
        request.headers.set("Authorization", "Bearer " + *exchange.token);
    const HTTPSession::Limits limits{
        .maximumBodyBytes =
            std::min(largestAnswer_, context.largestAnswer.value_or(largestAnswer_)),
        .deadline = std::chrono::steady_clock::now() + longestRequest_,
        .readsBodyOnlyOnSuccess = false};

    if (exchange.revalidate) {
        if (auto stored = readFileIfSmall(exchange.tagFile, 64 * 1024)) {
            const auto tag = revalidationTag(*stored);
            if (tag && isReadableFile(exchange.bodyFile)) {
                request.headers.set("If-None-Match", *tag);
            } else if (EntryWrite write(*this, exchange.key); write) {
                // A tag without its body would only earn a 304 we cannot use, and one that is no
                // header value cannot be sent.
                removeQuietly(exchange.tagFile);
            }
        }
    }

    auto guard = std::make_unique<GitHubTokenRedirectGuard>(connections_, route_, context.app);
    HTTPSession::Response answer = sendWithOneRepeat(exchange.token ? *tokenSession_ : *session_,
                                                     request, *guard, stop, limits);
    bool tokenSent = exchange.token.has_value();
    std::string blockKey = exchange.blockKey;

    // A token GitHub refuses is forgotten for the launch, and the request repeated without it.
    if (answer.head.status == 401 && tokenSent && admitsGitHubToken(answer.head.url)) {
        {
            std::lock_guard lock(lock_);
            refusedFingerprint_ = gitHubAPI::tokenFingerprint(*exchange.token);
        }
        Log::category("network").notice("the GitHub API refused the token; continuing without it");
        if (auto seconds = secondsBlocked(exchange.host))
            throw HTTPError::rateLimited(*seconds);
        request.headers.remove("Authorization");
        auto anonymousGuard =
            std::make_unique<GitHubTokenRedirectGuard>(connections_, route_, context.app);
        answer = sendWithOneRepeat(*session_, request, *anonymousGuard, stop, limits);
        tokenSent = false;
        blockKey = exchange.host;
    }

    if (!tokenSent && admitsGitHubToken(answer.head.url))
        gitHubAllowance_->observe(answer.head);

    if (answer.head.status == 304) {
        if (auto body = readBytes(exchange.bodyFile)) {
            const Date now = systemNow();
            if (EntryWrite write(*this, exchange.key); write)
                setModificationDate(exchange.bodyFile, now);
            return HTTPResponseBody{std::move(*body), now};
        }
        if (EntryWrite write(*this, exchange.key); write)
            removeQuietly(exchange.tagFile);
        if (exchange.revalidate)
            return response(exchange.url, exchange.cacheKeyUrl, false, stop, context);
        throw URLError(URLErrorKind::resourceUnavailable,
                       "the server answered 304 but no body is stored");
    }

    if (auto limited = rateLimit(answer.head, clock_->now())) {
        block(blockKey, limited->retryAfterSeconds());
        Log::category("network").notice(
            "{} is limiting requests; blocked for {} s", exchange.host,
            limited->retryAfterSeconds().value_or(kDefaultBlockSeconds));
        throw *limited;
    }

    if (answer.head.status < 200 || answer.head.status > 299)
        throw HTTPError::status(answer.head.status);

    const Date now = systemNow();
    if (EntryWrite write(*this, exchange.key); write) {
        // The old tag goes first: a body must never be paired with a tag of an older answer, even
        // when a write fails half-way.
        removeQuietly(exchange.tagFile);
        writeQuietly(exchange.bodyFile, asText(answer.body));
        if (auto tag = answer.head.headers.value("ETag"); tag && revalidationTag(*tag))
            writeQuietly(exchange.tagFile, *tag);
    }
    return HTTPResponseBody{std::move(answer.body), now};
}

HTTPResponseBody CachingHTTPClient::staleFallback(const fs::path& bodyFile,
                                                  std::exception_ptr error) {
    std::chrono::seconds limit = maximumStaleAge_;
    try {
        std::rethrow_exception(error);
    } catch (const HTTPError& httpError) {
        if (httpError.kind() == HTTPErrorKind::rateLimited)
            throw;
        limit = std::min(maximumStaleAge_, std::chrono::seconds(kStaleLimitAfterErrorStatus));
    } catch (...) {
    }
    if (auto confirmed = modificationDate(bodyFile)) {
        if (systemNow() - *confirmed <= limit) {
            if (auto body = readBytes(bodyFile)) {
                Log::category("network").info("request failed; serving a stored answer");
                return HTTPResponseBody{std::move(*body), *confirmed};
            }
        }
    }
    std::rethrow_exception(error);
}

// --- POST ---

std::optional<Bytes> CachingHTTPClient::performPost(const Url& url, const Bytes& body,
                                                    std::string_view contentType,
                                                    std::stop_token stop,
                                                    const RequestContext& context) {
    const std::string host = hostOf(url);
    if (auto seconds = secondsBlocked(host))
        throw HTTPError::rateLimited(*seconds);

    HTTPRequest request{
        .method = "POST", .url = url, .headers = {}, .body = body, .timeout = kRequestTimeout};
    request.headers.set("Content-Type", std::string(contentType));
    request.headers.set("User-Agent", QuellmarkUserAgent::value());

    ConnectionWatch watch(route_, connections_, context.app);
    const HTTPSession::Limits limits{.maximumBodyBytes = largestPostAnswer,
                                     .deadline = std::chrono::steady_clock::now() + longestRequest_,
                                     .readsBodyOnlyOnSuccess = true};
    HTTPSession::Response answer = session_->send(request, watch, stop, limits);

    if (auto limited = rateLimit(answer.head, clock_->now())) {
        block(host, limited->retryAfterSeconds());
        throw *limited;
    }
    if (answer.head.status < 200 || answer.head.status > 299)
        throw HTTPError::status(answer.head.status);
    return std::move(answer.body);
}

// --- the token check ---

GitHubTokenCheck CachingHTTPClient::checkGitHubToken(const std::string& token, std::stop_token stop,
                                                     const RequestContext& context) {
    HTTPRequest request{.method = "GET",
                        .url = *Url::parse(gitHubAPI::rateLimitAddress),
                        .headers = {},
                        .body = {},
                        .timeout = kRequestTimeout};
    request.headers.set("User-Agent", QuellmarkUserAgent::value());
    request.headers.set("Authorization", "Bearer " + token);

    const HTTPSession::Limits limits{.maximumBodyBytes = largestPostAnswer,
                                     .deadline = std::chrono::steady_clock::now() + longestRequest_,
                                     .readsBodyOnlyOnSuccess = false};
    std::optional<HTTPSession::Response> sent;
    try {
        GitHubTokenRedirectGuard guard(connections_, route_, context.app);
        sent = sendWithOneRepeat(*tokenSession_, request, guard, stop, limits);
    } catch (const std::exception& error) {
        Log::category("network").notice("the token check got no answer: {}", error.what());
        return GitHubTokenCheck::unreachable();
    }
    const HTTPSession::Response& answer = *sent;
    if (!admitsGitHubToken(answer.head.url))
        return GitHubTokenCheck::unreachable();

    const long status = answer.head.status;
    if (status == 401)
        return GitHubTokenCheck::refused();
    if (status == 403) {
        // A rate-limit answer says nothing about the token; only a plain 403 refuses it.
        if (rateLimit(answer.head, clock_->now()))
            return GitHubTokenCheck::unreachable();
        return GitHubTokenCheck::refused();
    }
    if (status != 200)
        return GitHubTokenCheck::unreachable();

    const auto document = nlohmann::json::parse(asText(answer.body), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return GitHubTokenCheck::unreachable();
    const auto resources = document.find("resources");
    if (resources == document.end() || !resources->is_object())
        return GitHubTokenCheck::unreachable();
    const auto core = resources->find("core");
    if (core == resources->end() || !core->is_object())
        return GitHubTokenCheck::unreachable();
    const auto limit = core->find("limit");
    const auto remaining = core->find("remaining");
    if (limit == core->end() || remaining == core->end() || !limit->is_number_integer() ||
        !remaining->is_number_integer()) {
        return GitHubTokenCheck::unreachable();
    }
    forgiveRefusal(token);
    return GitHubTokenCheck::accepted(limit->get<std::int64_t>(), remaining->get<std::int64_t>());
}

// --- pruning ---

void CachingHTTPClient::pruneCache(const fs::path& folder, Date now) {
    const Date cutOff = now - unusedCacheLifetime;
    auto isOld = [&](const fs::path& file) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0)
            return false;
        const Date modified(std::chrono::duration_cast<Date::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        return modified <= cutOff;
    };

    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    if (error)
        return;

    for (const auto& entry : entries) {
        if (entry.extension() == ".etag")
            continue;
        if (!isOld(entry))
            continue;
        removeQuietly(entry);
        if (entry.extension() == ".body") {
            auto tag = entry;
            tag.replace_extension(".etag");
            removeQuietly(tag);
        }
    }
    for (const auto& entry : entries) {
        if (entry.extension() != ".etag")
            continue;
        auto body = entry;
        body.replace_extension(".body");
        std::error_code ignored;
        if (fs::exists(body, ignored))
            continue;
        if (isOld(entry))
            removeQuietly(entry);
    }
}

}  // namespace quellmark
