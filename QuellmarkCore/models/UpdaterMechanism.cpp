#include "QuellmarkCore/models/UpdaterMechanism.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

std::string_view rawValue(UpdaterMechanism value) {
    switch (value) {
        case UpdaterMechanism::sparkle:
            return "sparkle";
        case UpdaterMechanism::sparkleNoFeed:
            return "sparkleNoFeed";
        case UpdaterMechanism::electron:
            return "electron";
        case UpdaterMechanism::squirrel:
            return "squirrel";
        case UpdaterMechanism::install4j:
            return "install4j";
        case UpdaterMechanism::tauri:
            return "tauri";
        case UpdaterMechanism::keystone:
            return "keystone";
        case UpdaterMechanism::mas:
            return "mas";
        case UpdaterMechanism::none:
            return "none";
    }
    return "sparkle";
}

std::optional<UpdaterMechanism> updaterMechanismFromRawValue(std::string_view text) {
    return caseWithRawValue(kAllUpdaterMechanisms, text);
}

void to_json(nlohmann::json& j, UpdaterMechanism value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, UpdaterMechanism& value) {
    value = json::decodeRawValue(j, kAllUpdaterMechanisms);
}

}  // namespace quellmark
