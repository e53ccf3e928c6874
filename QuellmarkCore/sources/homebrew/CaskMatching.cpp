// The ladder of evidence that ties an installed application to one cask, or refuses with a code.

#include <algorithm>

#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/SeparateProducts.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

std::string matchingLastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string matchingStem(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool matchingIsLive(const Cask::CaskEntry& cask) {
    return !cask.disabled.value_or(false) && !cask.deprecated.value_or(false);
}

bool matchingCanLeaveAnApp(const Cask::CaskEntry& cask) {
    return cask.artifacts && std::ranges::any_of(*cask.artifacts, [](const Cask::Artifact& a) {
               return a.canLeaveAnApp;
           });
}

// The first value noted wins; later ones are dropped.
void noteOnce(std::optional<std::string>& slot, std::string value) {
    if (!slot) {
        slot = std::move(value);
    }
}

Cask::Evidence matchedBy(const Cask::CaskEntry& cask, CaskMatchBranch branch) {
    return {cask, CaskMatch{cask.token, branch, std::nullopt}};
}

Cask::Evidence refusedWith(std::string code) {
    return {std::nullopt, CaskMatch{std::nullopt, std::nullopt, std::move(code)}};
}

}  // namespace

std::optional<std::string> Cask::separateProduct(const CaskEntry& cask, std::string_view bundleID) {
    std::vector<std::string> ids = cask.quitIDs();
    for (auto list : {cask.publishedIDs(), cask.packageReceiptIDs()}) {
        ids.insert(ids.end(), list.begin(), list.end());
    }
    return SeparateProducts::another(ids, bundleID);
}

std::optional<std::string> Cask::separateApp(const CaskEntry& cask, const InstalledApp& app,
                                             const Platform& platform) {
    if (cask.release(platform, std::nullopt).version != cask.version) {
        return std::nullopt;
    }
    const auto own = cask.ownApps();
    if (own.empty() || app.bundleID.find('.') == std::string::npos) {
        return std::nullopt;
    }
    if (cask.artifacts) {
        for (const auto& artifact : *cask.artifacts) {
            for (const auto& shipped : artifact.shippedApps) {
                if (std::ranges::none_of(
                        own, [&](const auto& pair) { return pair.second == shipped; })) {
                    return std::nullopt;  // the cask ships something it does not identify
                }
            }
        }
    }
    const std::string file = app.path.lastPathComponent();
    for (const auto& [identifier, ownFile] : own) {
        if (unicode::equalsIgnoringCase(identifier, app.bundleID)) {
            return std::nullopt;
        }
        if (ownFile == file && !IdentifierChange::namesProduct(app.bundleID, identifier)) {
            return std::nullopt;
        }
    }
    return own.front().second;
}

std::optional<std::string> Cask::otherGeneration(const CaskEntry& cask,
                                                 const InstalledApp& app) const {
    if (installs(cask, app.path.lastPathComponent())) {
        return std::nullopt;
    }
    const auto appMajor = AppVersion::majorComponent(app.shortVersion);
    const auto caskMajor =
        AppVersion::majorComponent(cask.release(platform_, std::nullopt).version);
    if (!appMajor || !caskMajor || *appMajor == *caskMajor) {
        return std::nullopt;
    }
    auto installed = generation(app.name);
    if (!installed) {
        installed = generation(app.fileName());
    }
    if (!installed || installed->number != *appMajor) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    if (cask.artifacts) {
        for (const auto& artifact : *cask.artifacts) {
            for (const auto& name : artifact.app.value_or(std::vector<std::string>{})) {
                names.push_back(matchingStem(matchingLastComponent(name)));
            }
            for (const auto& name : artifact.installedAppNames) {
                names.push_back(matchingStem(matchingLastComponent(name)));
            }
        }
    }
    for (const auto& name : names) {
        const auto other = generation(name);
        if (other && other->product == installed->product && other->number == *caskMajor) {
            return name;
        }
    }
    return std::nullopt;
}

