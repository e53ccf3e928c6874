#include "QuellmarkCore/platform/OtherAppPreferences.hpp"

#include "QuellmarkCore/platform/Paths.hpp"

#include <string>

namespace quellmark::other_app_preferences {
namespace {

bool isSafeFileName(std::string_view domain) {
    return !domain.empty() && domain != "." && domain != ".." &&
           domain.find('/') == std::string_view::npos &&
           domain.find('\0') == std::string_view::npos;
}

std::optional<plist::Value> valueInFolder(const std::filesystem::path& folder, std::string_view key,
                                          std::string_view domain) {
    if (!isSafeFileName(domain)) {
        return std::nullopt;
    }
    const auto dictionary = plist::readDictionary(folder / (std::string(domain) + ".plist"));
    if (!dictionary) {
        return std::nullopt;
    }
    const auto found = dictionary->find(key);
    if (found == dictionary->end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

std::optional<plist::Value> copyValue(std::string_view key, std::string_view domain, User, Host) {
    return valueInFolder(paths::userPreferences(), key, domain);
}

std::optional<plist::Value> copyForcedValue(std::string_view key, std::string_view domain) {
    return valueInFolder(paths::rooted("/Library/Managed Preferences"), key, domain);
}

}  // namespace quellmark::other_app_preferences
