#include "QuellmarkCore/viewmodels/DigestHeaders.hpp"

#include <fmt/format.h>

#include "QuellmarkCore/look/Format.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {
namespace {

using Header = DigestPane::Header;
using Command = DigestHeaderAction::Command;

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += DigestPane::lineSeparator;
        }
        text += part;
    }
    return text;
}

std::string chosenText(std::size_t chosen, std::size_t total) {
    return fmt::format(fmt::runtime(tr("{} of {} chosen")), chosen, total);
}

std::string checkedWording(const DigestPane::CheckedClause& clause, Date now) {
    switch (clause.kind) {
        case DigestPane::CheckedClause::Kind::scanning:
            return tr("Scanning your apps");
        case DigestPane::CheckedClause::Kind::notCheckedYet:
            return tr("Not checked yet");
        case DigestPane::CheckedClause::Kind::checked:
            break;
    }
    return tr("Checked ") + Format::relative(clause.date, now);
}

DigestHeaderContent didNotFinishHeader(const DigestPageFacts& facts) {
    DigestHeaderContent content;
    content.header = Header::checkDidNotFinish;
    content.headline = tr("The last check did not finish");
    if (facts.hasResult && facts.scannedAt) {
        content.line = (facts.updateAllWentAheadWithoutCheck
                            ? tr("Update All went ahead with the updates found ")
                            : tr("Showing results from ")) +
                       Format::relative(*facts.scannedAt, facts.now);
    } else {
        content.line = tr("Nothing to show yet");
    }
    content.action = DigestHeaders::checkAgainAction(facts);
    content.carriesScanProgress = true;
    return content;
}

DigestHeaderContent runningHeader(const DigestPageFacts& facts) {
    const RunProgress& run = *facts.runProgress;
    DigestHeaderContent content;
    content.header = Header::running;
    content.headline = tr("Updating ") + Copy::apps(run.total);
    content.line = run.line(facts.runPausePhase);
    content.progress = DigestHeaderProgress::of(run.fraction);
    if (!facts.stopPlanEmpty) {
        content.action = DigestHeaderAction{
            tr("Stop All"), false, true,
            tr("Stops everything that can still be stopped. An app whose swap has begun finishes "
               "first"),
            Command::stopAll};
    }
    content.secondary = DigestHeaders::pauseAction(facts);
    content.apps = facts.runningApps;
    return content;
}

DigestHeaderContent pickedHeader(const DigestPass& pass, const DigestPageFacts& facts) {
    const auto batch = DigestHeaders::pickedBatch(pass);
    std::int64_t bytes = 0;
    for (const auto& update : pass.digest.waitingUpdates()) {
        if (batch.contains(update.app.id) && update.release.fileSizeBytes) {
            bytes += *update.release.fileSizeBytes;
        }
    }
    std::string chosen = chosenText(batch.size(), pass.digest.totalCount());
    if (bytes > 0) {
        chosen += DigestPane::lineSeparator;
        chosen += Format::bytes(bytes);
    }
    DigestHeaderContent content;
    content.header = Header::picked;
    content.headline = DigestHeaders::restingHeadline(pass);
    content.line =
        DigestPane::headerLine(DigestHeaders::checkedText(Header::picked, facts), chosen);
    content.action = DigestHeaders::updateAllAction(pass, facts, false);
    content.secondary = DigestHeaderAction{
        fmt::format(fmt::runtime(tr("Update Selected ({})")), batch.size()), true, true,
        tr("Update the ticked apps (Cmd Option U)"), Command::updatePicked};
    return content;
}

