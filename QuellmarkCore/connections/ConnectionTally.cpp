#include "QuellmarkCore/connections/ConnectionTally.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "QuellmarkCore/connections/CountryPoints.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

namespace {

std::set<std::string> tallyStrings(const nlohmann::json& j, const char* key) {
    std::set<std::string> result;
    const auto found = j.find(key);
    if (found == j.end()) {
        return result;
    }
    if (!found->is_array()) {
        throw JsonDecodeError(key, "The connection tally's list is not a list.");
    }
    for (const auto& value : *found) {
        if (!value.is_string()) {
            throw JsonDecodeError(key,
                                  "The connection tally's list holds a value that is not text.");
        }
        result.insert(value.get<std::string>());
    }
    return result;
}

}  // namespace

void ConnectionTally::add(const ConnectionSummary& summary) {
    for (const auto& server : summary.servers) {
        if (servers.size() < serverLimit) {
            servers.insert(server.host);
        }
    }
    for (const auto& country : summary.countries) {
        countries.insert(country.code);
    }
}

void ConnectionTally::merge(const ConnectionTally& other) {
    for (const auto& host : other.servers) {
        if (servers.size() >= serverLimit) {
            break;
        }
        servers.insert(host);
    }
    countries.insert(other.countries.begin(), other.countries.end());
}

std::string ConnectionTally::headline() const {
    return ConnectionSummary::headline(static_cast<std::int64_t>(servers.size()),
                                       static_cast<std::int64_t>(countries.size()));
}

std::string ConnectionTally::allTimeLine() const {
    return wording::filled("All time: %@", {headline()});
}

std::vector<ConnectionSummary::FaintDot> ConnectionTally::faintDots(
    const ConnectionSummary* besides, const LandMask& mask) const {
    std::set<std::string> shown;
    if (besides) {
        for (const auto& country : besides->countries) {
            shown.insert(country.code);
        }
    }
    // `countries` is a set, so already in ascending code order.
    std::vector<ConnectionSummary::FaintDot> dots;
    for (const auto& code : countries) {
        if (shown.contains(code)) {
            continue;
        }
        const auto point = CountryPoints::point(code);
        if (!point) {
            continue;
        }
        dots.push_back({code, mask.position(point->latitude, point->longitude)});
    }
    return dots;
}

std::string ConnectionTally::json() const {
    return json::dump(nlohmann::json(*this));
}

std::optional<ConnectionTally> ConnectionTally::fromJson(std::string_view text) {
    const auto document = json::parse(text);
    if (!document) {
        return std::nullopt;
    }
    try {
        return document->get<ConnectionTally>();
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void to_json(nlohmann::json& j, const ConnectionTally& tally) {
    // Sets iterate in ascending byte order: equal tallies give equal files.
    j = nlohmann::json::object();
    j["servers"] = tally.servers;
    j["countries"] = tally.countries;
}

void from_json(const nlohmann::json& j, ConnectionTally& tally) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The connection tally is not an object.");
    }
    ConnectionTally read;
    read.servers = tallyStrings(j, "servers");
    read.countries = tallyStrings(j, "countries");
    tally = std::move(read);
}

bool LatestWrites::admits(const std::filesystem::path& file, std::int64_t generation) {
    auto [found, inserted] = latest.emplace(file, generation);
    if (inserted) {
        return true;
    }
    if (found->second >= generation) {
        return false;
    }
    found->second = generation;
    return true;
}

}  // namespace quellmark
