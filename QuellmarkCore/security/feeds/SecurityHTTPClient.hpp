#pragma once
// The client every network read of the security checks goes through: stricter than the general
// one. It fetches only https addresses without credentials in them, follows a redirect only while
// it stays on the site it started on (taking "Authorization" and "Cookie" off the next request),
// caps every body while it streams in, counts GitHub API requests against the shared allowance and
// logs every connection under the purpose `security`. It keeps no cookies, no cache and sends no
// credentials of its own.
//
// Everything that is the address's or the server's fault answers nothing: another scheme, user
// information, a status outside 200 to 299, a refused redirect, a body over the cap (announced or
// streamed), an empty body. Only transport failures (`URLError`, `CancelledError` before the
// answer's head) and a used-up GitHub allowance (`HTTPError::rateLimited` without a retry time,
// before any connection) are thrown.
//
// Thread contract: immutable after construction; `get` may be called from any number of worker
// threads at once. Each request has its own delegate and receiver; the allowance and the
// connection log guard themselves.

#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/networking/GitHubAPIAllowance.hpp"
#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace quellmark {

class SecurityHTTPClient final : public HTTPClient {
  public:
    /// The body cap the program uses: 4 MiB.
    static constexpr std::int64_t kMaximumBytes = 4'194'304;
    /// Longest wait for progress (connecting, or the next bytes).
    static constexpr std::chrono::seconds kStallLimit{20};
    /// Longest time for a whole transfer, redirects included.
    static constexpr std::chrono::seconds kTransferLimit{40};

    struct Options {
        /// The transport; nothing takes the program's shared session.
        std::shared_ptr<HTTPSession> session;
        /// The largest body accepted; 0 or less accepts none (every `get` answers nothing).
        std::int64_t maximumBytes = kMaximumBytes;
        /// The shared GitHub API window; nothing counts no GitHub request.
        std::shared_ptr<GitHubAPIAllowance> gitHubAllowance;
        /// Where finished transfers are noted; nothing records none.
        std::shared_ptr<ConnectionLog> connections;
    };

    explicit SecurityHTTPClient(Options options);

    /// An https address (any letter case) with a host and without user name or password.
    static bool accepts(const Url& url);

    std::int64_t maximumBytes() const noexcept { return maximumBytes_; }

  protected:
    std::optional<Bytes> performGet(const Url& url, std::stop_token stop,
                                    const RequestContext& context) override;

  private:
    std::shared_ptr<HTTPSession> session_;
    std::int64_t maximumBytes_;
    std::shared_ptr<GitHubAPIAllowance> gitHubAllowance_;
    std::shared_ptr<ConnectionLog> connections_;
};

}  // namespace quellmark
