#include "QuellmarkCore/viewmodels/RowActionChoice.hpp"

#include "QuellmarkCore/models/RefusalDownloadPage.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"

namespace quellmark {

namespace {

using Kind = RowActionChoice::Kind;

RowActionChoice only(Kind kind) {
    RowActionChoice choice;
    choice.kind = kind;
    return choice;
}

/// Refusals of this Mac or of the store that leave the place empty (rule 9).
bool showsNothing(ReleaseRefusal refusal) {
    switch (refusal) {
        case ReleaseRefusal::appStoreOnly:
        case ReleaseRefusal::demoEdition:
        case ReleaseRefusal::alreadyInstalled:
        case ReleaseRefusal::putBackByOwnUpdater:
        case ReleaseRefusal::needsNewerMacOS:
            return true;
        default:
            return false;
    }
}

}  // namespace

RowActionChoice RowActionChoice::choose(const RowActionFacts& facts) {
    const AvailableUpdate& update = facts.update;
    // Every state short of a finished one (decisions and waits included) shows progress.
    if (facts.state && !facts.state->isTerminal()) return only(Kind::progress);
    if (facts.isRunningCopy) return only(Kind::ownUpdate);
    if (auto landed = AppUpdateRowPresentation::landedVersion(facts.state)) {
        RowActionChoice choice = only(Kind::landedVersion);
        choice.text = std::move(landed);
        return choice;
    }
    if (update.app.hasMASReceipt || update.channel == UpdateChannel::appStore) {
        return only(Kind::appStore);
    }
    if (update.app.isSetappManaged) return only(Kind::setapp);
    if (ManagedRowAction::opensItself(update)) return only(Kind::openApp);
    if (facts.homebrewPasswordPackage) {
        RowActionChoice choice = only(Kind::homebrewPassword);
        choice.packageID = facts.homebrewPasswordPackage;
        return choice;
    }
    if (facts.homebrewTrustPackage) {
        RowActionChoice choice = only(Kind::homebrewTrust);
        choice.packageID = facts.homebrewTrustPackage;
        return choice;
    }
    if (update.channel == UpdateChannel::microsoftAutoUpdate) return only(Kind::microsoft);
    if (facts.refusal) {
        const ReleaseRefusal refusal = *facts.refusal;
        if (showsNothing(refusal)) return only(Kind::nothing);
        if (refusal == ReleaseRefusal::needsAppleSilicon) {
            const auto& page = update.release.releaseNotesURL ? update.release.releaseNotesURL
                                                              : update.release.manualPage;
            if (!page) return only(Kind::nothing);
            RowActionChoice choice = only(Kind::viewRelease);
            choice.address = page;
            choice.help = sentence(refusal);
            return choice;
        }
        // A refusal without a download page falls through to the rules after it.
        if (auto page = downloadPage(refusal, update.release, update.channel)) {
            RowActionChoice choice = only(Kind::refusalPage);
            choice.address = std::move(page);
            choice.help = sentence(refusal);
            return choice;
        }
    }
    if (update.unverifiable && update.release.downloadURL) {
        RowActionChoice choice = only(Kind::unverifiedPage);
        choice.address = update.release.downloadURL;
        choice.help = unverifiedHelp;
        return choice;
    }
    if (update.hasDownload()) {
        return only(facts.offersForceQuit ? Kind::forceQuitMenu : Kind::update);
    }
    return only(Kind::noDownload);
}

AppUpdateRowPresentation::Action rowUpdateWording(const AvailableUpdate& update, bool running,
                                                  bool handsOffToVendor, bool opensForReview,
                                                  std::optional<UpdateAttention> blocker) {
    auto action = AppUpdateRowPresentation::action(
        update.app.displayName(), update.release.shownVersion(), running,
        handsOffToVendor || blocker == UpdateAttention::needsVendorInstaller, opensForReview);
    if (blocker == UpdateAttention::identityChanged) action.help = RowActionChoice::identityHelp;
    return action;
}

NoDownloadShown NoDownloadShown::of(const std::optional<NoDownloadOffer>& offer) {
    NoDownloadShown shown;
    shown.title = "No download";
    shown.help = "This source published a newer version but no file to fetch";
    if (!offer) return shown;
    std::visit(Overloaded{
                   [&](const NoDownloadOffer::OpenUpdater& open) {
                       shown.kind = Kind::openUpdater;
                       shown.title = "Open " + open.updater.name;
                       shown.help = ManagedRowAction::releaseUpdaterHelp(open.updater);
                       shown.updater = open.updater;
                   },
                   [&](const NoDownloadOffer::ViewRelease& view) {
                       shown.kind = Kind::viewRelease;
                       shown.title = "View Release";
                       shown.help = "Opens the developer's page for this release";
                       shown.address = view.url;
                   },
                   [&](const NoDownloadOffer::OpenHomepage& home) {
                       shown.kind = Kind::openHomepage;
                       shown.title = "Open Homepage";
                       shown.help = "Opens the developer's website";
                       shown.address = home.url;
                   },
                   [&](const NoDownloadOffer::ReportedOnly&) {
                       shown.title = "Reported only";
                       shown.help =
                           "Other Macs run this version. Quellmark never installs a version "
                           "reported this way, and counts the app as an update once a source it "
                           "checks offers one.";
                   },
                   [](const auto&) {},
               },
               offer->value());
    return shown;
}

RowProgressContent RowProgressContent::of(const AppUpdateState& state, bool homebrewPackage) {
    using State = AppUpdateState::Kind;
    RowProgressContent content;
    switch (state.kind) {
        case State::downloading:
            content.kind = Kind::lines;
            break;
        case State::waitingOnDecision:
            content.kind = Kind::identityDecision;
            return content;
        case State::waitingOnIdentifierDecision:
            content.kind = Kind::identifierDecision;
            return content;
        case State::waitingOnHandoffApproval:
            content.kind = Kind::handoffDecision;
            return content;
        case State::waitingOnInstaller:
            content.kind = Kind::waiting;
            return content;
        default:
            content.kind = Kind::label;
            break;
    }
    // A Homebrew operation that already started cannot be taken back half-way.
    content.cancellable =
        state.isCancellable() && (!homebrewPackage || state.kind == State::queued);
    return content;
}

std::string attentionText(UpdateAttention attention, bool mayAsk) {
    switch (attention) {
        case UpdateAttention::needsPassword:
            return mayAsk ? "May ask for your password" : "Asks for your password";
        case UpdateAttention::needsVendorInstaller:
            return "Ships its own installer";
        case UpdateAttention::identityChanged:
            return "Signed by a different developer";
        case UpdateAttention::straightforward:
            break;
    }
    return {};
}

}  // namespace quellmark
