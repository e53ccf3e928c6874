#pragma once
// The program's log of its own connections, as the HTTP clients see it: one operation, `note`,
// called by each request's delegate when a transfer has ended. The log itself (what it records,
// where it keeps it) belongs to this area and is not built yet; until it is,
// `ConnectionLog::none()` stands in and records nothing.
//
// The scan's full pass also opens and closes a check window around its checks, handing over what
// every row's sources said when it closes; the log indexes the hosts that answered from that.
//
// Thread contract: every member is called from any worker thread, possibly many at once; none
// may block for long or throw.

#include "QuellmarkCore/networking/HTTPTransfer.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/models/SourceReport.hpp"

namespace quellmark {

/// Why the program connected. The HTTP clients name `phoneApps` and the download transport
/// `download`; the log adds its own cases.
enum class ConnectionPurpose { phoneApps, download };

/// How a connection's purpose is found: given, or decided from the host as for update checks.
class ConnectionRoute {
  public:
    static ConnectionRoute fixed(ConnectionPurpose purpose) { return ConnectionRoute(purpose); }
    static ConnectionRoute check() { return ConnectionRoute(std::nullopt); }

    bool isCheck() const noexcept { return !purpose_; }
    /// The given purpose; absent for `check`.
    std::optional<ConnectionPurpose> purpose() const noexcept { return purpose_; }

    friend bool operator==(const ConnectionRoute&, const ConnectionRoute&) = default;

  private:
    explicit ConnectionRoute(std::optional<ConnectionPurpose> purpose) : purpose_(purpose) {}
    std::optional<ConnectionPurpose> purpose_;
};

class ConnectionLog {
  public:
    virtual ~ConnectionLog();
    /// Records each transaction of a finished transfer under the route's purpose and the app.
    virtual void note(const TransferMetrics& metrics, const ConnectionRoute& route,
                      const std::optional<std::string>& app) noexcept = 0;

    /// Each row's ID with what its sources reported, in row order.
    using CheckAnswers = std::vector<std::pair<std::string, std::vector<SourceReport>>>;
    /// A full check begins. Until the log keeps checks, nothing is recorded.
    virtual void beginCheck() noexcept {}
    /// The full check ended with these answers. Until the log keeps checks, nothing is recorded.
    virtual void finishCheck(const CheckAnswers& answers) noexcept { (void)answers; }

    /// A log that records nothing, for clients made before the real log exists.
    static std::shared_ptr<ConnectionLog> none();
};

}  // namespace quellmark
