#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"

#include <algorithm>
#include <map>
#include <system_error>
#include <variant>
#include <vector>

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

struct Files {
    std::string folder;
    std::string prefix;
    std::string suffix;
};
struct WebexUpgrades {};
using Rule = std::variant<Files, WebexUpgrades>;

const std::map<std::string, Rule, std::less<>>& rules() {
    static const std::map<std::string, Rule, std::less<>> table{
        {"md.obsidian", Files{"obsidian", "obsidian-", ".asar"}},
        {"cisco-systems.spark", WebexUpgrades{}},
    };
    return table;
}

// Entry names of a folder, sorted so results do not depend on the file system's order; nullopt
// when the folder cannot be listed.
std::optional<std::vector<std::string>> list(const fs::path& folder, bool skipHidden) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return std::nullopt;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        std::string name = it->path().filename().string();
        if (skipHidden && name.starts_with('.')) {
            continue;
        }
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<SelfUpdatedVersion::Running> releaseFiles(const fs::path& folder, const Files& rule) {
    std::vector<SelfUpdatedVersion::Running> found;
    for (const std::string& name : list(folder, false).value_or(std::vector<std::string>{})) {
        if (name.size() < rule.prefix.size() + rule.suffix.size() ||
            !name.starts_with(rule.prefix) || !name.ends_with(rule.suffix)) {
            continue;
        }
        std::string version =
            name.substr(rule.prefix.size(), name.size() - rule.prefix.size() - rule.suffix.size());
        if (!version.empty()) {
            found.push_back({std::move(version), std::nullopt});
        }
    }
    return found;
}

std::vector<SelfUpdatedVersion::Running> webexUpgrades(std::string_view bundleID,
                                                       const std::optional<fs::path>& launcher,
                                                       const fs::path& applicationSupport,
                                                       std::int32_t runningArchitecture) {
    bool arm = false;
    if (runningArchitecture == PayloadArchitecture::arm64) {
        const auto slices = launcher ? PayloadArchitecture::slices(*launcher) : std::nullopt;
        arm = !slices || slices->contains(PayloadArchitecture::arm64);
    }
    const fs::path folder = applicationSupport / "Cisco Spark" /
                            (arm ? "Webexteams_upgrades_arm" : "Webexteams_upgrades");
    std::vector<SelfUpdatedVersion::Running> found;
    const auto entries = list(folder, true);
    if (!entries) {
        return found;
    }
    for (const std::string& entry : *entries) {
        const auto inner = list(folder / entry, true);
        if (!inner) {
            continue;
        }
        for (const std::string& name : *inner) {
            const fs::path app = folder / entry / name;
            if (!unicode::equalsIgnoringCase(app.extension().string(), ".app")) {
                continue;
            }
            const auto info = plist::readDictionary(app / "Contents/Info.plist");
            if (!info) {
                continue;
            }
            const auto text = [&](std::string_view key) -> const std::string* {
                const auto it = info->find(key);
                return it == info->end() ? nullptr : it->second.as<std::string>();
            };
            const std::string* identifier = text("CFBundleIdentifier");
            const std::string* shortVersion = text("CFBundleShortVersionString");
            if (identifier == nullptr || !unicode::equalsIgnoringCase(*identifier, bundleID) ||
                shortVersion == nullptr || shortVersion->empty()) {
                continue;
            }
            const std::string* build = text("CFBundleVersion");
            found.push_back({*shortVersion, build != nullptr && !build->empty()
                                                ? std::optional<std::string>(*build)
                                                : std::nullopt});
        }
    }
    return found;
}

}  // namespace

fs::path SelfUpdatedVersion::defaultApplicationSupport() {
    return paths::home() / "Library/Application Support";
}

std::optional<SelfUpdatedVersion::Running> SelfUpdatedVersion::running(
    std::string_view bundleID, std::string_view shortVersion, const std::optional<fs::path>& bundle,
    const fs::path& applicationSupport, std::int32_t runningArchitecture) {
    const auto rule = rules().find(unicode::lowercased(bundleID));
    if (rule == rules().end()) {
        return std::nullopt;
    }
    std::vector<Running> candidates;
    if (const auto* files = std::get_if<Files>(&rule->second)) {
        candidates = releaseFiles(applicationSupport / files->folder, *files);
    } else {
        candidates = webexUpgrades(bundleID, bundle, applicationSupport, runningArchitecture);
    }
    std::string reference(shortVersion);
    std::optional<Running> best;
    for (Running& candidate : candidates) {
        if (!AppVersion::isComparable(candidate.shortVersion)) {
            continue;
        }
        if (!AppVersion::isComparable(reference) ||
            AppVersion::isNewer(candidate.shortVersion, reference)) {
            reference = candidate.shortVersion;
            best = std::move(candidate);
        }
    }
    return best;
}

}  // namespace quellmark
