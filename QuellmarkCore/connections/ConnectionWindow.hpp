#pragma once
// The connections of the current period, one entry per server, and the summary made from them.
//
// A server is its normalised host; every server reached by a bare IPv4 or IPv6 address is pooled
// into one entry named "IP". Each entry keeps its purposes, the applications it was reached for
// and how often it was placed in each country, so the summary can put it in the country it was
// seen in most (the first seen on a tie).
//
// Thread contract: values; the connection log changes its window only under its lock.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/connections/ConnectionSummary.hpp"
#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

/// Which applications got an answer from each shared index of a check.
using ConnectionIndexAnswers = std::map<ConnectionPurpose, std::set<std::string>>;
/// Applications credited to each server.
using ConnectionAppsByHost = std::map<std::string, std::set<std::string>, std::less<>>;

/// A summary with the applications credited to each server (which the summary only counts).
struct ConnectionDetail {
    ConnectionSummary summary;
    /// None when not known, as for a summary read from "connections.json".
    std::optional<ConnectionAppsByHost> apps;

    /// The applications credited to `host`; empty when not known.
    std::set<std::string> appsFor(std::string_view host) const;

    friend bool operator==(const ConnectionDetail&, const ConnectionDetail&) = default;
};

class ConnectionWindow {
  public:
    /// The key of every server reached by a bare address.
    static constexpr std::string_view kAddressServer = "IP";

    /// Counts one connection. An empty host (or one of dots only) is ignored.
    void note(std::string_view host, ConnectionPurpose purpose,
              const std::optional<std::string>& country, const std::optional<std::string>& app);

    /// The summary of the window dated `checkedAt`, each server credited with its own
    /// applications and, for each of its purposes, those `indexAnswers` holds for that purpose.
    ConnectionDetail detail(Date checkedAt, const ConnectionIndexAnswers& indexAnswers) const;

    std::size_t hostCount() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    static std::string normalised(std::string_view host) { return normalisedConnectionHost(host); }

  private:
    struct Entry {
        std::set<ConnectionPurpose> purposes;
        std::set<std::string> apps;
        std::map<std::string, std::int64_t> sightings;
        /// Each code of `sightings` once, in the order first seen.
        std::vector<std::string> firstSeen;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace quellmark