DigestHeaderContent selectionHeader(const DigestPass& pass, const DigestPageFacts& facts) {
    const std::int64_t selected = DigestHeaders::selectedCount(pass);
    std::string text = DigestPage::selectionSummary(pass, facts);
    if (facts.selectedRunnable < facts.selectedUpdates) {
        text += DigestPane::lineSeparator;
        text += Copy::updates(
                    static_cast<std::int64_t>(facts.selectedUpdates - facts.selectedRunnable)) +
                tr(" with no direct download");
    }
    DigestHeaderContent content;
    content.header = Header::selection;
    content.headline = DigestHeaders::restingHeadline(pass);
    content.line =
        DigestPane::headerLine(DigestHeaders::checkedText(Header::selection, facts), text);
    content.action = DigestHeaderAction{tr("Update ") + Copy::apps(selected), true, selected > 0,
                                        std::nullopt, Command::updateSelected};
    return content;
}

DigestHeaderContent restingHeader(const DigestPass& pass, const DigestPageFacts& facts) {
    std::optional<std::string> then = facts.securityUpdateLine;
    if (!then && facts.prefs.showHeaderSummary) {
        then = DigestHeaders::heroSubtitle(pass, facts);
    }
    DigestHeaderContent content;
    content.header = Header::resting;
    content.headline = DigestHeaders::restingHeadline(pass);
    content.line = DigestPane::headerLine(DigestHeaders::checkedText(Header::resting, facts), then);
    content.action = DigestHeaders::updateAllAction(pass, facts, true);
    content.carriesScanProgress = true;
    return content;
}

}  // namespace

std::int64_t DigestHeaders::selectedCount(const DigestPass& pass) {
    std::int64_t selected = 0;
    for (const auto& id : pass.visibleIDs()) {
        selected += (pass.selection.contains(id) && pass.runnableIDs.contains(id)) ? 1 : 0;
    }
    return selected;
}

UpdatePicks::Picks DigestHeaders::pickedBatch(const DigestPass& pass) {
    const auto tickable = pass.tickableIDs();
    const UpdatePicks::Picks picks(pass.picks.begin(), pass.picks.end());
    return UpdatePicks::batch(picks, UpdatePicks::Picks(tickable.begin(), tickable.end()));
}

DigestPane::Header DigestHeaders::choose(const DigestPass& pass, const DigestPageFacts& facts) {
    return DigestPane::header(facts.lastScanFailed, facts.runProgress.has_value(), facts.scanning,
                              facts.hasResult, static_cast<std::int64_t>(pass.digest.totalCount()),
                              selectedCount(pass),
                              static_cast<std::int64_t>(pickedBatch(pass).size()));
}

DigestHeaderContent DigestHeaders::header(const DigestPass& pass, const DigestPageFacts& facts) {
    switch (choose(pass, facts)) {
        case Header::checkDidNotFinish:
            return didNotFinishHeader(facts);
        case Header::running:
            return runningHeader(facts);
        case Header::scanning: {
            DigestHeaderContent content;
            content.header = Header::scanning;
            content.carriesScanProgress = true;
            return content;
        }
        case Header::picked:
            return pickedHeader(pass, facts);
        case Header::selection:
            return selectionHeader(pass, facts);
        case Header::resting:
            break;
    }
    return restingHeader(pass, facts);
}

bool DigestHeaders::allNeedDecision(const DigestPass& pass) {
    return pass.digest.totalCount() >= 1 && pass.digest.straightforward.empty() &&
           pass.decisions.size() == pass.digest.needsAttention.size();
}

std::string DigestHeaders::restingHeadline(const DigestPass& pass) {
    const auto total = static_cast<std::int64_t>(pass.digest.totalCount());
    if (total < 1) {
        return tr("You are all caught up");
    }
    return Copy::updates(total) + (allNeedDecision(pass) ? tr(" waiting on you") : tr(" ready"));
}

