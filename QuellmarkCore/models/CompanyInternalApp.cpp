#include "QuellmarkCore/models/CompanyInternalApp.hpp"

#include <fmt/format.h>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

bool CompanyInternalApp::isMarked(plist_t infoPlist) {
    if (infoPlist == nullptr || plist_get_node_type(infoPlist) != PLIST_DICT) {
        return false;
    }
    return isBooleanTrue(plist_dict_get_item(infoPlist, std::string(kInfoPlistKey).c_str()));
}

bool CompanyInternalApp::isBooleanTrue(plist_t value) {
    if (value == nullptr || plist_get_node_type(value) != PLIST_BOOLEAN) {
        return false;
    }
    std::uint8_t flag = 0;
    plist_get_bool_val(value, &flag);
    return flag != 0;
}

bool CompanyInternalApp::excludes(const InstalledApp& app) {
    return app.isCompanyInternal || app.isDevelopmentBuild;
}

std::string CompanyInternalApp::rowLine() {
    return tr("Marked as internal by its developer");
}

std::string CompanyInternalApp::explainer(std::string_view appName) {
    // One text with a placeholder, so a translation can place the name where its language needs.
    return fmt::format(
        fmt::runtime(tr("The developer of {} marked it as an internal app. Quellmark never checks "
                        "it for updates, never offers or installs one, and sends nothing about it "
                        "from this Mac.")),
        appName);
}

}  // namespace quellmark
