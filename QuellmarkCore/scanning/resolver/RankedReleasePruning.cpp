#include "QuellmarkCore/scanning/resolver/RankedReleasePruning.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/scanning/resolver/JudgingState.hpp"
#include "QuellmarkCore/scanning/resolver/OwnFeedDownloadLine.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/ReleaseDecisions.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/sources/homebrew/UnversionedCaskDownload.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <algorithm>
#include <set>

namespace quellmark {

namespace {

bool isOwnFeed(const RankedRelease& entry) {
    return entry.channel == UpdateChannel::sparkle && !entry.provenance;
}
bool isCatalogue(const RankedRelease& entry) {
    return entry.channel == UpdateChannel::curated || entry.channel == UpdateChannel::vesk;
}
bool isHomebrew(const RankedRelease& entry) {
    return entry.channel == UpdateChannel::homebrew;
}

bool equal(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}
bool newer(std::string_view a, std::string_view than) {
    return AppVersion::compare(a, than) == ComparisonResult::descending;
}
bool older(std::string_view a, std::string_view than) {
    return AppVersion::compare(a, than) == ComparisonResult::ascending;
}
// "Usable" and "comparable" are the same test: non-blank, not "unknown", holds a number.
bool comparable(std::string_view text) {
    return AppVersion::isComparable(text);
}

/// Removes the Homebrew entries for which `reasonFor` gives a reason, withholding the Homebrew
/// report for each.
template <class ReasonFor>
void removeHomebrew(JudgingState& state, ReasonFor reasonFor) {
    std::vector<RankedRelease> kept;
    for (auto& entry : state.ranked) {
        if (isHomebrew(entry)) {
            if (std::optional<std::string> reason = reasonFor(entry)) {
                state.withhold(UpdateChannel::homebrew, entry.release, *reason, std::nullopt);
                continue;
            }
        }
        kept.push_back(std::move(entry));
    }
    state.ranked = std::move(kept);
}

std::vector<RemoteRelease> ownReleases(const JudgingState& state) {
    std::vector<RemoteRelease> own;
    for (const auto& entry : state.ranked) {
        if (isOwnFeed(entry)) {
            own.push_back(entry.release);
        }
    }
    return own;
}

std::vector<RemoteRelease> notNewerOwnReleases(const JudgingState& state) {
    std::vector<RemoteRelease> own;
    for (const auto& release : ownReleases(state)) {
        if (!VersionVerdicts::versionVerdict(release, state.app, UpdateChannel::sparkle).newer) {
            own.push_back(release);
        }
    }
    return own;
}

}  // namespace

void RankedReleasePruning::prune(JudgingState& state, const ServedFileNames& servedFileNames,
                                 bool onlyThroughHomebrew, std::stop_token stop) {
    catalogueCovers(state);
    if (!state.app.homebrewToken) {
        ownFeedCallsItBeta(state);
        ownFeedNamesRelease(state);
        ownFeedPublishesAnotherBuild(state);
        ownFeedOffersAnotherLine(state);
        downloadServesInstalled(state, servedFileNames, stop);
    }
    ownFeedOffersOlderBuild(state);
    ownUpdaterWouldPutBack(state);
    versionPerMacOS(state);
    appleSiliconDownloads(state);
    awaitHomebrewAndOrder(state, onlyThroughHomebrew);
}

void RankedReleasePruning::catalogueCovers(JudgingState& state) {
    const bool curated = std::any_of(state.ranked.begin(), state.ranked.end(), [](const auto& e) {
        return e.channel == UpdateChannel::curated;
    });
    if (!curated) {
        return;
    }
    std::vector<RankedRelease> kept;
    for (auto& entry : state.ranked) {
        if (entry.channel == UpdateChannel::vesk) {
            state.withhold(UpdateChannel::vesk, entry.release,
                           tr("the Quellmark Catalog already covers this app"), std::nullopt);
            continue;
        }
        kept.push_back(std::move(entry));
    }
    state.ranked = std::move(kept);
}

void RankedReleasePruning::ownFeedCallsItBeta(JudgingState& state) {
    std::vector<std::string> unchosen;
    std::vector<std::string> stable;
    for (const auto& entry : state.ranked) {
        if ((isOwnFeed(entry) || isCatalogue(entry)) && entry.release.unchosenChannelVersions) {
            const auto& versions = *entry.release.unchosenChannelVersions;
            unchosen.insert(unchosen.end(), versions.begin(), versions.end());
        }
        if (isCatalogue(entry) && entry.release.heldToStableLine.value_or(false) &&
            comparable(entry.release.latestVersion)) {
            stable.push_back(entry.release.latestVersion);
        }
    }
    removeHomebrew(state, [&](const RankedRelease& entry) -> std::optional<std::string> {
        const auto& version = entry.release.latestVersion;
        for (const auto& beta : unchosen) {
            if (equal(version, beta)) {
                return tr("the app's own update feed marks it a beta");
            }
        }
        if (comparable(version)) {
            for (const auto& line : stable) {
                if (newer(version, line)) {
                    return ReasonSentences::ownFeedStableReason(line);
                }
            }
        }
        return std::nullopt;
    });
}

void RankedReleasePruning::ownFeedNamesRelease(JudgingState& state) {
    const auto own = notNewerOwnReleases(state);
    removeHomebrew(state, [&](const RankedRelease& entry) -> std::optional<std::string> {
        for (const auto& feed : own) {
            // The cask's version is the feed's version with a build of two or more digits.
            if (AppVersion::addsATrailingBuild(entry.release.latestVersion, feed.latestVersion)) {
                return ReasonSentences::ownFeedNamesReason(feed.latestVersion);
            }
        }
        return std::nullopt;
    });
}

void RankedReleasePruning::ownFeedPublishesAnotherBuild(JudgingState& state) {
    const auto own = ownReleases(state);
    removeHomebrew(state, [&](const RankedRelease& entry) -> std::optional<std::string> {
        if (!entry.release.buildVersion) {
            return std::nullopt;
        }
        for (const auto& feed : own) {
            if (!feed.buildVersion || !comparable(*feed.buildVersion)) {
                continue;
            }
            if (auto feedBuild = ReleaseDecisions::otherBuild(entry.release, feed)) {
                return ReasonSentences::ownFeedBuildReason(entry.release.latestVersion, *feedBuild,
                                                           *entry.release.buildVersion);
            }
        }
        return std::nullopt;
    });
}

void RankedReleasePruning::ownFeedOffersAnotherLine(JudgingState& state) {
    const auto own = ownReleases(state);
    removeHomebrew(state, [&](const RankedRelease& entry) -> std::optional<std::string> {
        const auto& cask = entry.release;
        if (!cask.downloadURL || !comparable(cask.latestVersion)) {
            return std::nullopt;
        }
        for (const auto& feed : own) {
            if (!feed.downloadURL || !comparable(feed.latestVersion) ||
                !older(feed.latestVersion, cask.latestVersion)) {
                continue;
            }
            if (auto lines = OwnFeedDownloadLine::otherLine(*cask.downloadURL, *feed.downloadURL)) {
                return ReasonSentences::ownFeedOtherLineReason(feed.latestVersion, lines->download,
                                                               lines->ownFeed);
            }
        }
        return std::nullopt;
    });
}

void RankedReleasePruning::downloadServesInstalled(JudgingState& state,
                                                   const ServedFileNames& served,
                                                   std::stop_token stop) {
    if (notNewerOwnReleases(state).empty()) {
        return;  // only when the own feed says the installed version is current
    }
    auto cask = std::find_if(state.ranked.begin(), state.ranked.end(), isHomebrew);
    if (cask == state.ranked.end()) {
        return;
    }
    const RemoteRelease release = cask->release;
    if (!UnversionedCaskDownload::isUnversioned(release) ||
        !VersionVerdicts::versionVerdict(release, state.app, UpdateChannel::homebrew).newer ||
        !release.downloadURL || !served) {
        return;
    }
    const auto names = served(*release.downloadURL, stop);
    if (!UnversionedCaskDownload::servesInstalled(state.app.shortVersion, release.latestVersion,
                                                  names)) {
        return;
    }
    state.ranked.erase(cask);
    state.withhold(UpdateChannel::homebrew, release,
                   ReasonSentences::downloadIsInstalledReason(state.app.shortVersion),
                   std::nullopt);
}

void RankedReleasePruning::ownFeedOffersOlderBuild(JudgingState& state) {
    std::optional<RemoteRelease> feed;
    const RankedRelease* from = nullptr;
    for (const auto& entry : state.ranked) {
        if (entry.channel != UpdateChannel::sparkle) {
            continue;
        }
        if (ReleaseDecisions::behindByBuildAlone(entry.release, state.app)) {
            feed = entry.release;
        } else if (entry.release.stableSetAside) {
            auto stable = entry.release.stableSetAside->release();
            if (ReleaseDecisions::behindByBuildAlone(stable, state.app)) {
                feed = std::move(stable);
            }
        }
        if (feed) {
            from = &entry;
            break;
        }
    }
    if (!feed) {
        return;
    }
    const std::string feedBuild = feed->buildVersion.value_or("");
    const std::string reason = ReasonSentences::ownFeedOlderBuildReason(
        feed->latestVersion, feedBuild, state.app.build(feed->buildVersion));
    if (*feed == from->release) {
        state.withhold(UpdateChannel::sparkle, *feed, reason, from->provenance);
    }
    std::vector<RankedRelease> kept;
    for (auto& entry : state.ranked) {
        const auto& release = entry.release;
        const bool remove =
            entry.channel != UpdateChannel::manual &&
            !release.buildIsSparkleVersion.value_or(false) && comparable(release.latestVersion) &&
            !newer(release.latestVersion, feed->latestVersion) &&
            VersionVerdicts::versionVerdict(release, state.app, entry.channel).newer;
        if (remove) {
            state.withhold(entry.channel, release, reason, entry.provenance);
            continue;
        }
        kept.push_back(std::move(entry));
    }
    state.ranked = std::move(kept);
}

void RankedReleasePruning::ownUpdaterWouldPutBack(JudgingState& state) {
    auto own = std::find_if(state.ranked.begin(), state.ranked.end(), [](const auto& entry) {
        return isCatalogue(entry) && entry.release.isOwnUpdatersRelease.value_or(false);
    });
    if (own == state.ranked.end() || !comparable(own->release.latestVersion)) {
        return;
    }
    const std::string ownVersion = own->release.latestVersion;
    std::vector<RankedRelease> kept;
    for (auto& entry : state.ranked) {
        const auto& version = entry.release.latestVersion;
        if (entry.channel != UpdateChannel::manual && !isCatalogue(entry) && comparable(version) &&
            newer(version, ownVersion)) {
            state.withhold(entry.channel, entry.release,
                           ReasonSentences::ownUpdaterReason(ownVersion), entry.provenance);
            continue;
        }
        kept.push_back(std::move(entry));
    }
    state.ranked = std::move(kept);
}

void RankedReleasePruning::versionPerMacOS(JudgingState& state) {
    auto listed = std::find_if(state.ranked.begin(), state.ranked.end(), [](const auto& entry) {
        return isCatalogue(entry) && entry.release.readForMacOSMajor.has_value();
    });
    if (listed == state.ranked.end()) {
        return;
    }
    const std::string version = listed->release.latestVersion;
    const std::string major = *listed->release.readForMacOSMajor;
    removeHomebrew(state, [&](const RankedRelease& entry) -> std::optional<std::string> {
        if (equal(entry.release.latestVersion, version)) {
            return std::nullopt;
        }
        state.setAside.push_back(entry.release);
        return ReasonSentences::perMacOSReason(version, major);
    });
}

void RankedReleasePruning::appleSiliconDownloads(JudgingState& state) {
    std::set<std::string> addresses;
    const auto collect = [&](const RemoteRelease& release) {
        if (release.needsAppleSilicon.value_or(false) && release.downloadURL) {
            addresses.insert(release.downloadURL->string());
        }
    };
    for (const auto& entry : state.ranked) {
        if (isHomebrew(entry) || (isCatalogue(entry) && entry.release.homebrewCaskToken)) {
            collect(entry.release);
        }
    }
    for (const auto& release : state.setAside) {
        collect(release);
    }
    if (addresses.empty()) {
        return;
    }
    for (auto& entry : state.ranked) {
        auto& release = entry.release;
        if (!release.needsAppleSilicon.value_or(false) && release.downloadURL &&
            addresses.contains(release.downloadURL->string())) {
            release.needsAppleSilicon = true;
        }
    }
}

void RankedReleasePruning::awaitHomebrewAndOrder(JudgingState& state, bool onlyThroughHomebrew) {
    state.homebrewRelease.reset();
    if (auto first = std::find_if(state.ranked.begin(), state.ranked.end(), isHomebrew);
        first != state.ranked.end()) {
        state.homebrewRelease = first->release;
    }
    state.awaiting.clear();
    std::vector<RankedRelease> rest;
    for (const auto& entry : state.ranked) {
        if (ReleaseDecisions::awaitsHomebrew(entry, state.homebrewRelease, state.app,
                                             onlyThroughHomebrew)) {
            state.awaiting.push_back(entry);
        } else {
            rest.push_back(entry);
        }
    }
    if (state.homebrewRelease) {
        for (const auto& entry : state.awaiting) {
            state.withhold(
                entry.channel, entry.release,
                ReasonSentences::awaitsHomebrewReason(state.homebrewRelease->latestVersion),
                entry.provenance);
        }
    }
    state.candidates = ReleaseDecisions::betaFeedBesideOwnFeed(
        ReleaseDecisions::homebrewFirst(std::move(rest), state.app));
}

}  // namespace quellmark
