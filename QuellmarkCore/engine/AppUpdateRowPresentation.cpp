#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"

#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

using Kind = AppUpdateState::Kind;

std::string AppUpdateState::label() const {
    switch (kind) {
        case Kind::queued:
            return position < 1 ? tr("Queued") : wording::filled("Queued, %lld ahead", {position});
        case Kind::downloading:
            return progress ? progress->lines().front() : tr("Downloading");
        case Kind::verifying:
            switch (verifyStage) {
                case VerifyStage::unpacking:
                    return tr("Unpacking");
                case VerifyStage::checkingSignature:
                    return tr("Checking signature");
                case VerifyStage::assessing:
                    return tr("Checking with Gatekeeper");
            }
            return {};
        case Kind::waitingOnDecision:
        case Kind::waitingOnIdentifierDecision:
            return tr("Needs your decision");
        case Kind::queuedForReview:
            return position < 1 ? tr("Queued for review")
                                : wording::filled("Queued for review, %lld ahead", {position});
        case Kind::installed:
            if (version.empty()) {
                return tr("Done");
            }
            return verified ? wording::filled("Done, verified %@", {version})
                            : wording::filled("Done, now on %@", {version});
        case Kind::installedUnchanged:
            return version.empty()
                       ? tr("Installed the latest release. This app does not publish a version "
                            "number")
                       : wording::filled("Installed, but the app still reports %@", {version});
        case Kind::skipped:
        case Kind::failed:
            return reason;  // already worded
        case Kind::readyToInstall:
            return tr("Ready to install");
        case Kind::waitingForCompanions:
            return tr("Waiting for the other downloads");
        case Kind::waitingForPassword:
            return tr("Waiting for your password");
        case Kind::installing:
        case Kind::installingStoppable:
            return tr("Installing");
        case Kind::finishingSwap:
            return tr("Finishing the swap, this cannot be stopped");
        case Kind::waitingOnInstaller:
            return tr("Waiting on its installer");
        case Kind::waitingOnHandoffApproval:
            return tr("Waiting for you to start its installer");
        case Kind::cancelled:
            return tr("Cancelled");
    }
    return {};
}

std::vector<std::string> AppUpdateState::lines() const {
    if (kind == Kind::downloading && progress) {
        return progress->lines();
    }
    return {label()};
}

AppUpdateRowPresentation AppUpdateState::rowPresentation(
    const std::optional<UpdateRunDiagnostic>& diagnostic) const {
    using Row = AppUpdateRowPresentation;
    if (isRunningWithMicrosoft(diagnostic)) {
        return {tr("Updating with Microsoft"), true, Row::microsoftInstallLine(), false};
    }
    if (kind == Kind::queuedForReview) {
        return {label(), false, PackageReview::queuedLine(), false};
    }
    if (kind == Kind::waitingOnInstaller && diagnostic &&
        diagnostic->provider == UpdateChannel::appStore) {
        if (isRunningInStore(diagnostic)) {
            return {tr("Updating from the App Store"), true, Row::appStoreInstallLine(), false};
        }
        return {tr("Waiting on the App Store"), false, Row::appStoreHandoffLine(), true};
    }
    if (kind == Kind::waitingOnInstaller || kind == Kind::waitingOnHandoffApproval) {
        return {label(), false, Row::vendorHandoffLine(), true};
    }
    const std::string shown = label();
    return {shown, false, shown, false};
}

const std::string& AppUpdateRowPresentation::vendorHandoffLine() {
    static const std::string line = tr("Hands off to the vendor's installer");
    return line;
}

const std::string& AppUpdateRowPresentation::appStoreHandoffLine() {
    static const std::string line =
        tr("Update it in the App Store; Quellmark notices when the new version lands");
    return line;
}

const std::string& AppUpdateRowPresentation::microsoftInstallLine() {
    static const std::string line =
        tr("Installs through Microsoft AutoUpdate, nothing for you to open");
    return line;
}

const std::string& AppUpdateRowPresentation::appStoreInstallLine() {
    static const std::string line = tr("Installs through the App Store, nothing for you to open");
    return line;
}

const std::string& AppUpdateRowPresentation::handoffPromptOpen() {
    static const std::string line = tr("Open the Developer\u2019s Installer");
    return line;
}

const std::string& AppUpdateRowPresentation::handoffPromptLater() {
    static const std::string line = tr("Not Now");
    return line;
}

std::string AppUpdateRowPresentation::quitAndUpdateLabel() {
    return tr("Quit and Update");
}

std::string AppUpdateRowPresentation::handoffPromptTitle(const std::string& appName) {
    return wording::filled("%@ ships its own installer", {appName});
}

std::string AppUpdateRowPresentation::handoffPromptBody(const std::string& appName) {
    return wording::filled(
        "Quellmark downloaded the update and checked it with Gatekeeper, but the developer's "
        "installer has to run it. Open the installer and follow its steps. Quellmark watches for "
        "the new version to land, marks the row done, and reopens %@ if Quellmark had to quit "
        "it.",
        {appName});
}

std::string AppUpdateRowPresentation::quitAndUpdateHelp(const std::string& appName) {
    return wording::filled("%@ is open. Quellmark quits it, installs the update, then opens it "
                           "again.",
                           {appName});
}

std::optional<AppUpdateRowPresentation::Action> AppUpdateRowPresentation::storeInPlaceQuitAction(
    const std::string& appName, bool running) {
    if (!running) {
        return std::nullopt;
    }
    return Action{quitAndUpdateLabel(), quitAndUpdateHelp(appName)};
}

std::string AppUpdateRowPresentation::quitRefusedSummary(const std::string& appName) {
    return wording::filled("%@ did not quit, so it was not updated", {appName});
}

std::string AppUpdateRowPresentation::quitRefusedNextAction(const std::string& appName,
                                                            bool inMenuBar, bool forceQuit) {
    if (inMenuBar) {
        return forceQuit ? wording::filled("Quit %@ from its icon in the menu bar and try again, "
                                           "or choose Force Quit and Update from the menu of the "
                                           "row's button",
                                           {appName})
                         : wording::filled("Quit %@ from its icon in the menu bar, then try again",
                                           {appName});
    }
    return forceQuit
               ? wording::filled("If %@ is asking about unsaved work or showing a dialog, answer "
                                 "it and quit the app, then try again. Otherwise choose Force "
                                 "Quit and Update from the menu of the row's button",
                                 {appName})
               : wording::filled("If %@ is asking about unsaved work or showing a dialog, answer "
                                 "it and quit the app, then try again",
                                 {appName});
}

std::optional<std::string> AppUpdateRowPresentation::landedVersion(
    const std::optional<AppUpdateState>& state) {
    if (!state || state->kind != Kind::installed) {
        return std::nullopt;
    }
    return state->version.empty() ? tr("Done") : state->version;
}

AppUpdateRowPresentation::Action AppUpdateRowPresentation::action(const std::string& appName,
                                                                  const std::string& version,
                                                                  bool running,
                                                                  bool handsOffToVendor,
                                                                  bool opensForReview) {
    if (opensForReview) {
        return {tr("Update"), PackageReview::actionHelp()};
    }
    if (handsOffToVendor) {
        return {tr("Update"), tr("Quellmark asks before the developer's installer opens, then "
                                 "watches for the new version to land")};
    }
    if (running) {
        return {quitAndUpdateLabel(), quitAndUpdateHelp(appName)};
    }
    return {tr("Update"), wording::filled("Download and install %@", {version})};
}

}  // namespace quellmark
