#include "QuellmarkCore/viewmodels/BetaVersionsSection.hpp"

#include <algorithm>
#include <set>

namespace quellmark {

bool BetaVersionsSection::holds(const AvailableUpdate& update) {
    return update.release.stability == ReleaseStability::prerelease;
}

BetaVersionsSection::Partition BetaVersionsSection::partition(
    const SecurityPresentation::Partition& after, bool separately) {
    Partition result{after.security, {}, {}, {}};
    if (!separately) {
        result.attention = after.attention;
        result.plain = after.plain;
        return result;
    }
    const auto split = [&](const std::vector<DigestItem>& items, std::vector<DigestItem>& rest) {
        for (const auto& item : items) {
            (holds(item.update) ? result.beta : rest).push_back(item);
        }
    };
    split(after.attention, result.attention);
    split(after.plain, result.plain);
    return result;
}

BetaVersionsSection::Footer BetaVersionsSection::footer(const std::vector<DigestItem>& betas,
                                                        bool groupedBySource,
                                                        bool installsWithoutAsking,
                                                        std::size_t passwordCount) {
    if (groupedBySource) {
        std::set<UpdateChannel> channels;
        for (const auto& item : betas) {
            channels.insert(item.update.channel);
        }
        return channels.size() == 1 ? Footer::source(*channels.begin()) : Footer::none();
    }
    if (!installsWithoutAsking) {
        return passwordCount >= 1 ? Footer::passwordReason() : Footer::none();
    }
    const auto asks = [](const DigestItem& item) {
        return item.attention != UpdateAttention::straightforward;
    };
    if (std::any_of(betas.begin(), betas.end(), asks)) {
        return Footer::none();
    }
    // An App Store offer installs without a download of ours, so it does not spoil the promise.
    const auto cannotInstall = [](const DigestItem& item) {
        return !item.update.canInstall() && item.update.channel != UpdateChannel::appStore;
    };
    if (std::any_of(betas.begin(), betas.end(), cannotInstall)) {
        return Footer::none();
    }
    return Footer::handledWithoutAsking();
}

}  // namespace quellmark
