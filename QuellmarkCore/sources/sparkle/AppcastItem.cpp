#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::optional<Url> AppcastItem::downloadURL() const {
    return enclosures.empty() ? std::nullopt : enclosures.front().downloadURL;
}

std::optional<std::string> AppcastItem::edSignature() const {
    return enclosures.empty() ? std::nullopt : enclosures.front().edSignature;
}

std::optional<std::int64_t> AppcastItem::fileSizeBytes() const {
    return enclosures.empty() ? std::nullopt : enclosures.front().fileSizeBytes;
}

bool AppcastItem::isInformationOnly(const std::optional<std::string>& installedBuild) const {
    if (enclosures.empty() && link) {
        return true;
    }
    if (!informationalUpdateVersions) {
        return false;
    }
    if (informationalUpdateVersions->empty() || !installedBuild) {
        return true;
    }
    // Spaces and tabs only: a build that ends in a line break matches no plain entry.
    const std::string build = unicode::trimWhitespace(*installedBuild);
    if (build.empty()) {
        return true;
    }
    for (const std::string& entry : *informationalUpdateVersions) {
        if (!entry.empty() && entry.front() == '<') {
            const std::string_view below = std::string_view(entry).substr(1);
            if (AppVersion::compare(build, below) == ComparisonResult::ascending) {
                return true;
            }
        } else if (entry == build) {
            return true;
        }
    }
    return false;
}

}  // namespace quellmark
