#include "QuellmarkCore/security/feeds/SecurityHTTPClient.hpp"

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/networking/QuellmarkUserAgent.hpp"
#include "QuellmarkCore/networking/RegistrableDomain.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <cstring>
#include <span>
#include <string_view>
#include <utility>

namespace quellmark {

namespace {

// Whether the authority holds user information ("user@", "user:secret@"), which the parsed
// address keeps as written.
bool carriesCredentials(const Url& url) {
    const std::string_view text = url.string();
    const auto start = text.find("://");
    if (start == std::string_view::npos)
        return false;
    const auto authority = text.substr(start + 3);
    return authority.substr(0, authority.find_first_of("/?#")).find('@') != std::string_view::npos;
}

// Follows a redirect only to an accepted address on the site the request started on, without the
// request's "Authorization" and "Cookie"; notes the finished transfer as a security connection.
class SecurityRedirectGuard final : public HTTPTransferDelegate {
  public:
    SecurityRedirectGuard(Url original, std::shared_ptr<ConnectionLog> connections)
        : original_(std::move(original)), connections_(std::move(connections)) {}

    std::optional<HTTPRequest> willPerformRedirection(const HTTPResponseHead& redirect,
                                                      HTTPRequest next) override {
        if (!SecurityHTTPClient::accepts(next.url) || original_.empty() ||
            !RegistrableDomain::sameSite(original_, next.url)) {
            Log::category("security")
                .info("redirect {} to {} refused", redirect.status, next.url.host());
            return std::nullopt;
        }
        next.headers.remove("Authorization");
        next.headers.remove("Cookie");
        return next;
    }

    void didFinishCollecting(const TransferMetrics& metrics) override {
        if (connections_)
            connections_->note(metrics, ConnectionRoute::fixed(ConnectionPurpose::security),
                               std::nullopt);
    }

  private:
    Url original_;
    std::shared_ptr<ConnectionLog> connections_;
};

// Collects the final answer's body; the session enforces the cap while it streams.
class SecurityBodyCollector final : public HTTPBodyReceiver {
  public:
    void receiveHead(const HTTPResponseHead&) override { sawHead = true; }
    void receiveBody(std::span<const std::byte> bytes) override {
        const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
        body.insert(body.end(), first, first + bytes.size());
    }

    bool sawHead = false;
    Bytes body;
};

}  // namespace

SecurityHTTPClient::SecurityHTTPClient(Options options)
    : session_(options.session ? std::move(options.session) : HTTPSession::shared()),
      maximumBytes_(options.maximumBytes > 0 ? options.maximumBytes : 0),
      gitHubAllowance_(std::move(options.gitHubAllowance)),
      connections_(std::move(options.connections)) {}

bool SecurityHTTPClient::accepts(const Url& url) {
    return url.scheme() == "https" && !url.host().empty() && !carriesCredentials(url);
}

std::optional<Bytes> SecurityHTTPClient::performGet(const Url& url, std::stop_token stop,
                                                    const RequestContext&) {
    if (!accepts(url) || maximumBytes_ == 0)
        return std::nullopt;
    if (gitHubAllowance_ && CachingHTTPClient::admitsGitHubToken(url) &&
        !gitHubAllowance_->admitsBackgroundRequest()) {
        throw HTTPError::rateLimited(std::nullopt);
    }

    HTTPRequest request;
    request.method = "GET";
    request.url = url;
    request.headers.set("User-Agent", QuellmarkUserAgent::value());
    request.timeout = kStallLimit;
    const HTTPSession::Limits limits{
        .maximumBodyBytes = static_cast<std::uint64_t>(maximumBytes_),
        .deadline = std::chrono::steady_clock::now() + kTransferLimit,
        .readsBodyOnlyOnSuccess = true,
        .takesBytesAsSent = false,
        .keepsRedirectsOffLocalNetworks = false,
        .httpsOnly = true,
    };
    SecurityRedirectGuard guard(url, connections_);
    SecurityBodyCollector collector;
    HTTPSession::Response answer;
    try {
        answer = session_->send(request, guard, stop, limits, collector);
    } catch (const URLError& error) {
        if (error.kind() == URLErrorKind::dataLengthExceedsMaximum)
            return std::nullopt;
        throw;
    } catch (const CancelledError&) {
        // Stopped while the body streamed: what was read is dropped, as for an oversized body.
        if (collector.sawHead)
            return std::nullopt;
        throw;
    }

    const HTTPResponseHead& head = answer.head;
    if (gitHubAllowance_ && CachingHTTPClient::admitsGitHubToken(head.url))
        gitHubAllowance_->observe(head);
    if (head.status < 200 || head.status > 299 || head.url.empty() || !accepts(head.url))
        return std::nullopt;
    if (collector.body.empty())
        return std::nullopt;
    return std::move(collector.body);
}

}  // namespace quellmark
