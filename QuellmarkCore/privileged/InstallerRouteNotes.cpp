#include "QuellmarkCore/privileged/InstallerRouteNotes.hpp"

#include "QuellmarkCore/privileged/WireText.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

bool InstallerReset::isOffered(const std::optional<FailedState>& failedState,
                               const std::optional<DiagnosticFacts>& diagnostic,
                               bool installerIsTheRoute, bool anythingRunning) noexcept {
    return failedState && !failedState->canOpenInstaller && diagnostic && diagnostic->failed &&
           diagnostic->atInstallStage &&
           diagnostic->privilegedRoute == PrivilegedRoute::installer && installerIsTheRoute &&
           !anythingRunning;
}

std::optional<SummaryAndNextAction> InstallerReset::rowFailure(Ending ending) {
    if (ending == Ending::tryAgain) {
        return std::nullopt;
    }
    return SummaryAndNextAction{
        tr("Quellmark's installer could not be reset"),
        tr("Remove the Quellmark Installer and add it again in Settings, Installer, or install "
           "this update by hand from the developer")};
}

namespace installer_privacy_barrier {

std::string_view rawValue(InstallerPrivacyBarrier barrier) noexcept {
    switch (barrier) {
        case InstallerPrivacyBarrier::desktopDocumentsOrDownloads:
            return "desktop-documents-or-downloads";
        case InstallerPrivacyBarrier::cloudSyncedFolder:
            return "cloud-synced-folder";
        case InstallerPrivacyBarrier::externalDrive:
            return "external-drive";
        case InstallerPrivacyBarrier::networkVolume:
            return "network-volume";
    }
    return {};
}

std::optional<InstallerPrivacyBarrier> fromRawValue(std::string_view raw) noexcept {
    return wire_text::caseNamed(raw, allCases,
                                [](InstallerPrivacyBarrier b) { return rawValue(b); });
}

std::optional<InstallerPrivacyBarrier> at(const AppFolderReading& folder) noexcept {
    switch (folder.kind) {
        case AppFolderKind::desktopDocumentsOrDownloads:
            return InstallerPrivacyBarrier::desktopDocumentsOrDownloads;
        case AppFolderKind::cloudSyncedFolder:
            return InstallerPrivacyBarrier::cloudSyncedFolder;
        case AppFolderKind::externalVolume:
            if (folder.onExternalDrive) {
                return InstallerPrivacyBarrier::externalDrive;
            }
            return std::nullopt;
        case AppFolderKind::networkVolume:
            return InstallerPrivacyBarrier::networkVolume;
        default:
            return std::nullopt;
    }
}

SummaryAndNextAction sentence(InstallerPrivacyBarrier barrier) {
    constexpr std::string_view moveOrByHand =
        "Move the app into the Applications folder, or install this update by hand from the "
        "developer";
    switch (barrier) {
        case InstallerPrivacyBarrier::desktopDocumentsOrDownloads:
            return {tr("this app needs administrator rights to be replaced, and macOS keeps "
                       "Quellmark's installer out of the Desktop, Documents and Downloads folders"),
                    tr(moveOrByHand)};
        case InstallerPrivacyBarrier::cloudSyncedFolder:
            return {tr("this app needs administrator rights to be replaced, and macOS keeps "
                       "Quellmark's installer out of folders that iCloud Drive or another service "
                       "keeps in sync"),
                    tr(moveOrByHand)};
        case InstallerPrivacyBarrier::externalDrive:
            return {tr("this app needs administrator rights to be replaced, and macOS keeps "
                       "Quellmark's installer off external drives"),
                    tr("Give your account Read & Write access to the app and its folder in Get "
                       "Info so Quellmark can replace it without administrator rights, or move the "
                       "app into the Applications folder on this Mac's startup disk")};
        case InstallerPrivacyBarrier::networkVolume:
            return {tr("this app needs administrator rights to be replaced, and macOS keeps "
                       "Quellmark's installer off network volumes"),
                    tr("Move the app into the Applications folder on this Mac's startup disk, or "
                       "install this update by hand from the developer")};
    }
    return {};
}

}  // namespace installer_privacy_barrier

}  // namespace quellmark
