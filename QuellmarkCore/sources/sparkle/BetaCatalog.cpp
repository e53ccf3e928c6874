#include "QuellmarkCore/sources/sparkle/BetaCatalog.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/platform/PreferredLanguages.hpp"
#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastParser.hpp"
#include "QuellmarkCore/sources/sparkle/BombichUpdateService.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleReleaseLine.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>

namespace quellmark {

std::vector<BetaCatalog::Beta> BetaCatalog::betas(
    std::string_view feedData, const Url& feed,
    const std::optional<std::string>& installedVersion) {
    std::vector<AppcastItem> items;
    try {
        items = BombichUpdateService::handles(feed)
                    ? BombichUpdateService::parse(feedData).items
                    : AppcastParser::parse(feedData, preferred_languages::current());
    } catch (const AppcastError&) {
        return {};
    }
    return betas(items, SparkleReleaseLine::channel(items, installedVersion));
}

std::vector<BetaCatalog::Beta> BetaCatalog::betas(std::string_view appcastData) {
    try {
        return betas(AppcastParser::parse(appcastData, preferred_languages::current()),
                     std::nullopt);
    } catch (const AppcastError&) {
        return {};
    }
}

std::vector<BetaCatalog::Beta> BetaCatalog::betas(const std::vector<AppcastItem>& items,
                                                  const std::optional<std::string>& line) {
    std::vector<std::pair<const AppcastItem*, Beta>> found;
    for (const auto& item : items) {
        if (!item.channel) {
            continue;
        }
        std::string channel = unicode::trimWhitespace(*item.channel);
        if (channel.empty() || unicode::lowercased(channel) == "stable") {
            continue;
        }
        if (line && SparkleReleaseLine::name(item) == line) {
            continue;  // the installed copy's own line is no beta offer
        }
        found.push_back({&item, Beta{item.shortVersionString.value_or(item.version), channel}});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return AppVersion::isNewer(a.first->version, b.first->version);
    });
    std::vector<Beta> result;
    result.reserve(found.size());
    for (auto& entry : found) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

}  // namespace quellmark
