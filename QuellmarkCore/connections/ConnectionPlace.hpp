#pragma once
// A country chosen on the world map: which dot a click reaches, what a click makes of the choice,
// whether a choice survives a new summary, and the lines shown and spoken for it.
//
// Thread contract: values and pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/connections/ConnectionSummary.hpp"

namespace quellmark {

struct ConnectionPlace {
    /// The smallest diameter, in points, of the area in which a click reaches a dot.
    static constexpr double minimumTarget = 22;
    /// How many application names a line names.
    static constexpr std::size_t namedApps = 3;

    /// A point on the map, in points from its top left.
    struct MapPoint {
        double x = 0;
        double y = 0;
    };
    struct MapSize {
        double width = 0;
        double height = 0;
    };

    std::string code;

    explicit ConnectionPlace(std::string countryCode) : code(std::move(countryCode)) {}
    explicit ConnectionPlace(const ConnectionSummary::Dot& dot) : code(dot.country.code) {}

    bool holds(const std::optional<std::string>& country) const {
        return country && *country == code;
    }
    /// The country's name in the current locale, or the code when the locale names none.
    std::string name() const { return name(code); }
    static std::string name(std::string_view countryCode);

    /// The dot a click at `at` on a map of `size` reaches: within the larger of its drawn radius
    /// plus 4 and half `minimumTarget`; of several, the nearest edge, then the smaller dot, then
    /// the nearer centre, then the smaller code. None when the click reaches no dot.
    static std::optional<ConnectionSummary::Dot> dot(
        MapPoint at, MapSize size, const std::vector<ConnectionSummary::Dot>& among);
    /// The choice after a click: cleared by a click beside every dot or on the chosen country.
    static std::optional<ConnectionPlace> afterClick(
        const std::optional<ConnectionSummary::Dot>& on,
        const std::optional<ConnectionPlace>& chosen);
    /// The choice kept for a new summary: only while a server of the summary stands there.
    static std::optional<ConnectionPlace> kept(const std::optional<ConnectionPlace>& place,
                                               const std::optional<ConnectionSummary>& summary);
    /// "Showing only Germany: 3 servers", or "…: no servers in this list".
    static std::string filterLine(std::string_view place, std::int64_t servers);
    /// "Germany, 3 servers".
    static std::string spokenDot(std::string_view place, std::int64_t servers);
    /// Up to `namedApps` of the names (the smallest in the people's name order, each once)
    /// joined with ", ", and " and N more" for the rest of `count`; none without names or count.
    static std::optional<std::string> appsLine(const std::vector<std::string>& names,
                                               std::int64_t count);

    friend bool operator==(const ConnectionPlace&, const ConnectionPlace&) = default;
};

}  // namespace quellmark
