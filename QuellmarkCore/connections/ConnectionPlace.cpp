#include "QuellmarkCore/connections/ConnectionPlace.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "QuellmarkCore/connections/CountryNames.hpp"
#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

std::string ConnectionPlace::name(std::string_view countryCode) {
    return countryDisplayName(countryCode).value_or(std::string(countryCode));
}

std::optional<ConnectionSummary::Dot> ConnectionPlace::dot(
    MapPoint at, MapSize size, const std::vector<ConnectionSummary::Dot>& among) {
    struct Reach {
        double fromEdge;
        double radius;
        double fromCentre;
        const ConnectionSummary::Dot* dot;
    };
    std::optional<Reach> best;
    for (const auto& candidate : among) {
        const double r = candidate.drawnRadius(size.width, false);
        const double fromCentre = std::hypot(at.x - size.width * candidate.position.x,
                                             at.y - size.height * candidate.position.y);
        if (fromCentre > std::max(r + 4, minimumTarget / 2)) {
            continue;
        }
        const Reach reach{std::max(fromCentre - r, 0.0), r, fromCentre, &candidate};
        if (!best ||
            std::tie(reach.fromEdge, reach.radius, reach.fromCentre, reach.dot->country.code) <
                std::tie(best->fromEdge, best->radius, best->fromCentre, best->dot->country.code)) {
            best = reach;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return *best->dot;
}

std::optional<ConnectionPlace> ConnectionPlace::afterClick(
    const std::optional<ConnectionSummary::Dot>& on, const std::optional<ConnectionPlace>& chosen) {
    if (!on || (chosen && chosen->code == on->country.code)) {
        return std::nullopt;
    }
    return ConnectionPlace(*on);
}

std::optional<ConnectionPlace> ConnectionPlace::kept(
    const std::optional<ConnectionPlace>& place, const std::optional<ConnectionSummary>& summary) {
    if (!place || !summary) {
        return std::nullopt;
    }
    const bool standsThere =
        std::any_of(summary->servers.begin(), summary->servers.end(),
                    [&](const auto& server) { return place->holds(server.country); });
    return standsThere ? place : std::nullopt;
}

std::string ConnectionPlace::filterLine(std::string_view place, std::int64_t servers) {
    if (servers < 1) {
        return wording::filled("Showing only %@: no servers in this list", {place});
    }
    const auto counted = Copy::servers(servers);
    return wording::filled("Showing only %@: %@", {place, std::string_view(counted)});
}

std::string ConnectionPlace::spokenDot(std::string_view place, std::int64_t servers) {
    return std::string(place) + ", " + Copy::servers(servers);
}

std::optional<std::string> ConnectionPlace::appsLine(const std::vector<std::string>& names,
                                                     std::int64_t count) {
    if (count <= 0) {
        return std::nullopt;
    }
    const auto limit = std::min<std::size_t>(namedApps, static_cast<std::size_t>(count));
    // The `limit` smallest distinct names in one pass, kept in order.
    std::vector<std::string_view> kept;
    for (const auto& name : names) {
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) {
            continue;
        }
        const auto place = std::find_if(kept.begin(), kept.end(), [&](std::string_view listed) {
            return AppNameOrder::precedes(name, listed);
        });
        if (static_cast<std::size_t>(place - kept.begin()) >= limit) {
            continue;
        }
        kept.insert(place, name);
        if (kept.size() > limit) {
            kept.pop_back();
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    std::string joined;
    for (const auto& name : kept) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += name;
    }
    const auto rest = count - static_cast<std::int64_t>(kept.size());
    if (rest >= 1) {
        const auto more = Copy::more(rest);
        return wording::filled("%@ and %@", {std::string_view(joined), std::string_view(more)});
    }
    return joined;
}

}  // namespace quellmark
