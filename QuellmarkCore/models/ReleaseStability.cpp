#include "QuellmarkCore/models/ReleaseStability.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

std::string_view rawValue(ReleaseStability value) {
    switch (value) {
        case ReleaseStability::stable:
            return "stable";
        case ReleaseStability::prerelease:
            return "prerelease";
        case ReleaseStability::unstated:
            return "unstated";
    }
    return "stable";
}

std::optional<ReleaseStability> releaseStabilityFromRawValue(std::string_view text) {
    for (const auto value : kAllReleaseStabilities) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, ReleaseStability value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, ReleaseStability& value) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto& text = j.get_ref<const std::string&>();
    const auto decoded = releaseStabilityFromRawValue(text);
    if (!decoded) {
        throw JsonDecodeError({}, "The text \"" + text + "\" is not a known value.");
    }
    value = *decoded;
}

}  // namespace quellmark
