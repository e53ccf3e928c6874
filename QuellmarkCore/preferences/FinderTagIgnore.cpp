#include "QuellmarkCore/preferences/FinderTagIgnore.hpp"

#include <algorithm>
#include <set>

#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

namespace {

std::set<std::string> keysOf(const std::vector<std::string>& tags) {
    std::set<std::string> keys;
    for (const std::string& tag : tags) {
        keys.insert(FinderTagIgnore::key(tag));
    }
    return keys;
}

}  // namespace

std::string FinderTagIgnore::key(std::string_view tag) {
    return unicode::caseFolded(unicode::precomposed(unicode::trimWhitespaceAndNewlines(tag)));
}

std::optional<std::string> FinderTagIgnore::matchingTag(const std::vector<std::string>& tags,
                                                        const std::vector<std::string>& chosen) {
    if (tags.empty() || chosen.empty()) {
        return std::nullopt;
    }
    const std::set<std::string> keys = keysOf(chosen);
    for (const std::string& tag : tags) {
        if (keys.contains(key(tag))) {
            return tag;
        }
    }
    return std::nullopt;
}

std::optional<std::string> FinderTagIgnore::entry(std::string_view typed,
                                                  const std::vector<std::string>& chosen) {
    std::string trimmed = unicode::trimWhitespaceAndNewlines(typed);
    if (trimmed.empty() || keysOf(chosen).contains(key(trimmed))) {
        return std::nullopt;
    }
    return trimmed;
}

std::vector<std::string> FinderTagIgnore::offered(const std::vector<InstalledApp>& apps,
                                                  const std::vector<std::string>& chosen) {
    std::set<std::string> seen = keysOf(chosen);
    std::vector<std::string> tags;
    for (const InstalledApp& app : apps) {
        for (const std::string& tag : app.finderTags) {
            if (!seen.insert(key(tag)).second) {
                continue;
            }
            std::string trimmed = unicode::trimWhitespaceAndNewlines(tag);
            if (!trimmed.empty()) {
                tags.push_back(std::move(trimmed));
            }
        }
    }
    return AppNameOrder::sorted(std::move(tags), [](const std::string& tag) { return tag; });
}

std::optional<std::string> UpdatePreferences::ignoringTag(const InstalledApp& app) const {
    return FinderTagIgnore::matchingTag(app.finderTags, ignoredFinderTags);
}

bool UpdatePreferences::ignores(const InstalledApp& app) const {
    return ignoredBundleIDs.contains(app.id) || ignoringTag(app).has_value();
}

UpdatePreferences::TextSet UpdatePreferences::ignoredAppIDs(
    const std::vector<InstalledApp>& apps) const {
    TextSet ids = ignoredBundleIDs;
    if (ignoredFinderTags.empty()) {
        return ids;
    }
    for (const InstalledApp& app : apps) {
        if (ignoringTag(app)) {
            ids.insert(app.id);
        }
    }
    return ids;
}

bool UpdatePreferences::addIgnoredFinderTag(std::string_view typed) {
    auto added = FinderTagIgnore::entry(typed, ignoredFinderTags);
    if (!added) {
        return false;
    }
    ignoredFinderTags.push_back(std::move(*added));
    return true;
}

void UpdatePreferences::removeIgnoredFinderTag(std::string_view tag) {
    const std::string removed = FinderTagIgnore::key(tag);
    std::erase_if(ignoredFinderTags,
                  [&](const std::string& chosen) { return FinderTagIgnore::key(chosen) == removed; });
}

}  // namespace quellmark
