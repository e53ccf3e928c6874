#include "QuellmarkCore/downloads/DownloadTransport.hpp"

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>

namespace quellmark {

namespace {

std::optional<std::uint64_t> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto* end = text->data() + text->size();
    const auto [ptr, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The body length an answer announces: its Content-Length (the body is taken as sent, so an
// encoded body counts in the same bytes), else the span of a partial answer's range.
std::optional<std::uint64_t> announcedLength(const HTTPResponseHead& head) {
    if (const auto length = decimal(head.headers.value("Content-Length"))) {
        return length;
    }
    if (head.status == 206) {
        if (const auto range = ContentRange::parse(head.headers.value("Content-Range"))) {
            return static_cast<std::uint64_t>(range->last - range->first) + 1;
        }
    }
    return std::nullopt;
}

// The delegate and receiver of one request: declines redirects that leave https, passes the final
// answer and its body to the sink under the body cap, and logs the finished transfer.
class SessionTransfer final : public HTTPTransferDelegate, public HTTPBodyReceiver {
  public:
    SessionTransfer(resumable_download::TransferSink& sink,
                    std::shared_ptr<ConnectionLog> connections, std::optional<std::string> app,
                    std::optional<std::uint64_t> expectedBytes)
        : sink_(sink),
          connections_(std::move(connections)),
          app_(std::move(app)),
          expectedBytes_(expectedBytes) {}

    std::optional<HTTPRequest> willPerformRedirection(const HTTPResponseHead&,
                                                      HTTPRequest next) override {
        if (next.url.scheme() == "https") {
            return next;
        }
        refusedRedirect_ = true;
        refusedHost_ = next.url.host().empty() ? std::nullopt
                                               : std::optional<std::string>(next.url.host());
        return std::nullopt;
    }

    void didFinishCollecting(const TransferMetrics& metrics) override {
        if (connections_) {
            connections_->note(metrics, ConnectionRoute::fixed(ConnectionPurpose::download), app_);
        }
    }

    void receiveHead(const HTTPResponseHead& head) override {
        const auto margin = SessionDownloadTransport::bodyMarginBytes;
        allowed_ = SessionDownloadTransport::bodyCeilingBytes;
        const auto announced = announcedLength(head);
        if (announced && *announced < allowed_ - margin) {
            allowed_ = *announced + margin;
        }
        if (expectedBytes_ && head.status >= 200 && head.status <= 299) {
            // The file's length as the update source gave it; a partial answer holds what is
            // left of it after its first byte.
            std::uint64_t start = 0;
            if (head.status == 206) {
                if (const auto range = ContentRange::parse(head.headers.value("Content-Range"))) {
                    start = static_cast<std::uint64_t>(std::max<std::int64_t>(0, range->first));
                }
            }
            const std::uint64_t left = *expectedBytes_ > start ? *expectedBytes_ - start : 0;
            if (left < allowed_ - margin) {
                allowed_ = left + margin;
            }
        }
        sink_.receive(head);
        // Heard as an answer first, so that the refusal is never read as a server not reached.
        if (announced && *announced > allowed_) {
            throw URLError(URLErrorKind::dataLengthExceedsMaximum,
                           "the answer announces more than the update source said the file holds");
        }
    }

    void receiveBody(std::span<const std::byte> bytes) override {
        if (writeFailed_) {
            return;
        }
        received_ += bytes.size();
        if (received_ > allowed_) {
            writeFailed_ = true;
            throw URLError(URLErrorKind::dataLengthExceedsMaximum,
                           "the body ran past the length its answer announced");
        }
        try {
            sink_.write(bytes);
        } catch (...) {
            writeFailed_ = true;
            throw;
        }
    }

    bool refusedRedirect() const noexcept { return refusedRedirect_; }
    const std::optional<std::string>& refusedHost() const noexcept { return refusedHost_; }

  private:
    resumable_download::TransferSink& sink_;
    const std::shared_ptr<ConnectionLog> connections_;
    const std::optional<std::string> app_;
    // The session calls back on the sending thread only, one call at a time.
    bool refusedRedirect_ = false;
    std::optional<std::string> refusedHost_;
    bool writeFailed_ = false;
    std::uint64_t received_ = 0;
    std::uint64_t allowed_ = SessionDownloadTransport::bodyCeilingBytes;
    const std::optional<std::uint64_t> expectedBytes_;
};

}  // namespace

DownloadTransport::~DownloadTransport() = default;

SessionDownloadTransport::SessionDownloadTransport(std::shared_ptr<HTTPSession> session,
                                                   std::shared_ptr<ConnectionLog> connections,
                                                   std::optional<std::string> app,
                                                   std::optional<std::uint64_t> expectedBytes)
    : session_(std::move(session)),
      connections_(std::move(connections)),
      app_(std::move(app)),
      expectedBytes_(expectedBytes) {}

void SessionDownloadTransport::send(const HTTPRequest& request,
                                    resumable_download::TransferSink& sink, std::stop_token stop) {
    SessionTransfer transfer(sink, connections_, app_, expectedBytes_);
    HTTPSession::Limits limits;
    limits.maximumBodyBytes = bodyCeilingBytes;
    limits.takesBytesAsSent = true;
    limits.keepsRedirectsOffLocalNetworks = true;
    try {
        session_->send(request, transfer, std::move(stop), limits, transfer);
    } catch (...) {
        // A declined redirect decides the outcome over anything that followed it.
        if (transfer.refusedRedirect()) {
            throw DownloadError::insecureTransport(transfer.refusedHost(), false);
        }
        throw;
    }
    if (transfer.refusedRedirect()) {
        throw DownloadError::insecureTransport(transfer.refusedHost(), false);
    }
}

}  // namespace quellmark
