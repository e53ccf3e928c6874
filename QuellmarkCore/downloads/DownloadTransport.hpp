#pragma once
// Runs one request of a resumable download and streams its answer into the attempt's sink as it
// arrives, never collecting the body in memory. Redirects are followed by the HTTP session's own
// loop, only to https: a redirect anywhere else is declined, its host recorded, and the request
// ends with `insecureTransport`. A failure to write the file stops the transfer at once and is
// what the request ends with. Every finished request goes to the connection log as a download.
//
// A transfer counts as ended only when libcurl reports it complete: a body cut short of its
// announced length (or of its last chunk) is a lost connection. The body is taken as sent (no
// encoding is offered or decoded). A body is capped at the length its answer announced, and at
// what is left of the length the update source gave for the file, each plus a small margin, and
// at a hard ceiling when neither is known; an answer announcing more than the source's length
// allows is refused before its body. A redirect from a public address to a loopback, private or
// link-local one is not followed: the redirect is the answer (not the file).
//
// The request's time-out is one of inactivity (no bytes for that long), never a limit on the whole
// transfer: a large download on a slow line may take hours.
//
// Thread contract: `send` blocks the calling thread for the whole request and may be called from
// several threads at once (each call has its own transfer); the sink is called on the calling
// thread, one call at a time, in order.

#include "QuellmarkCore/downloads/ServerAnswer.hpp"
#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quellmark {

class DownloadTransport {
  public:
    virtual ~DownloadTransport();
    /// Sends `request`, handing the answer it ends with and that answer's body to `sink`. Returns
    /// when the transfer ended complete, whatever the status; throws the sink's write error, the
    /// `DownloadError` of a redirect away from https, `URLError` for transport failures and
    /// `CancelledError` when `stop` is requested.
    virtual void send(const HTTPRequest& request, resumable_download::TransferSink& sink,
                      std::stop_token stop) = 0;
};

class SessionDownloadTransport final : public DownloadTransport {
  public:
    /// Bytes a body may run past the length its answer announced before the transfer is stopped.
    static constexpr std::uint64_t bodyMarginBytes = 64 * 1024;
    /// The most any one answer's body may hold, announced or not.
    static constexpr std::uint64_t bodyCeilingBytes = std::uint64_t{32} * 1024 * 1024 * 1024;

    /// `app`: the application the downloads are for, recorded with each connection.
    /// `expectedBytes`: the whole file's length as the update source announced it, if it did.
    SessionDownloadTransport(std::shared_ptr<HTTPSession> session,
                             std::shared_ptr<ConnectionLog> connections,
                             std::optional<std::string> app,
                             std::optional<std::uint64_t> expectedBytes = std::nullopt);

    void send(const HTTPRequest& request, resumable_download::TransferSink& sink,
              std::stop_token stop) override;

  private:
    std::shared_ptr<HTTPSession> session_;
    std::shared_ptr<ConnectionLog> connections_;
    std::optional<std::string> app_;
    std::optional<std::uint64_t> expectedBytes_;
};

}  // namespace quellmark
