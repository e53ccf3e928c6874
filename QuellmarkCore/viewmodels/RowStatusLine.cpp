#include "QuellmarkCore/viewmodels/RowStatusLine.hpp"

#include <algorithm>
#include <cmath>

#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/install/WorkingCopy.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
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
        return statusSentence("A second copy of Quellmark, the running one is in " + *facts.otherCopyOf,
                              Colour::secondary);
    }
    // Only the refusals the Mac or the app itself causes speak for the row; the download's own
    // faults leave the decision to the later rules.
    if (facts.refusal && downloadPageCannotHelp(*facts.refusal)) {
        return statusSentence(sentence(*facts.refusal),
                              isCaution(*facts.refusal) ? Colour::warning : Colour::secondary);
    }
    if (update.installedCopyDoesNotRunHere) {
        return statusSentence(WorkingCopy::rowSentence(), Colour::warning);
    }
    if (facts.handsOffToVendor && !facts.opensForReview) {
        return statusSentence(handoffLine, Colour::warning);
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

DownloadStrip DownloadStrip::of(const std::optional<DownloadAmounts>& amounts) {
    if (!amounts) return {};
    DownloadStrip strip;
    const bool totalKnown = amounts->total && *amounts->total >= 1;
    if (!totalKnown) {
        // A paused download of unknown size shows an empty bar rather than a moving one.
        if (amounts->paused) strip.fraction = 0.0;
        return strip;
    }
    const double ratio =
        static_cast<double>(amounts->received) / static_cast<double>(*amounts->total);
    strip.fraction = std::clamp(ratio, 0.0, 1.0);
    strip.percent = static_cast<int>(std::trunc(std::clamp(ratio, 0.0, 1.0) * 100));
    return strip;
}

std::optional<std::string> DownloadStrip::percentText() const {
    if (!percent) return std::nullopt;
    return std::to_string(*percent) + "%";
}

}  // namespace quellmark
