// The cask that would adopt an application into Homebrew, and the pages a cask names.

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

}  // namespace

std::optional<Cask::Evidence> Cask::matchedCask(const InstalledApp& app,
                                                const Indexes& indexes) const {
    auto evidence = evidenceMatch(app, indexes);
    if (!evidence.cask || separateProduct(*evidence.cask, app.bundleID)) {
        return std::nullopt;
    }
    return evidence;
}

std::optional<HomebrewAdoptCask> Cask::adoptCask(const InstalledApp& app, std::stop_token stop) {
    const auto indexes = loadIndex(std::move(stop));
    const auto evidence = matchedCask(app, *indexes);
    if (!evidence) {
        return std::nullopt;
    }
    const auto& cask = *evidence->cask;
    const auto facts = cask.release(platform_, std::nullopt);
    if (evidence->match.branch == CaskMatchBranch::channelFile &&
        olderESRLine(app, facts.version)) {
        return std::nullopt;  // a copy on a newer ESR line is not handed to an older cask
    }
    HomebrewAdoptCask adopt;
    adopt.token = cask.token;
    adopt.version = facts.version;
    adopt.autoUpdates = cask.auto_updates.value_or(false);
    adopt.isRetired = cask.disabled.value_or(false) || cask.deprecated.value_or(false);
    if (cask.artifacts) {
        for (const auto& artifact : *cask.artifacts) {
            adopt.appTargets.insert(adopt.appTargets.end(), artifact.appTargets.begin(),
                                    artifact.appTargets.end());
            adopt.installsPackage = adopt.installsPackage || artifact.installsPackage;
        }
    }
    // Gated downloads are rewritten by the inventory's table, which is not built: the url stands.
    adopt.downloadURL = facts.url ? Url::parse(*facts.url) : std::nullopt;
    return adopt;
}

std::optional<GitHubRepository> Cask::githubRepository(const InstalledApp& app,
                                                       std::stop_token stop) {
    const auto indexes = loadIndex(std::move(stop));
    const auto evidence = matchedCask(app, *indexes);
    if (!evidence) {
        return std::nullopt;
    }
    const auto repositoryOf = [&](const CaskEntry& cask) {
        return releasesRepository(cask.homepage, cask.release(platform_, std::nullopt).url);
    };
    const auto repository = repositoryOf(*evidence->cask);
    if (!repository) {
        return std::nullopt;
    }
    if (const auto* main = mainCask(*evidence->cask, indexes->byToken)) {
        if (repositoryOf(*main) == repository) {
            return std::nullopt;  // a pinned major version shares the main cask's releases
        }
    }
    return repository;
}

std::optional<Url> Cask::vendorPage(const InstalledApp& app, std::stop_token stop) {
    std::shared_ptr<const Indexes> indexes;
    try {
        indexes = loadIndex(std::move(stop));
    } catch (const std::exception& error) {
        Log::category("homebrew").info("no vendor page from the cask index: {}", error.what());
        return std::nullopt;
    }
    const auto evidence = matchedCask(app, *indexes);
    return evidence ? homePage(*evidence->cask) : std::nullopt;
}

std::map<std::string, Url> Cask::knownHomePages(const std::vector<std::string>& bundleIDs) const {
    std::map<std::string, Url> pages;
    const auto indexes = storedIndex();
    if (!indexes) {
        return pages;
    }
    for (const auto& bundleID : bundleIDs) {
        const auto id = unicode::lowercased(bundleID);
        if (indexes->weakIdentities.contains(id)) {
            continue;
        }
        const auto token = indexes->byBundleID.find(id);
        if (token == indexes->byBundleID.end()) {
            continue;
        }
        const auto cask = indexes->byToken.find(token->second);
        if (cask == indexes->byToken.end() || cask->second->disabled.value_or(false) ||
            cask->second->deprecated.value_or(false)) {
            continue;
        }
        if (auto page = homePage(*cask->second)) {
            pages.insert_or_assign(id, std::move(*page));
        }
    }
    return pages;
}

}  // namespace quellmark
