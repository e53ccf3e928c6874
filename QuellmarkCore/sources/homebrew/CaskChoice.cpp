// The choice of one cask among those that share an application's file or display name.

#include <algorithm>

#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

Cask::Choice choiceRefused(std::string code) {
    return Cask::Choice{std::nullopt, std::move(code)};
}

// The tests every chosen cask must pass: it does not quit only other publishers' applications,
// and its identifiers and homepage do not name another vendor.
Cask::Choice choiceChecked(const Cask::CaskEntry& cask, std::string_view bundleID) {
    if (Cask::quitsAnotherApp(cask.quitIDs(), bundleID)) {
        return choiceRefused("strong-id-mismatch");
    }
    if (CaskIdentity::contradicts(bundleID, cask.publishedIDs(), cask.homepage,
                                  Cask::productWords(cask.token, cask.ownNames()))) {
        return choiceRefused("contradicted");
    }
    return Cask::Choice{cask, std::nullopt};
}

}  // namespace

Cask::Choice Cask::choose(const std::vector<CaskEntry>& candidates, std::string_view appName,
                          std::string_view fileName, std::string_view bundleID,
                          const std::optional<std::string>& identity) {
    if (identity && std::ranges::none_of(candidates, [&](const CaskEntry& cask) {
            return unicode::lowercased(cask.token) == *identity;
        })) {
        return choiceRefused("identified-elsewhere");
    }

    std::vector<const CaskEntry*> steady;
    for (const auto& cask : candidates) {
        if (!isPrerelease(cask.token)) {
            steady.push_back(&cask);
        }
    }
    std::vector<const CaskEntry*> live;
    for (const auto* cask : steady) {
        if (!cask->disabled.value_or(false) && !cask->deprecated.value_or(false)) {
            live.push_back(cask);
        }
    }
    std::vector<const CaskEntry*> pool = !live.empty() ? live : steady;
    if (pool.empty()) {
        for (const auto& cask : candidates) {
            pool.push_back(&cask);
        }
    }

    if (pool.empty()) {
        return choiceRefused("no-candidate");
    }
    if (pool.size() == 1) {
        const auto& cask = *pool.front();
        if (!tokenMatches(cask.token, appName)) {
            if (!tokenMatches(cask.token, fileName)) {
                return choiceRefused("token-mismatch");
            }
            if (normalized(appName) != normalized(fileName)) {
                return choiceRefused("stale-filename");
            }
        }
        return choiceChecked(cask, bundleID);
    }

    std::string slug = unicode::lowercased(appName);
    std::ranges::replace(slug, ' ', '-');
    std::ranges::replace(slug, '_', '-');
    std::vector<const CaskEntry*> bearingSlug;
    for (const auto* cask : pool) {
        if (cask->token == slug) {
            bearingSlug.push_back(cask);
        }
    }
    if (bearingSlug.size() != 1) {
        return choiceRefused("ambiguous");
    }
    return choiceChecked(*bearingSlug.front(), bundleID);
}

}  // namespace quellmark
