#include "QuellmarkCore/scanning/resolver/AnswerJudging.hpp"

#include "QuellmarkCore/models/PlaceholderVersion.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/scanning/resolver/JudgingState.hpp"
#include "QuellmarkCore/scanning/resolver/RankedReleasePruning.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateChoice.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/scanning/resolver/SameReleaseNotes.hpp"

#include <algorithm>

namespace quellmark {

namespace {

using Outcome = UpdateResolver::SourceOutcome;
using Judgment = AnswerJudging::Judgment;

SourceReport reportOf(UpdateChannel channel, SourceReport::Outcome outcome) {
    SourceReport report;
    report.channel = channel;
    report.outcome = std::move(outcome);
    return report;
}

void takeDates(SourceReport& report, const RemoteRelease& release) {
    report.homePage = release.homePage;
    report.latestReleaseDate = release.sourceLatestReleaseDate;
    report.sourceConfirmedAt = release.sourceConfirmedAt;
}

/// Homebrew's answer for a copy Homebrew did not install, with the preference off: shown as
/// turned off, consulted only for what it says about downloads.
void takeTurnedOff(JudgingState& state, UpdateChannel channel, const std::optional<Outcome>& slot) {
    SourceReport report = reportOf(channel, SourceReport::Outcome::TurnedOff{});
    if (slot) {
        if (const auto* answered = std::get_if<Outcome::Answered>(&slot->value)) {
            state.setAside.push_back(answered->release);
            report.outcome = SourceReport::Outcome::TurnedOff{answered->release.latestVersion};
            takeDates(report, answered->release);
        } else if (std::holds_alternative<Outcome::Failed>(slot->value)) {
            UpdateResolver::noteDecline(SourceDeclinedKind::refused, channel, state.declines);
        } else if (const auto* declined = std::get_if<Outcome::Declined>(&slot->value)) {
            UpdateResolver::noteDecline(declined->declined.kind(), channel, state.declines);
        }
    }
    state.reports.push_back(std::move(report));
}

Judgment settled(AppStatus status) {
    Judgment judgment;
    judgment.status = std::move(status);
    return judgment;
}

Judgment selfUpdatingTail(const UpdateResolver& resolver, JudgingState& state,
                          const RankedRelease& candidate, std::stop_token stop,
                          const SourceContext& context) {
    const auto& app = state.app;
    const auto& release = candidate.release;
    const UpdateChannel channel = candidate.channel;
    bool cannotStand = false;
    if (release.versionIsTheInstallers.value_or(false)) {
        const std::string token =
            release.homebrewCaskToken.value_or(std::string(rawValue(channel)));
        state.withhold(channel, release,
                       ReasonSentences::installersVersionReason(token, app.displayName(),
                                                                release.latestVersion),
                       std::nullopt);
        UpdateResolver::noteDecline(SourceDeclinedKind::nothingToCompare, channel, state.declines);
        if (resolver.vesk) {
            Judgment judgment;
            judgment.ending = Judgment::Ending::installersVersion;
            judgment.selfUpdating = candidate;
            judgment.crowd = resolver.crowdMayStandIn(app, state.reports, state.declines,
                                                      state.failedChannels, stop, context);
            return judgment;
        }
        cannotStand = true;
    } else {
        const auto installedShort =
            SupportedAppCatalog::comparableInstalledVersion(app.bundleID, app.shortVersion);
        cannotStand =
            VersionJump::buildLineAnswering(release.latestVersion, installedShort, app.buildVersion)
                .has_value() ||
            PlaceholderVersion::statesNoRelease(app);
    }
    if (cannotStand || VersionJump::selfUpdatingSourceIsBehind(app, release.latestVersion)) {
        if (resolver.vesk) {
            Judgment judgment;
            judgment.ending = Judgment::Ending::selfUpdatingUnshown;
            judgment.selfUpdating = candidate;
            judgment.crowd = resolver.crowdMayBeAsked(app);
            return judgment;
        }
        return settled(AppStatus::SelfUpdating{app, std::nullopt, channel});
    }
    return settled(AppStatus::SelfUpdating{app, release.latestVersion, channel});
}

}  // namespace

void AnswerJudging::intake(const UpdateResolver& resolver, JudgingState& state) {
    for (std::size_t position = 0; position < state.outcomes.size(); ++position) {
        const auto& source =
            position < resolver.sources.size() ? resolver.sources[position] : nullptr;
        if (!source) {
            continue;
        }
        const UpdateChannel channel = source->channel();
        const bool noBeta = dynamic_cast<const NoBetaChannelSource*>(source.get()) != nullptr;
        const auto& slot = state.outcomes[position];
        const auto* answered = slot ? std::get_if<Outcome::Answered>(&slot->value) : nullptr;

        if (channel == UpdateChannel::homebrew && !state.homebrewPermitted &&
            !(answered && answered->release.versionIsTheInstallers.value_or(false))) {
            takeTurnedOff(state, channel, slot);
            continue;
        }
        if (answered) {
            const auto& release = answered->release;
            auto provenance = state.provenance ? state.provenance->value(position) : std::nullopt;
            state.ranked.push_back(RankedRelease{channel, release, provenance});
            SourceReport report =
                reportOf(channel, SourceReport::Outcome::Version{release.latestVersion});
            takeDates(report, release);
            report.provenance = std::move(provenance);
            report.namesBetaFeed = release.namesBetaFeed.value_or(false);
            report.announcedUpgrade = release.announcedUpgrade;
            report.noBetaChannel = noBeta;
            state.reports.push_back(std::move(report));
        } else if (const auto* failed =
                       slot ? std::get_if<Outcome::Failed>(&slot->value) : nullptr) {
            SourceReport report = reportOf(channel, SourceReport::Outcome::Failed{failed->reason});
            report.noBetaChannel = noBeta;
            state.reports.push_back(std::move(report));
            if (channel == UpdateChannel::vesk) {
                state.veskCatalogFailed = true;
            } else {
                state.failedChannels.push_back(channel);
            }
        } else if (const auto* declined =
                       slot ? std::get_if<Outcome::Declined>(&slot->value) : nullptr) {
            SourceReport report =
                reportOf(channel, SourceReport::Outcome::Failed{declined->declined.reason()});
            report.noBetaChannel = noBeta;
            state.reports.push_back(std::move(report));
            UpdateResolver::noteDecline(declined->declined.kind(), channel, state.declines);
        } else {
            state.reports.push_back(reportOf(channel, SourceReport::Outcome::NoEntry{}));
        }
    }

    for (std::size_t position = 0; position < state.outcomes.size(); ++position) {
        const auto& source =
            position < resolver.sources.size() ? resolver.sources[position] : nullptr;
        const auto& slot = state.outcomes[position];
        if (source && source->channel() == UpdateChannel::homebrew && slot) {
            if (const auto* declined = std::get_if<Outcome::Declined>(&slot->value);
                declined && declined->declined.failsGatekeeper()) {
                state.caskFailsGatekeeper = true;
            }
        }
    }
    state.reports = SourceReport::mergedByChannel(state.reports, resolver.now());
    state.failedSources.clear();
    for (const auto channel : state.failedChannels) {
        state.failedSources.emplace_back(rawValue(channel));
    }
    if (state.veskCatalogFailed) {
        state.failedSources.emplace_back(rawValue(UpdateChannel::vesk));
    }
}

AnswerJudging::Judgment AnswerJudging::judge(const UpdateResolver& resolver, JudgingState& state,
                                             std::stop_token stop, const SourceContext& context) {
    intake(resolver, state);
    RankedReleasePruning::prune(state, resolver.servedFileNames,
                                UpdateResolver::read(resolver.homebrewAppsOnlyThroughHomebrew),
                                stop);
    UpdateChoice::choose(resolver, state, stop);

    const auto& app = state.app;
    if (state.chosen) {
        AvailableUpdate update = *state.chosen;
        std::vector<SameReleaseNotes::Answer> answers;
        for (const auto& entry : state.ranked) {
            answers.emplace_back(entry.channel, entry.release);
        }
        update.notesFromSameRelease = SameReleaseNotes::lent(update, answers);
        return settled(AppStatus::UpdateAvailable{std::move(update)});
    }
    if (state.heldChannel) {
        return settled(AppStatus::SelfUpdating{app, std::nullopt, *state.heldChannel});
    }
    if (!state.awaiting.empty() && state.homebrewRelease) {
        if (state.homebrewRelease->isSelfUpdating) {
            return settled(AppStatus::SelfUpdating{app, std::nullopt, UpdateChannel::homebrew});
        }
        return settled(AppStatus::UpToDate{app, UpdateChannel::homebrew});
    }
    auto selfUpdating =
        std::find_if(state.candidates.begin(), state.candidates.end(),
                     [](const RankedRelease& entry) { return entry.release.isSelfUpdating; });
    if (selfUpdating != state.candidates.end()) {
        return selfUpdatingTail(resolver, state, *selfUpdating, stop, context);
    }
    if (!state.candidates.empty()) {
        return settled(AppStatus::UpToDate{app, state.candidates.front().channel});
    }
    Judgment judgment;
    judgment.ending = Judgment::Ending::noUsableAnswer;
    judgment.catalogueEntry = resolver.catalogueManagedSource(app, stop, context);
    return judgment;
}

}  // namespace quellmark
