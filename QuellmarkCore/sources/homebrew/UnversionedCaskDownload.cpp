#include "QuellmarkCore/sources/homebrew/UnversionedCaskDownload.hpp"

#include "QuellmarkCore/models/RemoteRelease.hpp"

#include <algorithm>
#include <optional>

namespace quellmark {

namespace {

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

/// The text without its end full stops, when that still holds a full stop, begins with a digit
/// and has no two full stops together.
std::optional<std::string_view> dottedNumber(std::string_view text) {
    while (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    if (text.find('.') == std::string_view::npos || !(text.front() >= '0' && text.front() <= '9') ||
        text.find("..") != std::string_view::npos) {
        return std::nullopt;
    }
    return text;
}

/// The components of a dotted number as digit texts without leading zeros ("0" stays "").
std::vector<std::string_view> components(std::string_view number) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto dot = number.find('.', start);
        std::string_view part =
            number.substr(start, dot == std::string_view::npos ? dot : dot - start);
        while (!part.empty() && part.front() == '0') {
            part.remove_prefix(1);
        }
        parts.push_back(part);
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

/// Equal component by component as whole numbers of any length, the shorter padded with zeros.
bool sameNumber(std::string_view a, std::string_view b) {
    auto left = components(a);
    auto right = components(b);
    const std::size_t count = std::max(left.size(), right.size());
    left.resize(count);
    right.resize(count);
    return left == right;
}

}  // namespace

bool UnversionedCaskDownload::names(std::string_view version, std::string_view fileName) {
    const auto lead = std::find_if_not(version.begin(), version.end(), isNumberCharacter);
    const auto wanted =
        dottedNumber(version.substr(0, static_cast<std::size_t>(lead - version.begin())));
    if (!wanted) {
        return false;
    }
    for (std::size_t at = 0; at < fileName.size();) {
        if (!isNumberCharacter(fileName[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < fileName.size() && isNumberCharacter(fileName[end])) {
            ++end;
        }
        const auto run = dottedNumber(fileName.substr(at, end - at));
        if (run && sameNumber(*run, *wanted)) {
            return true;
        }
        at = end;
    }
    return false;
}

bool UnversionedCaskDownload::isUnversioned(const RemoteRelease& release) {
    if (release.sha256 || !release.downloadURL) {
        return false;
    }
    return !names(release.latestVersion, release.downloadURL->lastPathComponent());
}

bool UnversionedCaskDownload::servesInstalled(std::string_view installed,
                                              std::string_view notOffered,
                                              const std::vector<std::string>& names) {
    const auto naming = [](std::string_view version) {
        return [version](const std::string& name) {
            return UnversionedCaskDownload::names(version, name);
        };
    };
    return std::any_of(names.begin(), names.end(), naming(installed)) &&
           std::none_of(names.begin(), names.end(), naming(notOffered));
}

}  // namespace quellmark
