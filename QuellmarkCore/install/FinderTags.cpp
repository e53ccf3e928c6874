#include "QuellmarkCore/install/FinderTags.hpp"

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"

namespace quellmark {

std::vector<std::string> FinderTags::names(const std::filesystem::path& item) {
    std::vector<std::string> result;
    const auto bytes = xattr::get(item, kAttribute, 64 * 1024);
    if (!bytes) {
        return result;
    }
    const auto value = plist::parse(*bytes);
    const plist::Array* tags = value ? value->as<plist::Array>() : nullptr;
    if (tags == nullptr) {
        return result;
    }
    for (const auto& tag : *tags) {
        if (const std::string* text = tag.as<std::string>()) {
            // The colour, when present, follows the name after a line break.
            std::string name = text->substr(0, text->find('\n'));
            if (!name.empty()) {
                result.push_back(std::move(name));
            }
        }
    }
    return result;
}

}  // namespace quellmark
