#include "QuellmarkCore/sources/sparkle/BombichUpdateService.hpp"

#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/sparkle/DecimalInteger.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using json::Json;

// One release as the service writes it.
struct Release {
    std::string version;
    std::int64_t build = 0;
    std::optional<std::string> releaseNotes;
    std::optional<std::string> sha256Sum;
    std::optional<std::string> ed25519Sig;
    std::string downloadURL;
    std::optional<std::string> payloadSize;
    std::optional<std::vector<std::int64_t>> supportedOSes;
};

// A present key of the wrong type makes the release unreadable, as a missing required key does;
// an optional key that is absent or null is simply absent.
template <class T>
bool readOptional(const Json& obj, std::string_view key, std::optional<T>& out) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return true;
    }
    out = json::detail::decode<T>(*it);
    return out.has_value();
}

template <class T>
bool readRequired(const Json& obj, std::string_view key, T& out) {
    std::optional<T> value;
    if (!readOptional(obj, key, value) || !value) {
        return false;
    }
    out = std::move(*value);
    return true;
}

std::optional<Release> readRelease(const Json& obj) {
    if (!obj.is_object()) {
        return std::nullopt;
    }
    Release release;
    if (!readRequired(obj, "version", release.version) ||
        !readRequired(obj, "build", release.build) ||
        !readOptional(obj, "releaseNotes", release.releaseNotes) ||
        !readOptional(obj, "sha256Sum", release.sha256Sum) ||
        !readOptional(obj, "ed25519Sig", release.ed25519Sig) ||
        !readRequired(obj, "downloadURL", release.downloadURL) ||
        !readOptional(obj, "payloadSize", release.payloadSize)) {
        return std::nullopt;
    }
    if (const auto it = obj.find("supportedOSes"); it != obj.end() && !it->is_null()) {
        if (!it->is_array()) {
            return std::nullopt;
        }
        std::vector<std::int64_t> oses;
        for (const Json& entry : *it) {
            const auto os = json::detail::decode<std::int64_t>(entry);
            if (!os) {
                return std::nullopt;
            }
            oses.push_back(*os);
        }
        release.supportedOSes = std::move(oses);
    }
    return release;
}

AppcastItem item(const Release& release, std::optional<std::string> channel) {
    AppcastEnclosure enclosure;
    enclosure.downloadURL = Url::parse(release.downloadURL);
    enclosure.edSignature = release.ed25519Sig;
    if (release.payloadSize) {
        enclosure.fileSizeBytes = sparkle_detail::decimalInteger(*release.payloadSize);
    }
    enclosure.sha256 = release.sha256Sum;

    AppcastItem item;
    item.version = std::to_string(release.build);
    item.shortVersionString = release.version;
    item.enclosures = {std::move(enclosure)};
    if (release.supportedOSes && !release.supportedOSes->empty()) {
        item.minSystemVersion = std::to_string(
            *std::min_element(release.supportedOSes->begin(), release.supportedOSes->end()));
    }
    item.channel = std::move(channel);
    if (release.releaseNotes) {
        item.releaseNotesURL = Url::parse(*release.releaseNotes);
    }
    return item;
}

}  // namespace

bool BombichUpdateService::handles(const Url& url) {
    return url.scheme() == "https" && url.host() == kUpdateHost &&
           unicode::lowercased(url.path()).starts_with("/updates/");
}

std::optional<Url> BombichUpdateService::address(const Url& feed, std::string_view build,
                                                 std::string_view osVersion) {
    const auto installed = sparkle_detail::decimalInteger(unicode::trimWhitespace(build));
    if (!installed || *installed <= 0 || feed.empty()) {
        return std::nullopt;
    }
    std::vector<std::int64_t> os;
    std::size_t from = 0;
    while (from <= osVersion.size()) {
        const auto dot = osVersion.find('.', from);
        const auto end = dot == std::string_view::npos ? osVersion.size() : dot;
        if (end > from) {
            os.push_back(
                sparkle_detail::decimalInteger(osVersion.substr(from, end - from)).value_or(0));
        }
        if (dot == std::string_view::npos) {
            break;
        }
        from = dot + 1;
    }
    os.insert(os.end(), {0, 0, 0});
    try {
        return feed.withQueryItems({
            {"os_major", std::to_string(os[0])},
            {"os_minor", std::to_string(os[1])},
            {"os_bugfix", std::to_string(os[2])},
            {"ccc", std::to_string(*installed)},
            {"beta", "0"},
            {"locale", "en"},
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AppcastFeed BombichUpdateService::parse(std::string_view body) {
    const auto document = json::parse(body);
    if (!document || !document->is_object()) {
        throw AppcastError::malformed("the release service's answer is no JSON object");
    }
    AppcastFeed feed;
    const std::pair<const char*, std::optional<std::string>> lines[] = {
        {"stable", std::nullopt},
        {"beta", "beta"},
    };
    for (const auto& [key, channel] : lines) {
        const auto it = document->find(key);
        if (it == document->end()) {
            continue;
        }
        if (const auto release = readRelease(*it)) {
            feed.items.push_back(item(*release, channel));
        }
    }
    if (feed.items.empty()) {
        throw AppcastError::malformed("the release service's answer names no release");
    }
    return feed;
}

}  // namespace quellmark
