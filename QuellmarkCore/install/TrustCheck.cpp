#include "QuellmarkCore/install/TrustCheck.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

std::string_view rawValue(TrustCheck value) {
    switch (value) {
        case TrustCheck::codeSignature:
            return "codeSignature";
        case TrustCheck::gatekeeper:
            return "gatekeeper";
    }
    return "codeSignature";
}

std::optional<TrustCheck> trustCheckFromRawValue(std::string_view text) {
    return caseWithRawValue(kAllTrustChecks, text);
}

void to_json(nlohmann::json& j, TrustCheck value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, TrustCheck& value) {
    value = json::decodeRawValue(j, kAllTrustChecks);
}

}  // namespace quellmark
