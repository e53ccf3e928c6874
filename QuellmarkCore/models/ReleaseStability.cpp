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
    return caseWithRawValue(kAllReleaseStabilities, text);
}

void to_json(nlohmann::json& j, ReleaseStability value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, ReleaseStability& value) {
    value = json::decodeRawValue(j, kAllReleaseStabilities);
}

}  // namespace quellmark
