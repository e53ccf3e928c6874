#pragma once
// The values one HTTP exchange is made of: the request, the answer's head, what each hop of a
// transfer cost, and the per-request delegate that decides redirects and hears the metrics.
// Plain values, safe to copy between threads; a delegate is used by one transfer at a time.

#include "QuellmarkCore/networking/HTTPClient.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark {

/// Header fields in arrival order; names are compared without regard to case.
class HTTPHeaders {
  public:
    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<std::pair<std::string, std::string>> fields)
        : fields_(fields) {}

    /// The first field of that name.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    /// Replaces every field of that name with one.
    void set(std::string_view name, std::string value);
    void add(std::string name, std::string value) {
        fields_.emplace_back(std::move(name), std::move(value));
    }
    void remove(std::string_view name);

    const std::vector<std::pair<std::string, std::string>>& fields() const noexcept {
        return fields_;
    }

  private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

struct HTTPRequest {
    std::string method = "GET";
    Url url;
    HTTPHeaders headers;
    Bytes body;
    /// Longest time without progress (connecting, or waiting for bytes) before the request fails.
    std::chrono::milliseconds timeout{20'000};
};

/// The status line and header fields of an answer, and the address that finally answered.
struct HTTPResponseHead {
    long status = 0;
    HTTPHeaders headers;
    Url url;
};

/// One request/answer exchange of a transfer (a transfer has one per redirect hop).
struct TransactionMetrics {
    Url url;
    std::string remoteAddress;  // empty when no connection was made
    bool reusedConnection = false;
    long status = 0;  // 0 when no answer came
    /// Through a proxy: `remoteAddress` is then the proxy's.
    bool viaProxy = false;
};

/// Everything a finished transfer did, handed to the connection log.
struct TransferMetrics {
    Url originalUrl;
    std::vector<TransactionMetrics> transactions;
};

/// Per-request hooks, the equivalent of a task delegate. Default: follow every redirect as is,
/// report nothing.
class HTTPTransferDelegate {
  public:
    virtual ~HTTPTransferDelegate();
    /// The request that follows `redirect`; absent stops there and the redirect is the answer.
    virtual std::optional<HTTPRequest> willPerformRedirection(const HTTPResponseHead& redirect,
                                                              HTTPRequest next);
    /// Called once per transfer when it has ended, whether it succeeded or not.
    virtual void didFinishCollecting(const TransferMetrics& metrics);
};

}  // namespace quellmark
