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
    for (const auto value : kAllUpdaterMechanisms) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, UpdaterMechanism value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, UpdaterMechanism& value) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto& text = j.get_ref<const std::string&>();
    const auto decoded = updaterMechanismFromRawValue(text);
    if (!decoded) {
        throw JsonDecodeError({}, "The text \"" + text + "\" is not a known value.");
    }
    value = *decoded;
}

}  // namespace quellmark
