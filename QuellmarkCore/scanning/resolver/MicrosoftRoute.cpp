// Applications registered with Microsoft AutoUpdate: resolved from the Microsoft AutoUpdate
// source alone, on the channel the application is registered for. Microsoft releases each build
// in stages, so a newer release waits while AutoUpdate on this Mac does not offer it yet.

#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftUpdateChannelID.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>

namespace quellmark {

namespace {

/// AutoUpdate's own identifier among the offers: while its own update is pending it offers
/// nothing else, so its presence lets every release through.
constexpr std::string_view kAutoUpdateItself = "MSau04";

}  // namespace

UpdateResolver::Resolution UpdateResolver::resolveMicrosoftApp(const InstalledApp& app,
                                                               std::stop_token stop,
                                                               const SourceContext& context) const {
    constexpr auto channel = UpdateChannel::microsoftAutoUpdate;
    auto source = firstSource(channel);
    if (!source) {
        return Resolution{AppStatus::Uncovered{app}, {}, {}, std::nullopt};
    }
    std::optional<std::string> channelName;
    if (microsoftChannel) {
        if (auto name = microsoftChannel(app)) {
            channelName = MicrosoftUpdateChannelID::name(*name).value_or(*name);
        }
    }
    const auto report = [&](SourceReport::Outcome outcome) {
        SourceReport made;
        made.channel = channel;
        made.outcome = std::move(outcome);
        made.microsoftChannel = channelName;
        return made;
    };
    const AppStatus upToDate = AppStatus::UpToDate{app, channel};

    const auto outcome = ask(source, app, stop, context);
    std::optional<std::string> failure;
    if (const auto* failed = std::get_if<SourceOutcome::Failed>(&outcome.value)) {
        failure = failed->reason;
    } else if (const auto* declined = std::get_if<SourceOutcome::Declined>(&outcome.value)) {
        failure = declined->declined.reason();
    }
    if (failure) {
        return Resolution{AppStatus::CheckFailed{app, "Could not check " + displayName(channel)},
                          {std::string(rawValue(channel))},
                          {report(SourceReport::Outcome::Failed{*failure})},
                          std::nullopt};
    }
    const auto* answered = std::get_if<SourceOutcome::Answered>(&outcome.value);
    if (answered == nullptr) {
        return Resolution{upToDate, {}, {report(SourceReport::Outcome::NoEntry{})}, std::nullopt};
    }
    const RemoteRelease& release = answered->release;
    const SourceReport versionReport =
        report(SourceReport::Outcome::Version{release.latestVersion});
    const auto verdict = VersionVerdicts::versionVerdict(release, app, channel);
    if (!verdict.newer) {
        return Resolution{upToDate, {}, {versionReport}, std::nullopt};
    }
    const auto offer = [&] {
        AvailableUpdate update(app, channel, release);
        update.selfUpdatingHint = release.isSelfUpdating;
        update.unknownBaseline = verdict.unknownBaseline;
        return Resolution{
            AppStatus::UpdateAvailable{std::move(update)}, {}, {versionReport}, std::nullopt};
    };
    // A release read from another channel than AutoUpdate's setting is installed once the user
    // chooses that channel; AutoUpdate's own offers say nothing about it.
    if (release.microsoftChannelToChoose) {
        return offer();
    }
    const auto applicationID = microsoftApplicationID ? microsoftApplicationID(app) : std::nullopt;
    if (!applicationID) {
        return offer();
    }
    // An unreadable listing lets the update through rather than withholding it.
    const auto offered = microsoftOffered ? microsoftOffered(stop) : std::nullopt;
    if (!offered || std::any_of(offered->begin(), offered->end(), [&](const MicrosoftOffer& o) {
            return unicode::equalsIgnoringCase(o.applicationID, *applicationID) ||
                   unicode::equalsIgnoringCase(o.applicationID, kAutoUpdateItself);
        })) {
        return offer();
    }
    return Resolution{
        upToDate,
        {},
        {report(SourceReport::Outcome::Withheld{
            release.latestVersion, ReasonSentences::stagedRolloutReason(release.latestVersion)})},
        std::nullopt};
}

}  // namespace quellmark
