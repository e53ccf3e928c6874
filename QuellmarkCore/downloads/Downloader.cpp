#include "QuellmarkCore/downloads/Downloader.hpp"

#include <string>

namespace quellmark {

std::optional<Url> Downloader::secureVariant(const Url& url) {
    if (url.scheme() != "http" || url.host().empty()) {
        return std::nullopt;
    }
    if (url.port() && *url.port() != 80) {
        return std::nullopt;
    }
    // Rebuild from the written form so user information, path, query and fragment stay exactly
    // as they were; only the scheme changes and an explicit ":80" goes.
    const std::string& text = url.string();
    const auto authorityStart = text.find("://");
    if (authorityStart == std::string::npos) {
        return std::nullopt;
    }
    const auto begin = authorityStart + 3;
    auto end = text.find_first_of("/?#", begin);
    if (end == std::string::npos) {
        end = text.size();
    }
    std::string authority = text.substr(begin, end - begin);
    if (url.port()) {
        const auto colon = authority.rfind(':');
        const auto bracket = authority.rfind(']');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
            authority.erase(colon);
        }
    }
    return Url::parse("https://" + authority + text.substr(end));
}

bool Downloader::addressDidNotAnswer(URLErrorKind error, bool answered) noexcept {
    if (answered) {
        return false;
    }
    switch (error) {
        case URLErrorKind::unsupportedURL:
        case URLErrorKind::cannotFindHost:
        case URLErrorKind::cannotConnectToHost:
        case URLErrorKind::dnsLookupFailed:
            return true;
        default:
            return false;
    }
}

bool Downloader::showsNoSecureVariant(URLErrorKind /*error*/, bool answered) noexcept {
    return !answered;
}

}  // namespace quellmark
