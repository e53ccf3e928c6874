#include "QuellmarkCore/sources/sparkle/ZoRirarTestFeed.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/VendorHosts.hpp"

#include <algorithm>

namespace quellmark {

namespace {

constexpr std::string_view kFeedPath = "/cgi-bin/sparkle.cgi";

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

const std::set<std::string, std::less<>>& ZoRirarTestFeed::hosts() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> result;
        if (const auto host = vendor_hosts::host("zorirar-updates")) {
            result.emplace(*host);
            result.emplace("www." + std::string(*host));
        }
        return result;
    }();
    return names;
}

std::optional<Url> ZoRirarTestFeed::address(const Url& feed) {
    // Url keeps scheme and host lower-cased already.
    if (feed.scheme() != "https" || !hosts().contains(feed.host())) {
        return std::nullopt;
    }
    if (feed.path() != kFeedPath || !feed.query()) {
        return std::nullopt;
    }
    const std::string& query = *feed.query();
    if (query.empty() || query.size() > 8 ||
        !std::all_of(query.begin(), query.end(), isAsciiAlphanumeric)) {
        return std::nullopt;
    }
    return Url::parse("https://" + feed.host() + std::string(kFeedPath) + "?" + query + "T");
}

bool ZoRirarTestFeed::isRead(const InstalledApp& app, const std::optional<Url>& feed,
                             SourceChannelPreference preference,
                             std::optional<SourceChannelPreference> ownChoice) {
    if (!feed || !address(*feed)) {
        return false;
    }
    if (preference == SourceChannelPreference::beta) {
        return true;
    }
    if (ownChoice) {
        return false;
    }
    return isBetaBuild(app, feed);
}

bool ZoRirarTestFeed::isBetaBuild(const InstalledApp& app, const std::optional<Url>& feed) {
    return feed && address(*feed) && AppVersion::namesPrerelease(app.shortVersion);
}

}  // namespace quellmark
