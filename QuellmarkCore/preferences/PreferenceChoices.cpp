#include "QuellmarkCore/preferences/PreferenceChoices.hpp"

namespace quellmark {

bool isAdvancedRow(SidebarRow row) noexcept {
    switch (row) {
        case SidebarRow::aiPlugins:
        case SidebarRow::majorVersions:
        case SidebarRow::needsAppleSilicon:
        case SidebarRow::steam:
        case SidebarRow::docker:
        case SidebarRow::audioPlugins:
        case SidebarRow::screenSavers:
        case SidebarRow::preferencePanes:
        case SidebarRow::phoneApps:
        case SidebarRow::testFlight:
        case SidebarRow::sources:
            return true;
        default:
            return false;
    }
}

}  // namespace quellmark
