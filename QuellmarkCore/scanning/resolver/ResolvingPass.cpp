// The resolver's entry points and the resolving pass: routing, asking every source at once,
// judging their answers and the closing steps (the crowd, the catalogues' managed entries, the
// fallback updaters and the vendor pages).

#include "QuellmarkCore/models/ManagedNewestVersion.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/scanning/resolver/AnswerJudging.hpp"
#include "QuellmarkCore/scanning/resolver/JudgingState.hpp"
#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>

namespace quellmark {

namespace {

using Resolution = UpdateResolver::Resolution;
using Outcome = UpdateResolver::SourceOutcome;

Resolution settledWith(AppStatus status) {
    return Resolution{std::move(status), {}, {}, std::nullopt};
}

SourceReport plainReport(UpdateChannel channel, SourceReport::Outcome outcome) {
    SourceReport report;
    report.channel = channel;
    report.outcome = std::move(outcome);
    return report;
}

/// The versions other Macs run lag behind this copy: their report would only confuse.
bool crowdIsBehind(const RemoteRelease& crowd, const InstalledApp& app) {
    return AppVersion::isComparable(app.shortVersion) &&
           AppVersion::compare(app.shortVersion, crowd.latestVersion) ==
               ComparisonResult::descending &&
           !VersionJump::isImplausible(app.shortVersion, crowd.latestVersion);
}

}  // namespace

Date UpdateResolver::now() const {
    return clock ? clock->now() : std::chrono::system_clock::now();
}

namespace {

using Question = Task<std::optional<RemoteRelease>>;

/// Starts one source's question as a task of its own, so that a source that never returns
/// cannot hold up the pass: the task owns copies of everything it uses and may outlive the pass.
Question startQuestion(const std::shared_ptr<UpdateSource>& source, const InstalledApp& app,
                       std::stop_token stop, const SourceContext& context) {
    return TaskPool::shared().submit(
        [source, app, context](std::stop_token token) {
            return source->latestRelease(app, token, context);
        },
        stop);
}

}  // namespace

UpdateResolver::SourceOutcome UpdateResolver::collect(
    const Task<std::optional<RemoteRelease>>& question, UpdateChannel channel,
    const InstalledApp& app, std::chrono::steady_clock::time_point deadline, std::stop_token stop,
    const SourceContext& context) const {
    Clock& timeClock = clock ? *clock : *Clock::system();
    try {
        auto answer = withDeadline(question, deadline - timeClock.monotonicNow(), timeClock);
        if (!answer) {
            if (stop.stop_requested()) {
                throw CancelledError();
            }
            // withDeadline asked the source to stop; its answer is no longer waited for.
            Log::engine().notice("{} gave no answer for {} in time; counted as failed",
                                 rawValue(channel), app.bundleID);
            return {Outcome::Failed{ReasonSentences::urlErrorDescription(URLErrorKind::timedOut)}};
        }
        if (*answer) {
            return {Outcome::Answered{std::move(**answer)}};
        }
        return {Outcome::Empty{}};
    } catch (const SourceDeclined& declined) {
        return {Outcome::Declined{declined}};
    } catch (const CancelledError&) {
        if (stop.stop_requested()) {
            throw;
        }
        return {Outcome::Failed{ReasonSentences::reason(CancelledError(), now())}};
    } catch (const std::exception& error) {
        if (isRateLimit(error) && context.rateLimitWitness) {
            context.rateLimitWitness->note();
        }
        return {Outcome::Failed{ReasonSentences::reason(error, now())}};
    } catch (...) {
        return {Outcome::Failed{ReasonSentences::unexpectedFailure()}};
    }
}

UpdateResolver::SourceOutcome UpdateResolver::ask(const std::shared_ptr<UpdateSource>& source,
                                                  const InstalledApp& app, std::stop_token stop,
                                                  const SourceContext& context) const {
    if (!source) {
        return {};
    }
    Clock& timeClock = clock ? *clock : *Clock::system();
    return collect(startQuestion(source, app, stop, context), source->channel(), app,
                   timeClock.monotonicNow() + sourceTimeLimit, stop, context);
}

UpdateResolver::Resolution UpdateResolver::resolveWithDiagnostics(
    const InstalledApp& app, std::stop_token stop, const SourceContext& context) const {
    SourceContext pass = context;
    pass.app = app.id;  // every request of the pass is attributed to the application
    pass.provenance.reset();
    if (const auto absent = absentPieces(); !absent.empty()) {
        std::string names;
        for (const auto& name : absent) {
            names += (names.empty() ? "" : ", ") + name;
        }
        Log::engine().notice("resolving {} without {} (not available yet)",
                             app.bundleID, names);
    }
    Resolution result = [&] {
        // Routing: applications that belong elsewhere are settled before any source is asked.
        if (app.isCompanyInternal) {
            return settledWith(AppStatus::Managed{app, ManagedSource::companyInternal()});
        }
        if (app.isDevelopmentBuild) {
            return settledWith(AppStatus::Managed{app, ManagedSource::developmentBuild()});
        }
        if (app.isTestFlightBuild) {
            return settledWith(AppStatus::Managed{
                app, ManagedSource::vendor(ManagedUpdaterCatalog::testFlight())});
        }
        if (app.hasMASReceipt || SupportedAppCatalog::appStoreManagedBundleIDs().contains(
                                     unicode::lowercased(app.bundleID))) {
            return resolveStoreApp(app, stop, pass);
        }
        if (app.isSetappManaged) {
            return settledWith(AppStatus::Managed{app, ManagedSource::setapp()});
        }
        if (auto updater = ManagedUpdaterCatalog::updater(app.bundleID, app.path.filePath())) {
            auto reports = newestVersionReports(app, stop, pass);
            if (auto update = ManagedNewestVersion::ownUpdatersUpdate(app, *updater, reports)) {
                return Resolution{AppStatus::UpdateAvailable{std::move(*update)},
                                  {},
                                  std::move(reports),
                                  std::nullopt};
            }
            return Resolution{AppStatus::Managed{app, ManagedSource::vendor(*updater)},
                              {},
                              std::move(reports),
                              std::nullopt};
        }
        if (microsoftManaged && microsoftManaged(app)) {
            return resolveMicrosoftApp(app, stop, pass);
        }
        return generalPass(app, stop, pass);
    }();

    if (app.homebrewToken) {
        if (const auto* offered = std::get_if<AppStatus::UpdateAvailable>(&result.status.value())) {
            AvailableUpdate update = offered->update;
            update.homebrewCask = homebrewCask(app, stop);
            result.status = AppStatus::UpdateAvailable{std::move(update)};
        }
    }
    return result;
}

AppStatus UpdateResolver::resolve(const InstalledApp& app, std::stop_token stop,
                                  const SourceContext& context) const {
    return resolveWithDiagnostics(app, stop, context).status;
}

UpdateResolver::ProbeResult UpdateResolver::probe(const InstalledApp& app, std::stop_token stop,
                                                  const SourceContext& context) const {
    SourceContext probing = context;
    probing.rateLimitWitness = std::make_shared<RateLimitWitness>();
    auto result = resolveWithDiagnostics(app, stop, probing);
    return ProbeResult{std::move(result.status), probing.rateLimitWitness->noted()};
}

std::vector<RemoteRelease> UpdateResolver::releaseHistory(const InstalledApp& app,
                                                          std::stop_token stop,
                                                          const SourceContext& context) const {
    if (app.isCompanyInternal || app.isDevelopmentBuild) {
        return {};
    }
    SourceContext asking = context;
    asking.app = app.id;
    asking.provenance.reset();
    const bool homebrewMayAnswer = read(homebrewForAppsItDidNotInstall) || app.homebrewToken;
    auto timeClock = clock ? clock : Clock::system();
    for (const auto& source : sources) {
        if (!source || (source->channel() == UpdateChannel::homebrew && !homebrewMayAnswer)) {
            continue;
        }
        auto task = TaskPool::shared().submit(
            [source, app, asking](std::stop_token token) {
                return source->releaseHistory(app, token, asking);
            },
            stop);
        try {
            auto history = withDeadline(task, sourceTimeLimit, *timeClock);
            if (history && !history->empty()) {
                return std::move(*history);
            }
        } catch (const CancelledError&) {
            if (stop.stop_requested()) {
                throw;
            }
        } catch (const std::exception&) {
            // a failing history source is skipped
        }
        if (stop.stop_requested()) {
            throw CancelledError();
        }
    }
    return {};
}

UpdateResolver::Resolution UpdateResolver::generalPass(const InstalledApp& app,
                                                       std::stop_token stop,
                                                       const SourceContext& context) const {
    JudgingState state;
    state.app = app;
    state.homebrewPermitted = read(homebrewForAppsItDidNotInstall) || app.homebrewToken;
    state.outcomes.assign(sources.size(), std::nullopt);

    // Asking: every source at once, each a task on the pool; answers are kept at their source's
    // position whatever order they finish in. The tasks are started and collected here rather
    // than in a task group, whose end would wait for a source that never returns: each is waited
    // for until one shared deadline, then abandoned.
    std::vector<Question> questions(sources.size());
    std::vector<SourceContext> contexts(sources.size(), context);
    for (std::size_t position = 0; position < sources.size(); ++position) {
        if (!sources[position]) {
            continue;
        }
        auto box = state.provenance;
        contexts[position].provenance = std::make_shared<const SourceProvenance::Sink>(
            [box, position](UpdateChannel, std::string_view text) {
                box->record(position, std::string(text));
            });
        questions[position] = startQuestion(sources[position], app, stop, contexts[position]);
    }
    Clock& timeClock = clock ? *clock : *Clock::system();
    const auto deadline = timeClock.monotonicNow() + sourceTimeLimit;
    for (std::size_t position = 0; position < sources.size(); ++position) {
        if (questions[position].valid()) {
            state.outcomes[position] = collect(questions[position], sources[position]->channel(),
                                               app, deadline, stop, contexts[position]);
        }
    }
    if (stop.stop_requested()) {
        throw CancelledError();
    }

    auto judgment = AnswerJudging::judge(*this, state, stop, context);
    Resolution result{judgment.status.value_or(AppStatus::Uncovered{app}), {}, {}, std::nullopt};
    using Ending = AnswerJudging::Judgment::Ending;
    switch (judgment.ending) {
        case Ending::settled:
            break;
        case Ending::installersVersion:
        case Ending::selfUpdatingUnshown:
            result.status = closeSelfUpdating(state, *judgment.selfUpdating,
                                              judgment.ending == Ending::installersVersion,
                                              judgment.crowd, stop, context);
            break;
        case Ending::noUsableAnswer:
            closeWithoutAnswer(state, judgment.catalogueEntry, result, stop, context);
            break;
    }
    result.failedSources = std::move(state.failedSources);
    result.sourceReports = std::move(state.reports);
    return result;
}

UpdateResolver::CrowdAnswer UpdateResolver::askCrowd(JudgingState& state, std::stop_token stop,
                                                     const SourceContext& context) const {
    auto outcome = ask(vesk, state.app, stop, context);
    std::optional<std::string> failure;
    if (auto* answered = std::get_if<SourceOutcome::Answered>(&outcome.value)) {
        return {std::move(answered->release), false};
    }
    if (const auto* failed = std::get_if<SourceOutcome::Failed>(&outcome.value)) {
        failure = failed->reason;
    } else if (const auto* declined = std::get_if<SourceOutcome::Declined>(&outcome.value)) {
        failure = declined->declined.reason();
    } else {
        return {std::nullopt, true};
    }
    state.reports.push_back(
        plainReport(UpdateChannel::community, SourceReport::Outcome::Failed{*failure}));
    state.failedSources.emplace_back(rawValue(UpdateChannel::community));
    return {};
}

AppStatus UpdateResolver::closeSelfUpdating(JudgingState& state, const RankedRelease& candidate,
                                            bool installersVersion, bool crowd,
                                            std::stop_token stop,
                                            const SourceContext& context) const {
    const auto& app = state.app;
    const AppStatus unshown = AppStatus::SelfUpdating{app, std::nullopt, candidate.channel};
    if (installersVersion && crowd) {
        // The crowd stands in for the installer's version the own source gave.
        if (const auto crowdAnswer = askCrowd(state, stop, context); crowdAnswer.release) {
            const auto& release = *crowdAnswer.release;
            if (auto update = crowdUpdate(release, app)) {
                update->selfUpdatingHint = candidate.release.isSelfUpdating;
                state.reports.push_back(crowdReport(release));
                return AppStatus::UpdateAvailable{std::move(*update)};
            }
            if (!crowdIsBehind(release, app)) {
                state.reports.push_back(crowdReport(release));
            }
        }
        return unshown;
    }
    if (installersVersion) {
        crowd = crowdMayBeAsked(app);
    }
    if (!crowd) {
        return unshown;
    }
    // Shown beside the own source, never offered: the own version is what updates the copy.
    if (const auto crowdAnswer = askCrowd(state, stop, context);
        crowdAnswer.release && !crowdIsBehind(*crowdAnswer.release, app)) {
        state.reports.push_back(crowdReport(*crowdAnswer.release));
    }
    return unshown;
}

void UpdateResolver::closeWithoutAnswer(
    JudgingState& state, const std::optional<std::pair<UpdateChannel, ManagedSource>>& entry,
    Resolution& result, std::stop_token stop, const SourceContext& context) const {
    const auto& app = state.app;
    if (entry) {
        result.status = AppStatus::Managed{app, entry->second};
        if (entry->first == UpdateChannel::vesk) {
            SourceReport managed =
                plainReport(UpdateChannel::vesk, SourceReport::Outcome::NoEntry{});
            managed.managedEntry = true;
            auto found = std::find_if(
                state.reports.begin(), state.reports.end(),
                [](const SourceReport& report) { return report.channel == UpdateChannel::vesk; });
            if (found != state.reports.end()) {
                *found = std::move(managed);
            } else {
                state.reports.push_back(std::move(managed));
            }
        }
        return;
    }
    if (auto updater = ManagedUpdaterCatalog::fallbackUpdater(app.bundleID)) {
        result.status = AppStatus::Managed{app, ManagedSource::vendor(*updater)};
        return;
    }
    if (!state.failedChannels.empty()) {
        std::string names;
        for (const auto channel : state.failedChannels) {
            names += (names.empty() ? "" : tr(" or ")) + displayName(channel);
        }
        result.status = AppStatus::CheckFailed{app, tr("Could not check ") + names};
        result.vendorPage = firstVendorPage(app, stop);
        return;
    }
    result.status = AppStatus::Uncovered{app};
    if (vesk &&
        crowdMayStandIn(app, state.reports, state.declines, state.failedChannels, stop, context)) {
        const auto crowdAnswer = askCrowd(state, stop, context);
        if (crowdAnswer.release) {
            const auto& release = *crowdAnswer.release;
            state.reports.push_back(crowdReport(release));
            if (auto update = crowdUpdate(release, app)) {
                result.status = AppStatus::UpdateAvailable{std::move(*update)};
                return;
            }
            if (!VersionVerdicts::versionVerdict(release, app, UpdateChannel::community).newer) {
                result.status = AppStatus::UpToDate{app, UpdateChannel::community};
                return;
            }
        } else if (crowdAnswer.empty) {
            state.reports.push_back(
                plainReport(UpdateChannel::community, SourceReport::Outcome::NoEntry{}));
        }
    }
    result.vendorPage = firstVendorPage(app, stop);
}

}  // namespace quellmark
