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

}  // namespace

std::optional<plist::Value> copyValue(std::string_view key, std::string_view domain, User, Host) {
    if (!isSafeFileName(domain)) {
        return std::nullopt;
    }
    const auto file = paths::userPreferences() / (std::string(domain) + ".plist");
    const auto dictionary = plist::readDictionary(file);
    if (!dictionary) {
        return std::nullopt;
    }
    const auto found = dictionary->find(key);
    if (found == dictionary->end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace quellmark::other_app_preferences
