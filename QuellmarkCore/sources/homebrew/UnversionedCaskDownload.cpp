#include "QuellmarkCore/sources/homebrew/UnversionedCaskDownload.hpp"

#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <cctype>

namespace quellmark {

namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool UnversionedCaskDownload::fileNameNames(std::string_view fileName, std::string_view version) {
    const std::string name = unicode::lowercased(fileName);
    const std::string wanted = unicode::lowercased(trimmed(version));
    if (wanted.empty()) {
        return false;
    }
    for (auto at = name.find(wanted); at != std::string::npos; at = name.find(wanted, at + 1)) {
        const auto end = at + wanted.size();
        const bool before = at > 0 && (isDigit(name[at - 1]) || name[at - 1] == '.');
        const bool after = end < name.size() &&
                           (isDigit(name[end]) ||
                            (name[end] == '.' && end + 1 < name.size() && isDigit(name[end + 1])));
        if (!before && !after) {
            return true;
        }
    }
    return false;
}

bool UnversionedCaskDownload::isUnversioned(const RemoteRelease& release) {
    if (release.sha256 || !release.downloadURL) {
        return false;
    }
    return !fileNameNames(release.downloadURL->lastPathComponent(), release.latestVersion);
}

bool UnversionedCaskDownload::servesInstalled(std::string_view installed,
                                              std::string_view notOffered,
                                              const std::vector<std::string>& names) {
    const auto naming = [](std::string_view version) {
        return [version](const std::string& name) { return fileNameNames(name, version); };
    };
    return std::any_of(names.begin(), names.end(), naming(installed)) &&
           std::none_of(names.begin(), names.end(), naming(notOffered));
}

}  // namespace quellmark
