#pragma once
// One map point per country code: a representative place of the country or territory, as a rule
// its capital or main settlement, in degrees (north and east positive) rounded to 0.01°. The
// table's origin is in this area's README.
// Thread contract: constant data; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quellmark {

struct CountryPoint {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const CountryPoint&, const CountryPoint&) = default;
};

struct CountryPoints {
    /// The 250 codes, upper case, with their points.
    static const std::unordered_map<std::string, CountryPoint>& all();
    /// The point of a code in any case; none for a code not in the table.
    static std::optional<CountryPoint> point(std::string_view code);
    /// Every code of the table in ascending order.
    static std::vector<std::string> countryCodes();
};

}  // namespace quellmark
