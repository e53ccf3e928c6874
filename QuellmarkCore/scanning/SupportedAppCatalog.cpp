#include "QuellmarkCore/scanning/SupportedAppCatalog.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <vector>

namespace quellmark {

const SupportedAppCatalog::Entries& SupportedAppCatalog::builtIn() {
    static const Entries entries{};
    return entries;
}

std::string SupportedAppCatalog::comparableInstalledVersion(std::string_view bundleID,
                                                            std::string_view shortVersion,
                                                            const Entries& entries) {
    const auto entry = entries.leadingComponentsToDrop.find(unicode::lowercased(bundleID));
    if (entry == entries.leadingComponentsToDrop.end()) {
        return std::string(shortVersion);
    }
    const std::size_t drop = entry->second;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t dot = shortVersion.find('.'); dot != std::string_view::npos;
         dot = shortVersion.find('.', start)) {
        pieces.push_back(shortVersion.substr(start, dot - start));
        start = dot + 1;
    }
    pieces.push_back(shortVersion.substr(start));
    if (pieces.size() <= drop + 1) {
        return std::string(shortVersion);
    }
    std::string result;
    for (std::size_t i = drop; i < pieces.size(); ++i) {
        if (i > drop) {
            result += '.';
        }
        result += pieces[i];
    }
    return result;
}

std::string SupportedAppCatalog::comparablePublishedVersion(std::string_view bundleID,
                                                            std::string_view version,
                                                            const Entries& entries) {
    if (!entries.lettersOnlyInFileNames.contains(unicode::lowercased(bundleID))) {
        return std::string(version);
    }
    std::string trimmed = unicode::trimWhitespace(version);
    const auto n = trimmed.size();
    if (n >= 2 && trimmed[n - 1] >= 'a' && trimmed[n - 1] <= 'z' && trimmed[n - 2] >= '0' &&
        trimmed[n - 2] <= '9') {
        trimmed.pop_back();
        return trimmed;
    }
    return std::string(version);
}

bool SupportedAppCatalog::isReadByBuildLabel(std::string_view bundleID, std::string_view build,
                                             const Entries& entries) {
    const auto entry = entries.buildLabels.find(unicode::lowercased(bundleID));
    if (entry == entries.buildLabels.end() || !entry->second) {
        return false;
    }
    return unicode::trimWhitespaceAndNewlines(build) == *entry->second;
}

}  // namespace quellmark
