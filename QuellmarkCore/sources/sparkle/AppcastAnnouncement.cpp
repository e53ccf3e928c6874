#include "QuellmarkCore/sources/sparkle/AppcastAnnouncement.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::optional<AnnouncedUpgrade> AppcastAnnouncement::reading(
    const AppcastItem& item, const std::optional<std::string>& installed, bool wantsBetas) {
    if (!item.shortVersionString) {
        return std::nullopt;
    }
    std::string version = unicode::trimWhitespace(*item.shortVersionString);
    if (version.empty() || (!wantsBetas && AppVersion::namesPrerelease(version)) || !installed) {
        return std::nullopt;
    }
    const auto installedMajor = AppVersion::majorComponent(*installed);
    const auto announcedMajor = AppVersion::majorComponent(version);
    if (!installedMajor || !announcedMajor || *installedMajor >= *announcedMajor) {
        return std::nullopt;
    }
    std::optional<Url> page;
    if (item.link && unicode::lowercased(item.link->scheme()) == "https") {
        page = item.link;
    }
    return AnnouncedUpgrade{std::move(version), item.title, std::move(page)};
}

}  // namespace quellmark