std::optional<std::string> DigestHeaders::heroSubtitle(const DigestPass& pass,
                                                       const DigestPageFacts& facts) {
    const Digest& digest = pass.digest;
    if (digest.totalCount() < 1) {
        if (facts.statusCount == 0) {
            return std::nullopt;
        }
        return tr("No supported updates are waiting · ") +
               Copy::apps(static_cast<std::int64_t>(facts.statusCount)) + tr(" scanned");
    }
    if (allNeedDecision(pass)) {
        if (pass.decisions.size() == 1) {
            return tr("This one needs your decision before Quellmark can install it.");
        }
        return fmt::format(
            fmt::runtime(tr("These {} need your decision before Quellmark can install them.")),
            pass.decisions.size());
    }
    std::vector<std::string> parts;
    if (digest.knownBytes > 0) {
        parts.push_back(Format::bytes(digest.knownBytes) + tr(" to download"));
    }
    parts.push_back(Format::minutes(digest.estimatedMinutes(DigestPage::estimateBytesPerSecond)));
    if (digest.passwordCount > 0) {
        const bool asks = facts.passwordPromise.kind != PasswordPromise::Kind::mayAsk;
        parts.push_back(
            fmt::format("{}", digest.passwordCount) +
            (asks ? tr(" will ask for your password") : tr(" may ask for your password")));
    }
    if (pass.decisions.size() == 1) {
        parts.push_back(tr("1 needs your decision"));
    } else if (pass.decisions.size() > 1) {
        parts.push_back(
            fmt::format(fmt::runtime(tr("{} need your decision")), pass.decisions.size()));
    }
    std::int64_t inStore = 0;
    for (const auto& update : digest.waitingUpdates()) {
        const bool inApp = facts.storeInstallsInApp && facts.storeInstallsInApp(update);
        inStore += (update.channel == UpdateChannel::appStore && !inApp) ? 1 : 0;
    }
    if (inStore > 0) {
        parts.push_back(Copy::updates(inStore) + tr(" wait in the App Store"));
    }
    return joined(parts);
}

std::optional<std::string> DigestHeaders::checkedText(DigestPane::Header header,
                                                      const DigestPageFacts& facts) {
    const auto clause = DigestPane::checkedClause(header, facts.scanning,
                                                  facts.hasResult ? facts.scannedAt : std::nullopt);
    if (!clause) {
        return std::nullopt;
    }
    return checkedWording(*clause, facts.now);
}

DigestHeaderAction DigestHeaders::checkAgainAction(const DigestPageFacts& facts) {
    return DigestHeaderAction{facts.scanning ? tr("Checking\u2026") : tr("Check for Updates"),
                              false, !facts.scanning, facts.checkForUpdatesHelp,
                              Command::checkForUpdates};
}

std::optional<DigestHeaderAction> DigestHeaders::updateAllAction(const DigestPass& pass,
                                                                 const DigestPageFacts& facts,
                                                                 bool prominent) {
    if (pass.updateAll.apps.empty() || allNeedDecision(pass)) {
        return std::nullopt;
    }
    const std::string title =
        facts.checkingBeforeUpdateAll
            ? tr("Checking\u2026")
            : fmt::format(fmt::runtime(tr("Update All ({})")), pass.updateAll.count());
    return DigestHeaderAction{
        title, prominent, !facts.runProgress && !facts.checkingBeforeUpdateAll,
        tr("Update the apps Quellmark can install (Cmd U)"), Command::updateAll};
}

std::optional<DigestHeaderAction> DigestHeaders::pauseAction(const DigestPageFacts& facts) {
    switch (facts.runPausePhase) {
        case RunPause::Phase::pausing:
        case RunPause::Phase::paused:
            return DigestHeaderAction{
                tr("Resume"), false, true,
                tr("Carries the downloads on from where they stopped, and starts the queue again"),
                Command::resume};
        case RunPause::Phase::running:
            break;
    }
    if (!facts.canPauseRun) {
        return std::nullopt;
    }
    return DigestHeaderAction{tr("Pause"), false, true,
                              tr("Pauses Quellmark's downloads and the queue. An app being checked "
                                 "or installed finishes that step first"),
                              Command::pause};
}

}  // namespace quellmark
