#pragma once
// What one check for updates reached: the servers with their purposes, applications and
// countries, and the countries with their servers and applications; the content of
// "connections.json". Also the texts and the map dots made from it.
//
// A summary built by the connection window keeps its orders (servers by apps, larger first, then
// host; countries by servers, larger first, then code); one read from a file is taken as stored.
//
// The file is compact JSON: {"checkedAt": seconds since 2001, "servers": [{"host", "purposes",
// "apps", "country"?}], "countries": [{"code", "servers", "apps"}]}. Reading is strict: a missing
// key or a wrong type makes the whole file unreadable, except that an unknown purpose reads as
// `other` and a missing or null country as none.
//
// Thread contract: a value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/connections/LandMask.hpp"
#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct ConnectionPlace;

struct ConnectionSummary {
    struct Server {
        /// The normalised host, or "IP" for every server reached by a bare address.
        std::string host;
        /// Each purpose once, in declaration order.
        std::vector<ConnectionPurpose> purposes;
        std::int64_t apps = 0;
        std::optional<std::string> country;
        friend bool operator==(const Server&, const Server&) = default;
    };
    struct Country {
        std::string code;
        std::int64_t servers = 0;
        /// Distinct applications over the country's servers.
        std::int64_t apps = 0;
        friend bool operator==(const Country&, const Country&) = default;
    };
    /// A country drawn on the map; `radius` in units of a map 1000 wide.
    struct Dot {
        Country country;
        LandMask::Position position;
        double radius = 0;
        /// The radius in points on a map `mapWidth` points wide: at least 3 (2 when compact).
        double drawnRadius(double mapWidth, bool compact) const;
        friend bool operator==(const Dot&, const Dot&) = default;
    };
    /// A country reached by earlier checks only, drawn faintly.
    struct FaintDot {
        std::string code;
        LandMask::Position position;
        friend bool operator==(const FaintDot&, const FaintDot&) = default;
    };
    /// The first elements of a list shown while a check runs, and how many more there are.
    template <class T>
    struct Listed {
        std::vector<T> shown;
        std::size_t more = 0;
    };

    static constexpr std::size_t liveListLimit = 20;

    /// When the check finished (while it runs: when it began).
    Date checkedAt{};
    std::vector<Server> servers;
    std::vector<Country> countries;

    /// "12 servers in 3 countries"; without the countries part when no country is known.
    std::string headline() const;
    /// The same words for any counts (the all-time tally's too).
    static std::string headline(std::int64_t servers, std::int64_t countries);
    /// "Checking: 12 servers in 3 countries so far", or "Checking…" with no server.
    std::string headlineSoFar() const;
    /// The map's spoken description: the headline and up to five countries' names.
    std::string spokenMap(const std::function<std::string(std::string_view code)>& name) const;
    std::size_t unplacedServers() const;
    /// The servers standing in `place`'s country, in summary order.
    std::vector<Server> serversAt(const ConnectionPlace& place) const;
    /// The countries that have a point, placed on `mask`, larger dots first (then by code).
    std::vector<Dot> dots(const LandMask& mask) const;
    /// 3.5 + 1.1 × √(m − 1), m the number of servers but at least 1; at most 12.
    static double dotRadius(std::int64_t servers);

    template <class T>
    static Listed<T> listedWhileChecking(std::span<const T> all) {
        const auto shown = std::min(all.size(), liveListLimit);
        return {std::vector<T>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown)),
                all.size() - shown};
    }

    /// The file's text.
    std::string json() const;
    /// None when the text is not a whole summary.
    static std::optional<ConnectionSummary> fromJson(std::string_view text);

    friend bool operator==(const ConnectionSummary&, const ConnectionSummary&) = default;
};

void to_json(nlohmann::json& j, const ConnectionSummary& summary);
/// Throws JsonDecodeError for a summary that does not read.
void from_json(const nlohmann::json& j, ConnectionSummary& summary);

}  // namespace quellmark
