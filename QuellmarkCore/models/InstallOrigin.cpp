#include "QuellmarkCore/models/InstallOrigin.hpp"

#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/TextValue.hpp"

namespace quellmark {

std::string_view rawValue(InstallOrigin origin) {
    switch (origin) {
        case InstallOrigin::direct:
            return "direct";
        case InstallOrigin::homebrew:
            return "homebrew";
        case InstallOrigin::appStore:
            return "appStore";
        case InstallOrigin::setapp:
            return "setapp";
        case InstallOrigin::testFlight:
            return "testFlight";
    }
    return "direct";
}

std::optional<InstallOrigin> installOriginFromRawValue(std::string_view text) {
    return caseWithRawValue(kAllInstallOrigins, text);
}

std::string displayName(InstallOrigin origin) {
    switch (origin) {
        case InstallOrigin::direct:
            return tr("Direct");
        case InstallOrigin::homebrew:
            return "Homebrew";
        case InstallOrigin::appStore:
            return tr("Mac App Store");
        case InstallOrigin::setapp:
            return "Setapp";
        case InstallOrigin::testFlight:
            return ManagedUpdaterCatalog::testFlight().name;
    }
    return tr("Direct");
}

std::string explainer(InstallOrigin origin) {
    switch (origin) {
        case InstallOrigin::direct:
            return tr("Installed outside a package manager.");
        case InstallOrigin::homebrew:
            return tr("Owned by an installed Homebrew cask.");
        case InstallOrigin::appStore:
            return tr("Installed and licensed by the Mac App Store.");
        case InstallOrigin::setapp:
            return tr("Installed and managed by Setapp.");
        case InstallOrigin::testFlight:
            return tr("Installed by TestFlight, which also installs its beta updates.");
    }
    return {};
}

}  // namespace quellmark
