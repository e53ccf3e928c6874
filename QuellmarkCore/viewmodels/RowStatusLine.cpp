#include "QuellmarkCore/viewmodels/RowStatusLine.hpp"

#include <algorithm>
#include <cmath>

#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/install/WorkingCopy.hpp"
#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/NoDownloadOffer.hpp"
#include "QuellmarkCore/viewmodels/RowActionChoice.hpp"

namespace quellmark {

namespace {

using Resting = RowStatusLine::Resting;
using Colour = RowStatusLine::Colour;

Resting statusSentence(std::string text, Colour colour) {
    Resting resting;
    resting.kind = Resting::Kind::sentence;
    resting.text = std::move(text);
    resting.colour = colour;
    return resting;
}

}  // namespace

std::optional<std::string> RowStatusLine::Resting::spoken() const {
    switch (kind) {
        case Kind::sentence:
            return text;
        case Kind::attention: {
            std::string label = attentionText(attention, mayAsk);
            if (label.empty()) return std::nullopt;
            return label;
        }
        case Kind::nothing:
            break;
    }
    return std::nullopt;
}

std::string RowStatusLine::identityLine(const std::optional<std::string>& from,
                                        const std::optional<std::string>& to) {
    if (from && to) return "Now signed by " + *to + ", was " + *from;
    return attentionText(UpdateAttention::identityChanged, false);
}

std::string RowStatusLine::withPasswordClause(const std::string& text,
                                              const AvailableUpdate& update,
                                              UpdateAttention attention, bool mayAsk) {
    if (attention != UpdateAttention::needsPassword || !update.canInstall() ||
        update.channel == UpdateChannel::appStore || PackageReview::isPackage(update.release.downloadURL)) {
        return text;
    }
    return text + (mayAsk ? ", may ask for your password" : ", asks for your password");
}

RowStatusLine::Resting RowStatusLine::restingLine(const RowStatusFacts& facts) {
    const AvailableUpdate& update = facts.update;
    if (facts.thankedForReport) return statusSentence(thankedLine, Colour::success);
    if (facts.isRunningCopy) {
        return statusSentence(facts.selfUpdateHold.value_or(ownUpdaterLine), Colour::secondary);
    }
    if (facts.otherCopyOf) {
        return statusSentence(
            facts.otherCopyOf->empty()
                ? tr("A second copy of Quellmark, only the running one updates itself")
                : wording::filled("A second copy of Quellmark, the running one is in %@",
                                  {*facts.otherCopyOf}),
            Colour::secondary);
    }
    // Only the refusals the Mac or the app itself causes speak for the row; the download's own
    // faults leave the decision to the later rules.
    if (facts.refusal && downloadPageCannotHelp(facts.refusal->refusal)) {
        return statusSentence(facts.refusal->sentence(),
                              isCaution(facts.refusal->refusal) ? Colour::warning
                                                                : Colour::secondary);
    }
    if (update.installedCopyDoesNotRunHere) {
        return statusSentence(WorkingCopy::rowSentence(), Colour::warning);
    }
    if (facts.handsOffToVendor && !facts.opensForReview) {
        return statusSentence(AppUpdateRowPresentation::vendorHandoffLine(), Colour::warning);
    }
    if (facts.blockedByIdentityChange) {
        return statusSentence(identityLine(facts.identityFrom, facts.identityTo), Colour::warning);
    }
    if (facts.homebrewNeedsAdministrator) {
        return statusSentence(administratorPasswordReason, Colour::warning);
    }
    if (VersionJump::isImplausible(update)) {
        return statusSentence(VersionJump::rowSentence(), Colour::warning);
    }
    const std::optional<Url> homePage =
        update.hasDownload() ? std::nullopt : facts.storedHomePage;
    if (auto offer = NoDownloadOffer::decide(update, homePage, facts.isInstalled)) {
        if (auto line = offer->line()) return statusSentence(*line, Colour::warning);
    }
    if (!facts.showRowNotes) return {};
    if (facts.cooldownLine) return statusSentence(*facts.cooldownLine, Colour::secondary);

    const DigestItem item(update, facts.attention, false, false, facts.opensForReview);
    const auto storeReason =
        update.channel == UpdateChannel::appStore ? facts.storeReason : std::nullopt;
    const auto subtitle = item.subtitle(facts.now, storeReason, facts.isInstalled, homePage);
    if (!subtitle) {
        Resting resting;
        resting.kind = Resting::Kind::attention;
        resting.attention = facts.attention;
        resting.mayAsk = facts.passwordMayAsk;
        return resting;
    }
    return statusSentence(
        withPasswordClause(*subtitle, update, facts.attention, facts.passwordMayAsk),
        facts.attention == UpdateAttention::needsPassword ? Colour::warning : Colour::secondary);
}

RowStatusLine::EngineLine RowStatusLine::engineLine(
    const AppUpdateState& state, const std::optional<UpdateRunDiagnostic>& diagnostic,
    const std::string& identityLine) {
    using Kind = AppUpdateState::Kind;
    EngineLine line;
    const auto caption = [&line](std::string text, Colour colour) {
        line.kind = EngineLine::Kind::sentence;
        line.text = std::move(text);
        line.colour = colour;
        return line;
    };
    if (state.kind == Kind::downloading) {
        line.kind = EngineLine::Kind::download;
        line.download = DownloadStrip::of(state.progress);
        return line;
    }
    // Every other state in flight shows a strip that does not measure anything.
    if (state.isActive()) {
        line.kind = EngineLine::Kind::strip;
        return line;
    }
    switch (state.kind) {
        case Kind::waitingOnDecision:
            return caption(identityLine, Colour::warning);
        case Kind::waitingOnIdentifierDecision:
            return caption(IdentifierChange::rowLine(state.team), Colour::warning);
        case Kind::queuedForReview:
        case Kind::waitingOnInstaller:
        case Kind::waitingOnHandoffApproval: {
            const AppUpdateRowPresentation shown = state.rowPresentation(diagnostic);
            return caption(shown.statusLine,
                           shown.statusIsCaution ? Colour::warning : Colour::secondary);
        }
        case Kind::installed:
            line.kind = EngineLine::Kind::installed;
            line.text = state.label();
            line.colour = Colour::success;
            return line;
        case Kind::installedUnchanged:
        case Kind::skipped:
        case Kind::cancelled:
            return caption(state.label(), Colour::secondary);
        case Kind::failed:
            if (state.canOpenInstaller) {
                return caption(wording::filled(openInstallerHint, {state.reason}),
                               Colour::warning);
            }
            return caption(state.reason, Colour::danger);
        default:
            break;
    }
    return line;
}

RowStatusLine::Shown RowStatusLine::line(const RowStatusFacts& facts) {
    if (facts.state) {
        return {engineLine(*facts.state, facts.diagnostic,
                           identityLine(facts.identityFrom, facts.identityTo)),
                {}};
    }
    return {std::nullopt, restingLine(facts)};
}

DownloadStrip DownloadStrip::of(const std::optional<TransferProgress>& progress) {
    if (!progress) return {};
    DownloadStrip strip;
    strip.fraction = progress->fraction();
    if (!strip.fraction) {
        // A paused download of unknown size shows an empty bar rather than a moving one.
        if (progress->paused) strip.fraction = 0.0;
        return strip;
    }
    strip.percent = static_cast<int>(std::trunc(*strip.fraction * 100));
    return strip;
}

std::optional<std::string> DownloadStrip::percentText() const {
    if (!percent) return std::nullopt;
    return std::to_string(*percent) + "%";
}

}  // namespace quellmark
