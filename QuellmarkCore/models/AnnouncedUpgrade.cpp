#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/models/CaskGeneration.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <fmt/format.h>

namespace quellmark {
namespace {

std::string shownName(const AnnouncedUpgrade::Row& row) {
    return AnnouncedUpgrade::announced(row)->name(row.displayName);
}

// The text with the name put in; the name is an argument, never part of the format.
std::optional<std::string> line(const AnnouncedUpgrade::Row& row, std::string_view english) {
    if (!AnnouncedUpgrade::announced(row)) {
        return std::nullopt;
    }
    return fmt::format(fmt::runtime(tr(english)), shownName(row));
}

// The bundle's file name without its extension ("Tool 5" for ".../Tool 5.app/").
std::string bundleStem(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    if (!p.has_filename() && p.has_parent_path()) {
        p = p.parent_path();
    }
    return p.stem().string();
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& AnnouncedUpgrade::knownSuccessors() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"com.iconjar.iconjar2", "com.iconjar.iconjar3"},
    };
    return table;
}

bool AnnouncedUpgrade::isAhead(const std::optional<std::string>& installed) const {
    if (!installed) {
        return true;
    }
    const auto installedMajor = AppVersion::majorComponent(*installed);
    const auto announcedMajor = AppVersion::majorComponent(version);
    return !installedMajor || !announcedMajor || *installedMajor < *announcedMajor;
}

std::string AnnouncedUpgrade::name(std::string_view appName) const {
    const auto major = AppVersion::majorComponent(version);
    if (title) {
        const std::string trimmed = unicode::trimWhitespace(*title);
        if (const auto generation = CaskGeneration::inName(trimmed)) {
            if (!major) {
                return std::string(appName);
            }
            if (generation->number == *major) {
                return trimmed;
            }
            return fmt::format("{} {}", appName, *major);
        }
    }
    if (!major) {
        return std::string(appName);
    }
    return fmt::format("{} {}", appName, *major);
}

std::string AnnouncedUpgrade::sourceLine(std::string_view appName) const {
    return fmt::format(
        fmt::runtime(tr("Announces {} as an upgrade with no download for this copy, so it is not "
                        "offered as an update")),
        name(appName));
}

std::optional<AnnouncedUpgrade> AnnouncedUpgrade::announced(const Row& row) {
    for (const auto& reported : row.reportedUpgrades) {
        if (reported) {
            return shown(reported, row);
        }
    }
    return std::nullopt;
}

std::optional<AnnouncedUpgrade> AnnouncedUpgrade::shown(
    const std::optional<AnnouncedUpgrade>& upgrade, const Row& row) {
    if (!upgrade) {
        return std::nullopt;
    }
    if (row.update && row.update->versionIsBuildNumber != true) {
        const auto offered = AppVersion::majorComponent(row.update->shownVersion);
        const auto announcedMajor = AppVersion::majorComponent(upgrade->version);
        // The update the row already offers reaches the announced version.
        if (offered && announcedMajor && *offered >= *announcedMajor) {
            return std::nullopt;
        }
    }
    return upgrade;
}

std::optional<std::string> AnnouncedUpgrade::rowLine(const Row& row) {
    return line(row, "Up to date; {} is available as an upgrade");
}

std::optional<std::string> AnnouncedUpgrade::spokenLine(const Row& row) {
    return line(row, "{} is available as an upgrade");
}

std::optional<std::string> AnnouncedUpgrade::pageLine(const Row& row) {
    return line(row, "{} is available as a separate upgrade");
}

std::optional<std::string> AnnouncedUpgrade::learnMoreHelp(const Row& row) {
    return line(row, "Opens the developer's page about {}");
}

std::optional<Url> AnnouncedUpgrade::learnMorePage(const Row& row) {
    if (!row.isUpToDate || row.update) {
        return std::nullopt;
    }
    const auto upgrade = announced(row);
    return upgrade ? upgrade->page : std::nullopt;
}

bool AnnouncedUpgrade::successorInstalled(const Row& row, std::span<const Row> rows) {
    const auto upgrade = announced(row);
    if (!upgrade) {
        return false;
    }
    const auto& successors = knownSuccessors();
    if (const auto it = successors.find(unicode::lowercased(row.bundleID));
        it != successors.end()) {
        for (const Row& other : rows) {
            if (other.appID != row.appID && unicode::lowercased(other.bundleID) == it->second) {
                return true;
            }
        }
        return false;
    }
    const std::string wanted = unicode::lowercased(upgrade->name(row.displayName));
    // "/Applications/" is a macOS location: under the platform root when one is set.
    const std::string applications = paths::rooted("/Applications").string() + "/";
    for (const Row& other : rows) {
        if (other.appID == row.appID || !other.path.string().starts_with(applications)) {
            continue;
        }
        if (unicode::lowercased(other.displayName) == wanted ||
            unicode::lowercased(bundleStem(other.path)) == wanted) {
            return true;
        }
    }
    return false;
}

void to_json(nlohmann::json& j, const AnnouncedUpgrade& upgrade) {
    j = nlohmann::json::object();
    j["version"] = upgrade.version;
    json::setOptional(j, "title", upgrade.title);
    if (upgrade.page) {
        j["page"] = upgrade.page->string();
    }
}

void from_json(const nlohmann::json& j, AnnouncedUpgrade& upgrade) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The announced upgrade is not an object.");
    }
    AnnouncedUpgrade out;
    out.version = json::required<std::string>(j, "version");
    const auto textOrNothing = [&](std::string_view key) -> std::optional<std::string> {
        const auto it = j.find(key);
        if (it == j.end() || it->is_null()) {
            return std::nullopt;
        }
        if (!it->is_string()) {
            throw JsonDecodeError(std::string(key),
                                  "The value \"" + std::string(key) + "\" has the wrong type.");
        }
        return it->get<std::string>();
    };
    out.title = textOrNothing("title");
    if (const auto page = textOrNothing("page")) {
        out.page = Url::parse(*page);
        if (!out.page) {
            throw JsonDecodeError("page", "The value \"page\" is not a URL.");
        }
    }
    upgrade = std::move(out);
}

}  // namespace quellmark
