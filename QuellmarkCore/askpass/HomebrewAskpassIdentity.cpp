#include "QuellmarkCore/askpass/HomebrewAskpassIdentity.hpp"

#include "QuellmarkCore/askpass/HomebrewAskpassWire.hpp"

#ifndef QUELLMARK_TEAM_ID
#define QUELLMARK_TEAM_ID ""
#endif
#ifndef QUELLMARK_INSTALLED_APPLICATION
#define QUELLMARK_INSTALLED_APPLICATION ""
#endif
#ifndef QUELLMARK_INSTALLED_ASKPASS
#define QUELLMARK_INSTALLED_ASKPASS ""
#endif

namespace quellmark {

std::string_view HomebrewAskpassIdentity::teamID() {
    return QUELLMARK_TEAM_ID;
}

const std::string& HomebrewAskpassIdentity::askpassBundleID() {
    return HomebrewAskpassWire::directoryName();
}

std::string HomebrewAskpassIdentity::requirement(std::string_view bundleID, std::string_view team) {
    std::string text = "anchor apple generic and identifier \"";
    text += bundleID;
    text +=
        "\" and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
        "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"";
    text += team;
    text += "\"";
    return text;
}

const std::string& HomebrewAskpassIdentity::appRequirement() {
    static const std::string text = requirement(appBundleID, teamID());
    return text;
}

const std::string& HomebrewAskpassIdentity::askpassRequirement() {
    static const std::string text = requirement(askpassBundleID(), teamID());
    return text;
}

std::filesystem::path HomebrewAskpassIdentity::installedApplication() {
    return QUELLMARK_INSTALLED_APPLICATION;
}

std::filesystem::path HomebrewAskpassIdentity::installedAskpass() {
    return QUELLMARK_INSTALLED_ASKPASS;
}

}  // namespace quellmark
