// The disk readers of HomebrewInventory: where a cask's applications may be, what their bundles
// say about their versions, and what installer-package receipts placed.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/models/PackageReceiptVersion.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

// The text after the last "/", a trailing "/" ignored.
std::string diskLastComponent(std::string_view path) {
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Lines of a tool's output, trimmed of spaces and tabs, empty ones skipped.
std::vector<std::string> diskOutputLines(std::string_view output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= output.size()) {
        const auto end = output.find('\n', start);
        const auto line = output.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (auto trimmed = unicode::trimWhitespace(line); !trimmed.empty()) {
            lines.push_back(std::move(trimmed));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// `base` with `relative` appended as a path below it, even when it starts with "/".
fs::path diskBelow(const fs::path& base, std::string_view relative) {
    return base / fs::path(relative).relative_path();
}

std::optional<plist::Dictionary> diskInfoPlist(const fs::path& bundle) {
    return plist::readDictionary(bundle / "Contents" / "Info.plist");
}

// A receipt identifier that pkgutil will take as a receipt name and nothing else.
bool diskSafeReceiptIdentifier(std::string_view identifier) {
    return !identifier.empty() && identifier.front() != '-' &&
           identifier.find('/') == std::string_view::npos &&
           identifier.find("..") == std::string_view::npos;
}

}  // namespace

std::vector<HomebrewInventory::AppEntry> HomebrewInventory::appsToRead(
    const InfoPayload::Cask& cask) {
    std::vector<AppEntry> entries;
    if (cask.artifacts) {
        for (const auto& artifact : *cask.artifacts) {
            entries.insert(entries.end(), artifact.apps.begin(), artifact.apps.end());
        }
    }
    if (!entries.empty() || !cask.name) {
        return entries;
    }
    for (const auto& name : *cask.name) {
        auto trimmed = unicode::trimWhitespace(name);
        if (trimmed.empty()) {
            continue;
        }
        if (!trimmed.ends_with(".app")) {
            trimmed += ".app";
        }
        entries.push_back({std::move(trimmed), std::nullopt});
    }
    return entries;
}

namespace {

std::optional<fs::path> diskTargetLocation(const std::optional<std::string>& target) {
    if (!target) {
        return std::nullopt;
    }
    if (target->starts_with("/")) {
        return paths::rooted(*target);
    }
    if (target->starts_with("~/")) {
        return diskBelow(paths::home(), std::string_view(*target).substr(2));
    }
    return std::nullopt;
}

}  // namespace

std::vector<fs::path> HomebrewInventory::appLocations(const std::vector<AppEntry>& entries) {
    std::vector<fs::path> locations;
    for (const auto& entry : entries) {
        if (auto target = diskTargetLocation(entry.target)) {
            locations.push_back(std::move(*target));
        }
        const auto file = diskLastComponent(entry.name);
        if (file.empty()) {
            continue;
        }
        locations.push_back(paths::rooted("/Applications") / file);
        locations.push_back(paths::home() / "Applications" / file);
        locations.push_back(paths::rooted("/Applications/Utilities") / file);
    }
    return locations;
}

std::vector<fs::path> HomebrewInventory::namedLocations(const std::vector<AppEntry>& entries) {
    std::vector<fs::path> locations;
    for (const auto& entry : entries) {
        if (auto target = diskTargetLocation(entry.target)) {
            locations.push_back(std::move(*target));
        }
    }
    return locations;
}

std::optional<std::string> HomebrewInventory::bundleIdentifier(const fs::path& bundle) {
    const auto info = diskInfoPlist(bundle);
    if (!info) {
        return std::nullopt;
    }
    const auto found = info->find("CFBundleIdentifier");
    const std::string* identifier =
        found == info->end() ? nullptr : found->second.as<std::string>();
    if (identifier == nullptr) {
        return std::nullopt;
    }
    auto trimmed = unicode::trimWhitespace(*identifier);
    return trimmed.empty() ? std::nullopt : std::optional(std::move(trimmed));
}

std::optional<HomebrewInventory::BundleVersions> HomebrewInventory::bundleVersions(
    const fs::path& bundle, const BundleVersionRules& rules) {
    const auto info = diskInfoPlist(bundle);
    if (!info || !rules.marketingVersion) {
        return std::nullopt;
    }
    auto shortVersion = rules.marketingVersion(*info);
    if (!shortVersion) {
        return std::nullopt;
    }
    BundleVersions versions{std::move(*shortVersion), std::nullopt};
    const auto found = info->find("CFBundleVersion");
    if (found != info->end()) {
        if (const auto* build = found->second.as<std::string>()) {
            if (auto trimmed = unicode::trimWhitespace(*build); !trimmed.empty()) {
                versions.build = std::move(trimmed);
            }
        }
    }
    return versions;
}

std::optional<std::string> HomebrewInventory::shortVersion(const fs::path& bundle,
                                                           const BundleVersionRules& rules) {
    auto versions = bundleVersions(bundle, rules);
    return versions ? std::optional(std::move(versions->shortVersion)) : std::nullopt;
}

std::optional<std::string> HomebrewInventory::recordedVersion(const fs::path& bundle,
                                                              const fs::path& receipts,
                                                              const fs::path& volume,
                                                              const BundleVersionRules& rules) {
    if (const auto identifier = bundleIdentifier(bundle)) {
        if (const auto rule = SupportedAppCatalog::packageReceiptRule(*identifier)) {
            if (auto version =
                    PackageReceiptVersion::installedVersion(*rule, bundle, receipts, volume)) {
                return version;
            }
        }
        if (const auto file = SupportedAppCatalog::versionFile(unicode::lowercased(*identifier));
            file && rules.versionFile) {
            if (auto version = rules.versionFile(diskBelow(bundle, *file))) {
                return version;
            }
        }
    }
    const auto info = diskInfoPlist(bundle);
    if (!info || !rules.install4jVersion) {
        return std::nullopt;
    }
    return rules.install4jVersion(bundle, *info);
}

std::vector<fs::path> HomebrewInventory::receiptApps(std::string_view pattern,
                                                     const PkgutilRun& run) {
    std::vector<fs::path> apps;
    const auto packages = run({"--pkgs=" + std::string(pattern)});
    if (!packages) {
        return apps;
    }
    for (const auto& identifier : diskOutputLines(*packages)) {
        if (!diskSafeReceiptIdentifier(identifier)) {
            continue;
        }
        const auto infoText = run({"--pkg-info-plist", identifier});
        if (!infoText) {
            continue;
        }
        const auto info = plist::parse(*infoText);
        if (!info || !info->is<plist::Dictionary>()) {
            continue;
        }
        const auto files = run({"--files", identifier});
        if (!files) {
            continue;
        }
        const std::string* volume = info->string("volume");
        const std::string* installLocation = info->string("install-location");
        fs::path base = volume ? fs::path(*volume) : fs::path("/");
        if (installLocation) {
            base = diskBelow(base, *installLocation);
        }
        for (auto listed : diskOutputLines(*files)) {
            while (listed.size() > 1 && listed.back() == '/') {
                listed.pop_back();
            }
            const auto file = diskLastComponent(listed);
            if (!file.ends_with(".app") || file.starts_with("._")) {
                continue;
            }
            // An app inside another app belongs to that app.
            const auto parent = fs::path(listed).parent_path();
            const bool nested = std::any_of(parent.begin(), parent.end(), [](const fs::path& part) {
                return part.string().ends_with(".app");
            });
            if (nested) {
                continue;
            }
            auto location = paths::rooted(paths::standardized(diskBelow(base, listed)));
            if (std::find(apps.begin(), apps.end(), location) == apps.end()) {
                apps.push_back(std::move(location));
            }
        }
    }
    return apps;
}

std::vector<fs::path> HomebrewInventory::receiptApps(std::string_view pattern,
                                                     const MacTools& tools) {
    return receiptApps(
        pattern, [&tools](const std::vector<std::string>& arguments) -> std::optional<std::string> {
            ToolOutcome outcome;
            try {
                outcome = tools.run(
                    MacTool::pkgutil, arguments,
                    {.timeoutSeconds = pkgutilTimeLimitSeconds, .outputLimit = pkgutilOutputLimit});
            } catch (const std::exception&) {
                // Could not start, or ran past its limit: no answer.
                return std::nullopt;
            }
            const auto* result = std::get_if<CommandResult>(&outcome);
            if (result == nullptr || result->status != 0 ||
                std::cmp_greater_equal(result->stdout.size(), pkgutilOutputLimit)) {
                // A cut listing would lose its first entries unnoticed.
                return std::nullopt;
            }
            return unicode::sanitizedUtf8(result->stdout);
        });
}

std::optional<bool> HomebrewInventory::ownedByAnotherUser(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_uid != ::geteuid();
}

}  // namespace quellmark
