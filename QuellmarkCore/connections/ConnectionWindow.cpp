#include "QuellmarkCore/connections/ConnectionWindow.hpp"

#include <algorithm>
#include <tuple>

#include "QuellmarkCore/connections/IPAddressBits.hpp"

namespace quellmark {

std::set<std::string> ConnectionDetail::appsFor(std::string_view host) const {
    if (!apps) {
        return {};
    }
    const auto found = apps->find(host);
    return found == apps->end() ? std::set<std::string>{} : found->second;
}

void ConnectionWindow::note(std::string_view host, ConnectionPurpose purpose,
                            const std::optional<std::string>& country,
                            const std::optional<std::string>& app) {
    auto key = normalised(host);
    if (key.empty()) {
        return;
    }
    // A URL writes an IPv6 literal in brackets; the address inside decides.
    std::string_view literal = key;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']') {
        literal = literal.substr(1, literal.size() - 2);
    }
    if (IPAddressBits::parse(literal)) {
        key = std::string(kAddressServer);
    }
    auto& entry = entries_[key];
    entry.purposes.insert(purpose);
    if (app) {
        entry.apps.insert(*app);
    }
    if (country) {
        auto& count = entry.sightings[*country];
        if (count == 0) {
            entry.firstSeen.push_back(*country);
        }
        ++count;
    }
}

ConnectionDetail ConnectionWindow::detail(Date checkedAt,
                                          const ConnectionIndexAnswers& indexAnswers) const {
    struct CountryTotals {
        std::int64_t servers = 0;
        std::set<std::string> apps;
    };
    ConnectionAppsByHost appsByHost;
    std::map<std::string, CountryTotals> totals;
    std::vector<ConnectionSummary::Server> servers;
    servers.reserve(entries_.size());
    for (const auto& [host, entry] : entries_) {
        auto apps = entry.apps;
        for (const auto purpose : entry.purposes) {
            const auto answered = indexAnswers.find(purpose);
            if (answered != indexAnswers.end()) {
                apps.insert(answered->second.begin(), answered->second.end());
            }
        }
        // Seen most wins; `firstSeen` is in first-seen order, so a strict comparison keeps the
        // earlier code on a tie.
        std::optional<std::string> country;
        std::int64_t best = 0;
        for (const auto& code : entry.firstSeen) {
            const auto count = entry.sightings.at(code);
            if (!country || count > best) {
                country = code;
                best = count;
            }
        }
        ConnectionSummary::Server server;
        server.host = host;
        for (const auto purpose : kAllConnectionPurposes) {
            if (entry.purposes.contains(purpose)) {
                server.purposes.push_back(purpose);
            }
        }
        server.apps = static_cast<std::int64_t>(apps.size());
        server.country = country;
        if (country) {
            auto& total = totals[*country];
            ++total.servers;
            total.apps.insert(apps.begin(), apps.end());
        }
        appsByHost.emplace(host, std::move(apps));
        servers.push_back(std::move(server));
    }
    std::sort(servers.begin(), servers.end(), [](const auto& a, const auto& b) {
        return std::tie(b.apps, a.host) < std::tie(a.apps, b.host);
    });
    std::vector<ConnectionSummary::Country> countries;
    countries.reserve(totals.size());
    for (const auto& [code, total] : totals) {
        countries.push_back({code, total.servers, static_cast<std::int64_t>(total.apps.size())});
    }
    std::sort(countries.begin(), countries.end(), [](const auto& a, const auto& b) {
        return std::tie(b.servers, a.code) < std::tie(a.servers, b.code);
    });
    ConnectionDetail result;
    result.summary.checkedAt = checkedAt;
    result.summary.servers = std::move(servers);
    result.summary.countries = std::move(countries);
    result.apps = std::move(appsByHost);
    return result;
}

}  // namespace quellmark
