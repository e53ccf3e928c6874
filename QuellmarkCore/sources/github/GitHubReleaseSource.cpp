#include "QuellmarkCore/sources/github/GitHubReleaseSource.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <nlohmann/json.hpp>

namespace quellmark {

void from_json(const nlohmann::json& j, GitHubReleaseSource::Release::Asset& asset) {
    asset.name = json::required<std::string>(j, "name");
    asset.downloadURL = json::required<std::string>(j, "browser_download_url");
    asset.size = json::optionalStrict<std::int64_t>(j, "size");
}

void from_json(const nlohmann::json& j, GitHubReleaseSource::Release& release) {
    release.tagName = json::required<std::string>(j, "tag_name");
    release.name = json::optionalStrict<std::string>(j, "name");
    release.draft = json::required<bool>(j, "draft");
    release.prerelease = json::required<bool>(j, "prerelease");
    release.htmlURL = json::required<std::string>(j, "html_url");
    release.body = json::optionalStrict<std::string>(j, "body");
    release.assets = json::required<std::vector<GitHubReleaseSource::Asset>>(j, "assets");
    release.publishedAt = json::optionalStrict<std::string>(j, "published_at");
}

std::vector<GitHubReleaseSource::Release> GitHubReleaseSource::decodeReleases(
    std::string_view text) {
    const auto document = json::parse(text);
    if (!document) {
        throw JsonDecodeError({}, "The data is not valid JSON.");
    }
    if (!document->is_array()) {
        throw JsonDecodeError({}, "The releases are not a list.",
                              std::string("found ") + document->type_name());
    }
    std::vector<Release> releases;
    releases.reserve(document->size());
    for (const auto& element : *document) {
        if (!element.is_object()) {
            throw JsonDecodeError({}, "A release is not an object.",
                                  std::string("found ") + element.type_name());
        }
        releases.push_back(element.get<Release>());
    }
    return releases;
}

std::optional<std::string> GitHubReleaseSource::feedOwner(const std::optional<Url>& address,
                                                          const GitHubHosts& hosts) {
    if (!address || address->host().empty()) {
        return std::nullopt;
    }
    const std::string host = unicode::lowercased(address->host());
    const std::string pagesSuffix = "." + unicode::lowercased(hosts.pagesDomain);
    if (host.size() > pagesSuffix.size() && host.ends_with(pagesSuffix)) {
        std::string account = host.substr(0, host.size() - pagesSuffix.size());
        if (account.find('.') != std::string::npos) {
            return std::nullopt;
        }
        return account;
    }
    for (const auto* gitHubHost : {&hosts.web, &hosts.wwwWeb, &hosts.raw, &hosts.olderRaw}) {
        if (host != unicode::lowercased(*gitHubHost)) {
            continue;
        }
        const std::string path = address->path();
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        while (start <= path.size() && pieces.size() < 2) {
            const auto slash = path.find('/', start);
            const auto end = slash == std::string::npos ? path.size() : slash;
            if (end > start) {
                pieces.push_back(std::string_view(path).substr(start, end - start));
            }
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        if (pieces.size() < 2) {
            return std::nullopt;
        }
        return std::string(pieces.front());
    }
    return std::nullopt;
}

}  // namespace quellmark
