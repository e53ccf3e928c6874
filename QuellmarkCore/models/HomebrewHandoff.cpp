#include "QuellmarkCore/models/HomebrewHandoff.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

constexpr std::string_view kCaskTapPrefix = "homebrew/cask/";

std::string standardisedPath(const Url& url) {
    auto path = url.filePath().lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

std::string HomebrewHandoffRefusal::reason() const {
    return std::visit(
        Overloaded{
            [](const RecordNamesAnotherCask& r) {
                return fmt::format(
                    fmt::runtime(tr("Homebrew installed this app as {0}, but the copy on disk is "
                                    "{1}. Updating it through Homebrew would replace it with {0}, "
                                    "so Quellmark will not.")),
                    r.recorded, r.chosen);
            },
            [](const ChannelHasNoCask& r) {
                return fmt::format(
                    fmt::runtime(tr("This copy of {0} is on the {1} channel, and Homebrew "
                                    "publishes no cask for that channel, so Quellmark will not "
                                    "ask Homebrew to update it.")),
                    r.app, channelName(r.channel));
            },
        },
        value_);
}

std::string HomebrewHandoffRefusal::channelName(std::string_view channel) {
    static const std::map<std::string_view, std::string_view> kNames{
        {"esr", "ESR"},         {"beta", "Beta"},       {"aurora", "Developer Edition"},
        {"nightly", "Nightly"}, {"release", "Release"},
    };
    const auto found = kNames.find(channel);
    return found == kNames.end() ? std::string(channel) : tr(found->second);
}

LibraryUpdatePresentation::InstalledCasks::InstalledCasks(
    const std::vector<HomebrewPackage>& packages) {
    for (const auto& package : packages) {
        if (package.kind != HomebrewPackage::Kind::cask) {
            continue;
        }
        ++byFullName_.try_emplace(package.fullName, Found{package, 0}).first->second.count;
        ++byName_.try_emplace(package.name, Found{package, 0}).first->second.count;
    }
}

std::optional<HomebrewPackage> LibraryUpdatePresentation::InstalledCasks::cask(
    std::string_view name) const {
    int sum = 0;
    const HomebrewPackage* exact = nullptr;
    const auto add = [&](std::string_view key) {
        if (const auto found = byFullName_.find(key); found != byFullName_.end()) {
            sum += found->second.count;
            exact = &found->second.first;
        }
    };
    add(name);
    if (name.starts_with(kCaskTapPrefix)) {
        add(name.substr(kCaskTapPrefix.size()));
    }
    if (sum == 1) {
        return *exact;
    }
    if (sum > 1 || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    if (const auto found = byName_.find(name); found != byName_.end() && found->second.count == 1) {
        return found->second.first;
    }
    return std::nullopt;
}

std::optional<HomebrewPackage> LibraryUpdatePresentation::installedCask(
    std::string_view name, const std::vector<HomebrewPackage>& packages) {
    return InstalledCasks(packages).cask(name);
}

// The copy's channel when the verdict's refusal says Homebrew publishes no cask for it: that
// overrules the cask Homebrew's record names.
std::optional<std::string> LibraryUpdatePresentation::channelWithoutCask(
    const std::optional<HomebrewCaskVerdict>& verdict) {
    if (!verdict) {
        return std::nullopt;
    }
    const auto evidence = verdict->evidenceAgainstTheRecord();
    if (!evidence) {
        return std::nullopt;
    }
    return std::get<HomebrewCaskVerdict::Evidence::UnpublishedChannel>(evidence->value).channel;
}

HomebrewHandoff LibraryUpdatePresentation::homebrewHandoff(
    const AvailableUpdate& update, const std::vector<HomebrewPackage>& packages) {
    const auto& token = update.app.homebrewToken;
    if (!token) {
        return {HomebrewHandoff::NotListed{}};
    }
    if (auto channel = channelWithoutCask(update.homebrewCask)) {
        return {HomebrewHandoffRefusal(HomebrewHandoffRefusal::ChannelHasNoCask{
            update.app.displayName(), std::move(*channel)})};
    }
    const auto* named = update.homebrewCask
                            ? std::get_if<HomebrewCaskVerdict::Cask>(&update.homebrewCask->value())
                            : nullptr;
    if (named) {
        if (auto found = installedCask(named->token, packages)) {
            return {std::move(*found)};
        }
        if (*token == named->token || *token == std::string(kCaskTapPrefix) + named->token) {
            return {HomebrewHandoff::NotListed{}};
        }
        return {HomebrewHandoffRefusal(
            HomebrewHandoffRefusal::RecordNamesAnotherCask{*token, named->token})};
    }
    if (auto found = installedCask(*token, packages)) {
        return {std::move(*found)};
    }
    return {HomebrewHandoff::NotListed{}};
}

std::optional<HomebrewPackage> LibraryUpdatePresentation::homebrewPackage(
    const AvailableUpdate& update, const std::vector<HomebrewPackage>& packages) {
    auto handoff = homebrewHandoff(update, packages);
    if (const auto* package = handoff.package()) {
        return *package;
    }
    return std::nullopt;
}

bool LibraryUpdatePresentation::routesThroughHomebrew(
    const AvailableUpdate& update, const std::vector<HomebrewPackage>& packages) {
    if (!update.app.homebrewToken) {
        return false;
    }
    if (update.channel == UpdateChannel::homebrew || update.app.id != update.app.bundleID) {
        return true;
    }
    const auto handoff = homebrewHandoff(update, packages);
    const auto* package = handoff.package();
    return package && package->needsUpdate();
}

bool LibraryUpdatePresentation::homebrewNeedsAdministrator(
    const AvailableUpdate& update, const std::vector<HomebrewPackage>& packages) {
    if (!routesThroughHomebrew(update, packages)) {
        return false;
    }
    const auto handoff = homebrewHandoff(update, packages);
    const auto* package = handoff.package();
    return package && package->needsAdministrator == true;
}

bool LibraryUpdateSession::begin() {
    if (isActive) {
        return false;
    }
    isActive = true;
    return true;
}

std::optional<HomebrewPackage> LibraryUpdatePresentation::homebrewHasNothingToInstall(
    const AvailableUpdate& update, const std::vector<HomebrewPackage>& packages) {
    if (update.channel != UpdateChannel::homebrew || update.app.id != update.app.bundleID) {
        return std::nullopt;
    }
    auto package = homebrewPackage(update, packages);
    if (!package || package->needsUpdate() ||
        AppVersion::compareCaskVersions(package->availableVersion, update.release.latestVersion) ==
            ComparisonResult::ascending) {
        return std::nullopt;
    }
    return package;
}

std::string LibraryUpdatePresentation::homebrewHasNothingReason(std::string_view app) {
    return fmt::format(fmt::runtime(tr("Homebrew installed {0} and says this copy needs nothing, "
                                       "so it has no update to run. Check for Updates to read "
                                       "both again, or update from inside the app.")),
                       app);
}

std::optional<HomebrewPackage> HomebrewUnadopt::packageCask(
    const InstalledApp& app, const std::vector<HomebrewPackage>& packages) {
    if (app.homebrewToken) {
        return std::nullopt;
    }
    const std::string path = standardisedPath(app.path);
    const HomebrewPackage* match = nullptr;
    for (const auto& package : packages) {
        if (package.kind != HomebrewPackage::Kind::cask ||
            !package.installsPackage.value_or(false) || !package.appPaths) {
            continue;
        }
        if (std::ranges::find(*package.appPaths, path) != package.appPaths->end()) {
            if (match) {
                return std::nullopt;
            }
            match = &package;
        }
    }
    return match ? std::optional<HomebrewPackage>(*match) : std::nullopt;
}

std::set<std::string> HomebrewIgnoredPackages::ids(const std::vector<HomebrewPackage>& packages,
                                                   const std::vector<InstalledApp>& apps,
                                                   const std::set<std::string>& ignoredApps) {
    if (ignoredApps.empty()) {
        return {};
    }
    const LibraryUpdatePresentation::InstalledCasks casks(packages);
    const auto packageOf = [&](const InstalledApp& app) {
        return app.homebrewToken ? casks.cask(*app.homebrewToken)
                                 : HomebrewUnadopt::packageCask(app, packages);
    };
    std::map<std::string, HomebrewPackage> recorded;
    for (const auto& app : apps) {
        if (!ignoredApps.contains(app.id)) {
            continue;
        }
        if (auto package = packageOf(app)) {
            recorded.insert_or_assign(package->id(), std::move(*package));
        }
    }
    if (recorded.empty()) {
        return {};
    }
    std::set<std::string> names;
    std::set<std::string> paths;
    for (const auto& [id, package] : recorded) {
        names.insert(unicode::lowercased(package.name));
        for (const auto& path : package.appPaths.value_or(std::vector<std::string>{})) {
            paths.insert(path);
        }
    }
    std::set<std::string> kept;
    for (const auto& app : apps) {
        if (ignoredApps.contains(app.id)) {
            continue;
        }
        // Only an application that may belong to a recorded package is looked up.
        const bool mayBelong = app.homebrewToken
                                   ? names.contains(unicode::lowercased(
                                         HomebrewPackage::tokenName(*app.homebrewToken)))
                                   : paths.contains(standardisedPath(app.path));
        if (!mayBelong) {
            continue;
        }
        if (const auto package = packageOf(app); package && recorded.contains(package->id())) {
            kept.insert(package->id());
        }
    }
    std::set<std::string> ids;
    for (const auto& [id, package] : recorded) {
        if (!kept.contains(id)) {
            ids.insert(id);
        }
    }
    return ids;
}

}  // namespace quellmark
