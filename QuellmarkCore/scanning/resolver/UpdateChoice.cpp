#include "QuellmarkCore/scanning/resolver/UpdateChoice.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/DemoEdition.hpp"
#include "QuellmarkCore/scanning/AppleSiliconFloors.hpp"
#include "QuellmarkCore/scanning/StagedRolloutCatalog.hpp"
#include "QuellmarkCore/scanning/UnsignedBuilds.hpp"
#include "QuellmarkCore/scanning/resolver/JudgingState.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/ReleaseDecisions.hpp"
#include "QuellmarkCore/scanning/resolver/StagedRolloutSightings.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"

#include <algorithm>

namespace quellmark {

namespace {

bool isOwnFeed(const RankedRelease& entry) {
    return entry.channel == UpdateChannel::sparkle && !entry.provenance;
}
bool isCatalogue(UpdateChannel channel) {
    return channel == UpdateChannel::curated || channel == UpdateChannel::vesk;
}
void append(std::vector<std::string>& to, const std::optional<std::vector<std::string>>& from) {
    if (from) {
        to.insert(to.end(), from->begin(), from->end());
    }
}

/// What the ranked answers say about the macOS and processor later versions need.
struct Floors {
    std::vector<ReleaseDecisions::MacOSFloors> macOS;
    std::vector<std::string> feedAppleSilicon;
    std::vector<std::string> caskAppleSilicon;
    std::optional<std::string> appleSilicon;
};

Floors floorsOf(const UpdateResolver& resolver, const JudgingState& state) {
    Floors floors;
    for (const auto& entry : state.ranked) {
        const auto& release = entry.release;
        const bool catalogue = isCatalogue(entry.channel);
        if ((catalogue || isOwnFeed(entry)) && release.versionsNeedingNewerMacOS) {
            floors.macOS.push_back(*release.versionsNeedingNewerMacOS);
        }
        const bool caskTokened = release.homebrewCaskToken.has_value();
        if (isOwnFeed(entry) || (catalogue && !caskTokened)) {
            append(floors.feedAppleSilicon, release.versionsNeedingAppleSilicon);
        }
        if (entry.channel == UpdateChannel::homebrew || (catalogue && caskTokened)) {
            append(floors.caskAppleSilicon, release.versionsNeedingAppleSilicon);
        }
    }
    for (const auto& release : state.setAside) {
        append(floors.caskAppleSilicon, release.versionsNeedingAppleSilicon);
    }

    // Only an Intel build learns and applies the floor: on Apple silicon every build runs.
    if (resolver.architecture != "x86_64" || !resolver.appleSiliconFloors) {
        return floors;
    }
    auto own = std::find_if(state.ranked.begin(), state.ranked.end(), isOwnFeed);
    const RemoteRelease* ownRelease = own == state.ranked.end() ? nullptr : &own->release;
    std::vector<std::string> declared = floors.feedAppleSilicon;
    std::optional<std::string> runsOnIntel;
    if (ownRelease) {
        if (ownRelease->needsAppleSilicon.value_or(false)) {
            declared.push_back(ownRelease->latestVersion);
        } else {
            runsOnIntel = ownRelease->latestVersion;
        }
    }
    if (!declared.empty() || ownRelease) {
        resolver.appleSiliconFloors->note(declared, runsOnIntel, state.app.bundleID);
    }
    floors.appleSilicon = resolver.appleSiliconFloors->floor(state.app.bundleID);
    return floors;
}

RefusedRelease refusalOf(ReleaseRefusal refusal, const RemoteRelease& release) {
    RefusedRelease refused;
    refused.refusal = refusal;
    refused.version = release.latestVersion;
    return refused;
}

std::optional<RefusedRelease> findRefusal(const UpdateResolver& resolver, const Floors& floors,
                                          const RankedRelease& entry) {
    const auto& release = entry.release;
    // The application's own feed knows its own Mac requirements; the others' floors do not
    // apply to it.
    const bool own = isOwnFeed(entry);
    std::optional<RefusedRelease> refusal;
    if (!own) {
        refusal = ReleaseDecisions::feedFloorRefusal(release, floors.macOS);
    }
    if (!refusal) {
        refusal = ReleaseDecisions::heldBackForMacOS(release);
    }
    if (!refusal && release.needsAppleSilicon.value_or(false)) {
        refusal = refusalOf(ReleaseRefusal::needsAppleSilicon, release);
    }
    if (!refusal && !own) {
        refusal = ReleaseDecisions::feedArchitectureRefusal(release, floors.feedAppleSilicon);
    }
    if (!refusal && !own &&
        AppleSiliconFloors::holds(release.latestVersion, release.downloadURL,
                                  floors.appleSilicon)) {
        refusal = refusalOf(ReleaseRefusal::needsAppleSilicon, release);
    }
    if (!refusal && !own && entry.channel != UpdateChannel::homebrew &&
        resolver.downloadLabel(release) == DownloadArchitecture::unlabelled) {
        refusal = ReleaseDecisions::feedArchitectureRefusal(release, floors.caskAppleSilicon);
    }
    return refusal;
}

/// The staged-rollout hold: the release waits while the application's rollout clock is young.
bool heldByRollout(const UpdateResolver& resolver, const JudgingState& state,
                   const RankedRelease& entry) {
    const auto& app = state.app;
    if (entry.channel == UpdateChannel::manual || !resolver.stagedRolloutSightings ||
        !StagedRolloutCatalog::holdsPublishedReleases(app.bundleID)) {
        return false;
    }
    const auto wait = resolver.ownUpdaterCanReplaceCopy(app)
                          ? StagedRolloutSightings::holdForItsOwnUpdater
                          : StagedRolloutSightings::hold;
    const auto stillAhead = [&](const std::string& key) {
        RemoteRelease seen = entry.release;
        const auto split = key.find('\n');
        seen.latestVersion = key.substr(0, split);
        if (split == std::string::npos) {
            seen.buildVersion.reset();
        } else {
            seen.buildVersion = key.substr(split + 1);
        }
        return VersionVerdicts::versionVerdict(seen, app, entry.channel).newer;
    };
    return resolver.stagedRolloutSightings->holds(ReleaseDecisions::sightingKey(entry.release),
                                                  app.bundleID, stillAhead, wait);
}

/// A later candidate of the same version whose download names this Mac's processor (or all).
bool laterLabelledDownload(const UpdateResolver& resolver, const JudgingState& state,
                           std::size_t index) {
    const auto& version = state.candidates[index].release.latestVersion;
    for (std::size_t later = index + 1; later < state.candidates.size(); ++later) {
        const auto& release = state.candidates[later].release;
        if (AppVersion::compare(release.latestVersion, version) != ComparisonResult::same) {
            continue;
        }
        const auto label = resolver.downloadLabel(release);
        if (label == DownloadArchitecture::native || label == DownloadArchitecture::universal) {
            return true;
        }
    }
    return false;
}

}  // namespace

void UpdateChoice::choose(const UpdateResolver& resolver, JudgingState& state,
                          std::stop_token stop) {
    const auto& app = state.app;
    const Floors floors = floorsOf(resolver, state);
    std::optional<bool> copyRuns;  // asked at most once, only when a refusal depends on it
    std::optional<AvailableUpdate> chosen;
    std::optional<AvailableUpdate> fallback;

    for (std::size_t index = 0; index < state.candidates.size(); ++index) {
        const RankedRelease entry = state.candidates[index];
        const UpdateChannel channel = entry.channel;
        const RemoteRelease& release = entry.release;

        if (channel == UpdateChannel::homebrew &&
            ReleaseDecisions::homebrewWouldNotUpgrade(release, app)) {
            continue;
        }
        if (release.versionIsTheInstallers.value_or(false)) {
            continue;
        }
        const auto verdict = VersionVerdicts::versionVerdict(release, app, channel);
        if (!verdict.newer) {
            continue;
        }
        AvailableUpdate update(app, channel, release);
        update.selfUpdatingHint = release.isSelfUpdating;
        update.unknownBaseline = verdict.unknownBaseline;

        auto refusal = findRefusal(resolver, floors, entry);
        const bool ownFeedHoldsBackCask = channel == UpdateChannel::homebrew &&
                                          !release.needsAppleSilicon.value_or(false) && refusal &&
                                          refusal->refusal == ReleaseRefusal::needsAppleSilicon;
        if (refusal && (refusal->refusal == ReleaseRefusal::needsNewerMacOS ||
                        refusal->refusal == ReleaseRefusal::needsAppleSilicon)) {
            if (!copyRuns) {
                copyRuns = resolver.copyRuns(app);
            }
            // A copy that cannot run here anyway loses nothing by being replaced.
            if (!*copyRuns) {
                refusal.reset();
                update.installedCopyDoesNotRunHere = true;
            }
        }
        if (ownFeedHoldsBackCask && refusal) {
            state.withhold(UpdateChannel::homebrew, release,
                           ReasonSentences::ownFeedAppleSiliconReason(), entry.provenance);
        }
        if (!refusal && !DemoEdition::namesDemo(app.shortVersion) &&
            DemoEdition::isDemo(release, channel)) {
            refusal = refusalOf(ReleaseRefusal::demoEdition, release);
            refusal->appName = app.displayName();
            state.withhold(channel, release, ReasonSentences::demoEditionReason(),
                           entry.provenance);
        }
        if (!refusal) {
            refusal = UnsignedBuilds::refusal(update, state.caskFailsGatekeeper);
        }
        update.refusal = refusal;

        if (!refusal && heldByRollout(resolver, state, entry)) {
            state.withhold(channel, release, ReasonSentences::perMacRolloutReason(),
                           entry.provenance);
            if (!state.heldChannel) {
                state.heldChannel = channel;
            }
            continue;
        }

        resolver.markVerifiability(update, stop);

        if (channel == UpdateChannel::manual) {
            chosen = std::move(update);  // the user's own choice of source stands
            break;
        }
        if (!update.canInstall() && channel != UpdateChannel::microsoftAutoUpdate) {
            if (!chosen) {
                chosen = std::move(update);
            }
            continue;
        }
        if (fallback && *fallback != update) {
            chosen = std::move(update);
            break;
        }
        // An Electron download that names no processor is kept in reserve while a later source
        // offers the same version for this Mac's processor.
        if (channel == UpdateChannel::electron &&
            resolver.downloadLabel(release) == DownloadArchitecture::unlabelled &&
            laterLabelledDownload(resolver, state, index)) {
            fallback = std::move(update);
            continue;
        }
        chosen = std::move(update);
        break;
    }
    if (fallback && (!chosen || !chosen->canInstall())) {
        chosen = std::move(fallback);
    }
    state.chosen = std::move(chosen);
}

}  // namespace quellmark
