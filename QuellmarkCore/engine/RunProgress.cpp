#include "QuellmarkCore/engine/RunProgress.hpp"

#include <algorithm>
#include <cmath>

#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;

namespace {

std::optional<UpdateRunDiagnostic> diagnosticOf(const RunProgress::Diagnostics& diagnostics,
                                                const std::string& id) {
    const auto found = diagnostics.find(id);
    return found == diagnostics.end() ? std::nullopt : std::optional(found->second);
}

bool isRunning(const AppUpdateState& state, const std::optional<UpdateRunDiagnostic>& diagnostic) {
    return state.isActive() || state.isRunningInStore(diagnostic);
}

/// Bytes still to come and the rate they come at, when the download's own time left can be
/// told (not paused, a known total, a rate measured long enough and fast enough to word, at
/// least a second to go).
std::optional<std::pair<std::int64_t, double>> estimable(const AppUpdateState& state) {
    const auto& progress = state.progress;
    if (!progress || !progress->secondsRemaining()) {
        return std::nullopt;
    }
    return std::pair{*progress->total - progress->received, progress->bytesPerSecond};
}

double weight(const AppUpdateState& state) {
    switch (state.kind) {
        case Kind::queued:
            return 0;
        case Kind::downloading: {
            const auto& progress = state.progress;
            if (!progress || !progress->total || *progress->total < 1) {
                return 0;
            }
            const double share =
                static_cast<double>(progress->received) / static_cast<double>(*progress->total);
            return 0.75 * std::clamp(share, 0.0, 1.0);
        }
        case Kind::installed:
        case Kind::installedUnchanged:
        case Kind::skipped:
        case Kind::cancelled:
        case Kind::failed:
            return 1;
        default:
            return 0.75;
    }
}

}  // namespace

std::vector<std::pair<std::string, AppUpdateState>> RunProgress::members(
    const AppUpdateStates& states, const std::set<std::string>& ids,
    const Diagnostics& diagnostics) {
    std::vector<std::pair<std::string, AppUpdateState>> running;
    std::vector<std::pair<std::string, AppUpdateState>> others;
    // `ids` is ordered, so each group comes out by id.
    for (const auto& id : ids) {
        const auto found = states.find(id);
        if (found == states.end()) {
            continue;
        }
        auto& group = isRunning(found->second, diagnosticOf(diagnostics, id)) ? running : others;
        group.emplace_back(id, found->second);
    }
    running.insert(running.end(), others.begin(), others.end());
    return running;
}

std::optional<RunProgress> RunProgress::build(const AppUpdateStates& states,
                                              const std::set<std::string>& ids,
                                              const Diagnostics& diagnostics) {
    const auto all = members(states, ids, diagnostics);
    if (all.empty() || !isRunning(all.front().second, diagnosticOf(diagnostics, all.front().first))) {
        return std::nullopt;  // running members come first
    }
    RunProgress progress;
    double sum = 0;
    std::int64_t bytesLeft = 0;
    double rate = 0;
    bool everyDownloadEstimable = true;
    for (const auto& [id, state] : all) {
        ++progress.total;
        sum += weight(state);
        switch (state.kind) {
            case Kind::downloading:
                if (const auto estimate = estimable(state)) {
                    bytesLeft += estimate->first;
                    rate += estimate->second;
                } else {
                    everyDownloadEstimable = false;
                }
                break;
            case Kind::waitingOnDecision:
            case Kind::waitingOnIdentifierDecision:
            case Kind::queuedForReview:
            case Kind::waitingOnHandoffApproval:
                ++progress.waiting;
                break;
            case Kind::waitingOnInstaller:
                if (!state.isRunningInStore(diagnosticOf(diagnostics, id))) {
                    ++progress.waiting;
                }
                break;
            case Kind::installed:
                ++progress.finished;
                break;
            case Kind::failed:
                ++(state.canOpenInstaller ? progress.waiting : progress.failed);
                break;
            default:
                break;
        }
    }
    progress.fraction = std::clamp(sum / progress.total, 0.0, 1.0);
    if (everyDownloadEstimable && rate > 0 && bytesLeft >= 1) {
        progress.secondsRemaining =
            static_cast<std::int64_t>(std::llround(static_cast<double>(bytesLeft) / rate));
    }
    return progress;
}

std::string RunProgress::line() const {
    std::string text = wording::filled("%lld of %lld done", {std::int64_t{finished},
                                                             std::int64_t{total}});
    const std::string separator = " \u00B7 ";
    if (waiting >= 1) {
        text += separator + wording::filled("%lld waiting on you", {std::int64_t{waiting}});
    }
    if (failed >= 1) {
        text += separator + wording::filled("%lld failed", {std::int64_t{failed}});
    }
    const auto left = secondsRemaining ? TimeLeft::fromSeconds(*secondsRemaining) : std::nullopt;
    if (left) {
        text += separator;
        switch (left->kind) {
            case TimeLeft::Kind::underAMinute:
                text += tr("under a minute of downloading left");
                break;
            case TimeLeft::Kind::minutes:
                text += left->count == 1
                            ? tr("about 1 minute of downloading left")
                            : wording::filled("about %lld minutes of downloading left",
                                              {std::int64_t{left->count}});
                break;
            case TimeLeft::Kind::hours:
            case TimeLeft::Kind::overADay:
                text += tr("more than an hour of downloading left");
                break;
        }
    }
    return text;
}

std::string RunProgress::line(RunPause::Phase phase) const {
    const auto lead = RunPause::lead(phase);
    return lead ? *lead + " \u00B7 " + line() : line();
}

}  // namespace quellmark