Cask::Evidence Cask::evidenceMatch(const InstalledApp& app, const Indexes& indexes) const {
    const std::string& bundleID = app.bundleID;
    const std::string lowerID = unicode::lowercased(bundleID);
    const std::string& appName = app.name;
    const std::string file = app.path.lastPathComponent();
    const std::string stem = app.fileName();

    std::optional<std::string> otherGenerationNote;
    std::optional<std::string> anotherProductNote;
    std::optional<std::string> suiteNote;
    std::optional<std::string> identity;

    const auto lookup = [&](std::string_view token) -> const CaskEntry* {
        const auto found = indexes.byToken.find(unicode::lowercased(token));
        return found == indexes.byToken.end() ? nullptr : found->second;
    };
    const auto noteSeparate = [&](const CaskEntry& cask, const std::string& name) {
        if (name == file) {
            noteOnce(anotherProductNote, cask.token);
        } else {
            noteOnce(otherGenerationNote, matchingStem(name));
        }
    };
    const auto carriesThisAppsVersion = [&](const CaskEntry& cask) {
        if (names(cask, appName, stem)) {
            return true;
        }
        if (!CaskIdentity::suiteApp(cask.quitIDs(), productWords(cask.token, cask.ownNames()),
                                    bundleID)) {
            return true;
        }
        noteOnce(suiteNote, cask.token);
        return false;
    };
    const auto undisproved = [&](const std::vector<const CaskEntry*>& candidates) {
        const auto disproved = disprovedCasks(app.id);
        std::vector<CaskEntry> kept;
        for (const auto* cask : candidates) {
            if (!disproved.contains(unicode::lowercased(cask->token))) {
                kept.push_back(*cask);
            }
        }
        return kept;
    };
    const bool notCaskManaged = SupportedAppCatalog::notCaskManagedBundleIDs().contains(lowerID);

    // 1. The channel a Mozilla application declares names its cask, or no cask at all.
    if (const auto channel = mozillaChannel(app)) {
        if (const auto token = mozillaToken(channel->base, channel->channel)) {
            if (const auto* cask = lookup(*token); cask && matchingIsLive(*cask)) {
                return matchedBy(*cask, CaskMatchBranch::channelFile);
            }
        }
        return refusedWith("channel-cask-missing:" + channel->channel);
    }

    // 2. Homebrew's own record of the copy.
    if (app.homebrewToken) {
        const auto* cask = lookup(*app.homebrewToken);
        if (cask == nullptr) {
            return refusedWith("unknown-brew-token");
        }
        if (matchingCanLeaveAnApp(*cask) && !quitsAnotherApp(cask->quitIDs(), bundleID) &&
            !notCaskManaged) {
            if (auto other = otherGeneration(*cask, app)) {
                noteOnce(otherGenerationNote, std::move(*other));
            } else if (auto separate = separateApp(*cask, app, platform_)) {
                noteSeparate(*cask, *separate);
            } else if (carriesThisAppsVersion(*cask)) {
                return matchedBy(*cask, CaskMatchBranch::brewInstalled);
            }
        }
    }

    // 3. A development build's own cask.
    if (const auto token = SupportedAppCatalog::developmentCask(bundleID, app.shortVersion)) {
        if (const auto* cask = lookup(*token);
            cask && matchingIsLive(*cask) && installs(*cask, file)) {
            if (auto separate = separateApp(*cask, app, platform_)) {
                noteSeparate(*cask, *separate);
            } else {
                return matchedBy(*cask, CaskMatchBranch::catalogue);
            }
        }
    }

    // 4. The program's own catalogue of supported applications.
    const auto& catalogue = SupportedAppCatalog::casksByBundleID();
    if (const auto named = catalogue.find(lowerID); named != catalogue.end()) {
        if (const auto* cask = lookup(named->second)) {
            if (auto other = otherGeneration(*cask, app)) {
                noteOnce(otherGenerationNote, std::move(*other));
            } else if (namesAnotherProduct(*cask, appName, stem)) {
                noteOnce(anotherProductNote, cask->token);
            } else if (auto separate = separateApp(*cask, app, platform_)) {
                noteSeparate(*cask, *separate);
            } else {
                return matchedBy(*cask, CaskMatchBranch::catalogue);
            }
        }
    }

    // 5. The cask that publishes the bundle identifier.
    if (const auto owner = indexes.byBundleID.find(lowerID); owner != indexes.byBundleID.end()) {
        identity = owner->second;
        if (const auto* cask = lookup(*identity)) {
            const bool weak = indexes.weakIdentities.contains(lowerID);
            const auto liveByFile = [&] {
                const auto found = indexes.byFileName.find(unicode::lowercased(file));
                return found != indexes.byFileName.end() &&
                       std::ranges::any_of(found->second,
                                           [](const CaskEntry* c) { return matchingIsLive(*c); });
            };
            bool dropped = true;
            if (!matchingIsLive(*cask) && weak && !installs(*cask, file) && liveByFile()) {
                // A retired cask's weak claim gives way to a live cask of this file.
            } else if (auto other = otherGeneration(*cask, app)) {
                noteOnce(otherGenerationNote, std::move(*other));
            } else if (namesAnotherProduct(*cask, appName, stem)) {
                noteOnce(anotherProductNote, cask->token);
            } else if (auto separate = separateApp(*cask, app, platform_)) {
                noteSeparate(*cask, *separate);
            } else if (!carriesThisAppsVersion(*cask)) {
                // A member of the cask's suite.
            } else {
                dropped = false;
                if (!weak || names(*cask, appName, stem) || soleReceipt(*cask, bundleID)) {
                    return matchedBy(*cask, CaskMatchBranch::publishedID);
                }
            }
            if (dropped) {
                identity.reset();
            }
        }
    }

    // 6. Applications no cask is to claim.
    if (notCaskManaged) {
        return refusedWith("catalogue-not-cask-managed");
    }

    // 7. The casks that install this bundle file.
    if (const auto found = indexes.byFileName.find(unicode::lowercased(file));
        found != indexes.byFileName.end()) {
        const auto candidates = undisproved(found->second);
        if (candidates.empty()) {
            return refusedWith("payload-identified-elsewhere");
        }
        auto choice = choose(candidates, appName, stem, bundleID, identity);
        if (!choice.cask) {
            return refusedWith(choice.refusal.value_or("no-candidate"));
        }
        const auto separate = separateApp(*choice.cask, app, platform_);
        if (!separate) {
            return matchedBy(*choice.cask, CaskMatchBranch::fileName);
        }
        if (*separate == file) {
            return refusedWith("another-product:" + choice.cask->token);
        }
        return refusedWith("other-generation:" + matchingStem(*separate));
    }

    // 8. The casks that bear the application's name.
    std::optional<std::string> recorded;
    for (const auto* name : {&stem, &appName}) {
        const auto found = indexes.byDisplayName.find(normalized(*name));
        if (found == indexes.byDisplayName.end()) {
            continue;
        }
        const auto candidates = undisproved(found->second);
        if (candidates.empty()) {
            noteOnce(recorded, "payload-identified-elsewhere");
            continue;
        }
        auto choice = choose(candidates, appName, stem, bundleID, identity);
        if (choice.cask) {
            return matchedBy(*choice.cask, CaskMatchBranch::displayName);
        }
        noteOnce(recorded, choice.refusal.value_or("no-candidate"));
    }

    // 9. The strongest evidence against a candidate.
    if (recorded) {
        return refusedWith(*recorded);
    }
    if (otherGenerationNote) {
        return refusedWith("other-generation:" + *otherGenerationNote);
    }
    if (anotherProductNote) {
        return refusedWith("another-product:" + *anotherProductNote);
    }
    if (suiteNote) {
        return refusedWith("suite-member:" + *suiteNote);
    }
    return refusedWith("no-candidate");
}

CaskMatch Cask::identityMatch(const InstalledApp& app, std::stop_token stop) {
    const auto indexes = loadIndex(std::move(stop));
    auto evidence = evidenceMatch(app, *indexes);
    if (evidence.cask && separateProduct(*evidence.cask, app.bundleID)) {
        return CaskMatch{std::nullopt, std::nullopt, "separate-product:" + evidence.cask->token};
    }
    return evidence.match;
}

std::optional<std::string> Cask::separateApp(std::string_view token, const InstalledApp& app,
                                             std::stop_token stop) {
    const auto indexes = loadIndex(std::move(stop));
    const auto found = indexes->byToken.find(unicode::lowercased(token));
    if (found == indexes->byToken.end()) {
        return std::nullopt;
    }
    return separateApp(*found->second, app, platform_);
}

}  // namespace quellmark
