#include "QuellmarkCore/scanning/resolver/OwnFeedDownloadLine.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <cctype>

namespace quellmark {

namespace {

bool hasDigit(const std::string& name) {
    return std::any_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::vector<std::string> OwnFeedDownloadLine::folders(const Url& address) {
    std::vector<std::string> parts;
    std::string path = address.path();
    // Split into components; the last one is the file name.
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        components.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    if (!components.empty()) {
        components.pop_back();
    }
    for (auto& component : components) {
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(std::move(component));
    }
    return parts;
}

std::optional<OwnFeedDownloadLine::Lines> OwnFeedDownloadLine::otherLine(
    const Url& download, const Url& ownFeedDownload) {
    if (download.host().empty() || ownFeedDownload.host().empty() ||
        unicode::lowercased(download.host()) != unicode::lowercased(ownFeedDownload.host())) {
        return std::nullopt;
    }
    const auto ours = folders(download);
    const auto theirs = folders(ownFeedDownload);
    if (ours.empty() || ours.size() != theirs.size()) {
        return std::nullopt;
    }
    bool numbered = false;
    std::optional<Lines> differing;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const bool oursNumbered = hasDigit(ours[i]);
        const bool theirsNumbered = hasDigit(theirs[i]);
        if (oursNumbered && theirsNumbered) {
            numbered = true;  // version folders may differ
            continue;
        }
        if (unicode::lowercased(ours[i]) == unicode::lowercased(theirs[i])) {
            continue;
        }
        if (oursNumbered || theirsNumbered || differing) {
            return std::nullopt;
        }
        differing = Lines{ours[i], theirs[i]};
    }
    return numbered ? differing : std::nullopt;
}

}  // namespace quellmark
