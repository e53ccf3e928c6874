#include "QuellmarkCore/connections/ConnectionSummary.hpp"
#include "QuellmarkCore/connections/ConnectionPlace.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "QuellmarkCore/connections/CountryPoints.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/ListFormat.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

namespace {

constexpr std::size_t kSpokenCountryLimit = 5;

ConnectionSummary::Server serverFromJson(const json::Json& j) {
    ConnectionSummary::Server server;
    server.host = json::required<std::string>(j, "host");
    const auto purposes = j.find("purposes");
    if (purposes == j.end() || !purposes->is_array()) {
        throw JsonDecodeError("purposes", "The server's purposes are not a list.");
    }
    for (const auto& purpose : *purposes) {
        server.purposes.push_back(purpose.get<ConnectionPurpose>());
    }
    server.apps = json::required<std::int64_t>(j, "apps");
    server.country = json::optionalStrict<std::string>(j, "country");
    return server;
}

ConnectionSummary::Country countryFromJson(const json::Json& j) {
    return {json::required<std::string>(j, "code"), json::required<std::int64_t>(j, "servers"),
            json::required<std::int64_t>(j, "apps")};
}

const json::Json& requiredArray(const json::Json& j, const char* key) {
    const auto found = j.find(key);
    if (found == j.end() || !found->is_array()) {
        throw JsonDecodeError(key, "The connection summary lacks a list.");
    }
    return *found;
}

}  // namespace

double ConnectionSummary::Dot::drawnRadius(double mapWidth, bool compact) const {
    return std::max(radius * mapWidth / 1000, compact ? 2.0 : 3.0);
}

std::string ConnectionSummary::headline() const {
    return headline(static_cast<std::int64_t>(servers.size()),
                    static_cast<std::int64_t>(countries.size()));
}

std::string ConnectionSummary::headline(std::int64_t servers, std::int64_t countries) {
    auto text = Copy::servers(servers);
    if (countries > 0) {
        text += " " + Copy::inCountries(countries);
    }
    return text;
}

std::string ConnectionSummary::headlineSoFar() const {
    if (servers.empty()) {
        return tr("Checking\u2026");
    }
    return wording::filled("Checking: %@ so far", {headline()});
}

std::string ConnectionSummary::spokenMap(
    const std::function<std::string(std::string_view code)>& name) const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < countries.size() && i < kSpokenCountryLimit; ++i) {
        names.push_back(name(countries[i].code));
    }
    const auto heading = headline();
    if (names.empty()) {
        return wording::filled("Map: %@", {heading});
    }
    const auto list = localizedList(names);
    return wording::filled("Map: %@, including %@", {heading, list});
}

std::size_t ConnectionSummary::unplacedServers() const {
    return static_cast<std::size_t>(std::count_if(
        servers.begin(), servers.end(), [](const Server& server) { return !server.country; }));
}

std::vector<ConnectionSummary::Server> ConnectionSummary::serversAt(
    const ConnectionPlace& place) const {
    std::vector<Server> result;
    for (const auto& server : servers) {
        if (place.holds(server.country)) {
            result.push_back(server);
        }
    }
    return result;
}

std::vector<ConnectionSummary::Dot> ConnectionSummary::dots(const LandMask& mask) const {
    std::vector<Dot> result;
    for (const auto& country : countries) {
        const auto point = CountryPoints::point(country.code);
        if (!point) {
            continue;
        }
        result.push_back({country, mask.position(point->latitude, point->longitude),
                          dotRadius(country.servers)});
    }
    std::stable_sort(result.begin(), result.end(), [](const Dot& a, const Dot& b) {
        return std::tie(b.radius, a.country.code) < std::tie(a.radius, b.country.code);
    });
    return result;
}

double ConnectionSummary::dotRadius(std::int64_t servers) {
    const auto m = std::max<std::int64_t>(servers, 1);
    return std::min(12.0, 3.5 + 1.1 * std::sqrt(static_cast<double>(m - 1)));
}

std::string ConnectionSummary::json() const {
    return json::dump(nlohmann::json(*this));
}

std::optional<ConnectionSummary> ConnectionSummary::fromJson(std::string_view text) {
    const auto document = json::parse(text);
    if (!document) {
        return std::nullopt;
    }
    try {
        return document->get<ConnectionSummary>();
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void to_json(nlohmann::json& j, const ConnectionSummary& summary) {
    j = nlohmann::json::object();
    j["checkedAt"] = json::encodeReferenceDate(summary.checkedAt);
    auto servers = nlohmann::json::array();
    for (const auto& server : summary.servers) {
        nlohmann::json entry{
            {"host", server.host}, {"purposes", server.purposes}, {"apps", server.apps}};
        json::setOptional(entry, "country", server.country);
        servers.push_back(std::move(entry));
    }
    j["servers"] = std::move(servers);
    auto countries = nlohmann::json::array();
    for (const auto& country : summary.countries) {
        countries.push_back(
            {{"code", country.code}, {"servers", country.servers}, {"apps", country.apps}});
    }
    j["countries"] = std::move(countries);
}

void from_json(const nlohmann::json& j, ConnectionSummary& summary) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The connection summary is not an object.");
    }
    const auto checkedAt = j.find("checkedAt");
    if (checkedAt == j.end()) {
        throw JsonDecodeError("checkedAt", "The connection summary has no date.");
    }
    const auto date = json::decodeReferenceDate(*checkedAt);
    if (!date) {
        throw JsonDecodeError("checkedAt", "The connection summary's date is not a number.");
    }
    ConnectionSummary read;
    read.checkedAt = *date;
    for (const auto& server : requiredArray(j, "servers")) {
        read.servers.push_back(serverFromJson(server));
    }
    for (const auto& country : requiredArray(j, "countries")) {
        read.countries.push_back(countryFromJson(country));
    }
    summary = std::move(read);
}

}  // namespace quellmark
