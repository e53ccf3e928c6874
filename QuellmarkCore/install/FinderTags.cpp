#include "QuellmarkCore/install/FinderTags.hpp"

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"

#include <cerrno>
#include <system_error>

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

FinderTags::Saved FinderTags::read(const std::filesystem::path& item) {
    return Saved{xattr::getExact(item, kAttribute)};
}

FinderTags::Carry FinderTags::put(const Saved& saved, const std::filesystem::path& app) {
    const Saved current = read(app);
    if (current == saved) {
        return Carry::nothing();
    }
    if (saved.attribute) {
        if (!xattr::set(app, kAttribute, *saved.attribute)) {
            return Carry::failed("the tags could not be written: " +
                                 std::generic_category().message(errno));
        }
        return Carry::carried();
    }
    const int error = xattr::remove(app, kAttribute);
    if (error != 0 && error != ENODATA) {
        return Carry::failed("the new copy's own tags could not be taken off: " +
                             std::generic_category().message(error));
    }
    return Carry::carried();
}

FinderTags::Carry FinderTags::carry(const std::filesystem::path& old,
                                    const std::filesystem::path& copy, std::string_view name) {
    const Carry outcome = put(read(old), copy);
    outcome.log("Finder tags", name);
    return outcome;
}

FinderTags::Kept::Kept(const std::vector<std::filesystem::path>& apps) {
    tags_.reserve(apps.size());
    for (const auto& app : apps) {
        tags_.emplace_back(app, read(app));
    }
}

std::vector<FinderTags::Carry> FinderTags::Kept::putBack() const {
    return Carry::putBackEach(tags_, &put, "Finder tags");
}

}  // namespace quellmark
