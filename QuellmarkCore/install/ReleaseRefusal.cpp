#include "QuellmarkCore/install/ReleaseRefusal.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

std::string_view rawValue(ReleaseRefusal value) {
    switch (value) {
        case ReleaseRefusal::differentApp:
            return "differentApp";
        case ReleaseRefusal::signedWorse:
            return "signedWorse";
        case ReleaseRefusal::archiveSignature:
            return "archiveSignature";
        case ReleaseRefusal::noAppInDownload:
            return "noAppInDownload";
        case ReleaseRefusal::unsupportedFormat:
            return "unsupportedFormat";
        case ReleaseRefusal::needsNewerMacOS:
            return "needsNewerMacOS";
        case ReleaseRefusal::wrongArchitecture:
            return "wrongArchitecture";
        case ReleaseRefusal::needsAppleSilicon:
            return "needsAppleSilicon";
        case ReleaseRefusal::appStoreOnly:
            return "appStoreOnly";
        case ReleaseRefusal::demoEdition:
            return "demoEdition";
        case ReleaseRefusal::alreadyInstalled:
            return "alreadyInstalled";
        case ReleaseRefusal::putBackByOwnUpdater:
            return "putBackByOwnUpdater";
    }
    return "differentApp";
}

std::optional<ReleaseRefusal> releaseRefusalFromRawValue(std::string_view text) {
    for (const auto value : kAllReleaseRefusals) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, ReleaseRefusal value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, ReleaseRefusal& value) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto& text = j.get_ref<const std::string&>();
    const auto decoded = releaseRefusalFromRawValue(text);
    if (!decoded) {
        throw JsonDecodeError({}, "The text \"" + text + "\" is not a known value.");
    }
    value = *decoded;
}

}  // namespace quellmark
