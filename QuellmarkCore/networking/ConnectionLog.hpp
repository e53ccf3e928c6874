#pragma once
// The program's log of its own connections, as the HTTP clients see it: one operation, `note`,
// called by each request's delegate when a transfer has ended. The log itself (what it records,
// where it keeps it) is `StoredConnectionLog` in connections/, above this area; clients made
// without it (tests, probes) keep `ConnectionLog::none()`, which records nothing.
//
// The scan's full pass also opens and closes a check window around its checks, handing over what
// every row's sources said when it closes; the log indexes the hosts that answered from that.
//
// Thread contract: every member is called from any worker thread, possibly many at once; none
// may block for long or throw.

#include "QuellmarkCore/networking/HTTPTransfer.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuellmarkCore/models/SourceReport.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"

namespace quellmark {

/// Why the program connected. The order of the cases is the order in which a server's purposes
/// are listed; the stored form is the case name.
enum class ConnectionPurpose {
    homebrew,
    appStore,
    phoneApps,
    gitHub,
    ownFeed,
    catalogue,
    download,
    security,
    selfUpdate,
    popular,
    report,
    other,
};

/// Every purpose in declaration order.
inline constexpr std::array<ConnectionPurpose, 12> kAllConnectionPurposes = {
    ConnectionPurpose::homebrew, ConnectionPurpose::appStore, ConnectionPurpose::phoneApps,
    ConnectionPurpose::gitHub,   ConnectionPurpose::ownFeed,  ConnectionPurpose::catalogue,
    ConnectionPurpose::download, ConnectionPurpose::security, ConnectionPurpose::selfUpdate,
    ConnectionPurpose::popular,  ConnectionPurpose::report,   ConnectionPurpose::other,
};

/// The stored text: the case name ("gitHub").
std::string_view rawValue(ConnectionPurpose purpose);
/// Exact, case-sensitive match of the stored texts; anything else gives none.
std::optional<ConnectionPurpose> connectionPurposeFromRawValue(std::string_view text);
/// The title shown to the person, translated ("GitHub releases").
std::string title(ConnectionPurpose purpose);

/// JSON: the stored text. A text that names no purpose reads as `other`; a value that is not a
/// text throws JsonDecodeError.
void to_json(nlohmann::json& j, ConnectionPurpose purpose);
void from_json(const nlohmann::json& j, ConnectionPurpose& purpose);

/// A host name as the whole connection log compares it: lower-cased, every trailing dot removed.
/// Nothing else changes (no trimming, no port removal, no punycode).
std::string normalisedConnectionHost(std::string_view host);

/// The hosts whose update-check connections have a purpose of their own. An empty name matches
/// no host.
struct ConnectionCheckHosts {
    std::string homebrewAPI;        // exact
    std::string iTunesLookup;       // exact
    std::string appStoreWeb;        // exact
    std::string gitHub;             // the domain and its subdomains
    std::string gitHubUserContent;  // the domain and its subdomains
    std::string makerDomain;        // the domain and its subdomains

    /// The public services' hosts, with the maker's domain from the build setting
    /// QUELLMARK_MAKER_DOMAIN (empty: no host counts as the maker's).
    static const ConnectionCheckHosts& configured();
};

/// The purpose of an update-check connection to `host`, decided by the first rule that holds:
/// Homebrew's API host, the lookup host and the store's web host exactly; GitHub's host, its
/// user-content domain and the maker's domain with their subdomains; anything else is the app's
/// own feed.
ConnectionPurpose connectionPurposeOfCheck(std::string_view host);
ConnectionPurpose connectionPurposeOfCheck(std::string_view host,
                                           const ConnectionCheckHosts& hosts);

/// The channels whose answers come from an index fetched once per check, with the purpose of the
/// servers that index comes from.
const std::map<UpdateChannel, ConnectionPurpose>& connectionSharedIndexChannels();

/// How a connection's purpose is found: given, or decided from the host as for update checks.
class ConnectionRoute {
  public:
    static ConnectionRoute fixed(ConnectionPurpose purpose) { return ConnectionRoute(purpose); }
    static ConnectionRoute check() { return ConnectionRoute(std::nullopt); }

    bool isCheck() const noexcept { return !purpose_; }
    /// The given purpose; absent for `check`.
    std::optional<ConnectionPurpose> purpose() const noexcept { return purpose_; }
    /// The purpose of a connection to `host`: the given one whatever the host, or for `check` the
    /// one the host decides.
    ConnectionPurpose purpose(std::string_view host) const;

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
    /// A full check begins. A log that keeps no checks ignores it.
    virtual void beginCheck() noexcept {}
    /// The full check ended with these answers. A log that keeps no checks ignores it.
    virtual void finishCheck(const CheckAnswers& answers) noexcept { (void)answers; }

    /// A log that records nothing, for clients made without the program's log.
    static std::shared_ptr<ConnectionLog> none();
};

}  // namespace quellmark
