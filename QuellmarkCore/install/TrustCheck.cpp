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
    for (const auto value : kAllTrustChecks) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, TrustCheck value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, TrustCheck& value) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto& text = j.get_ref<const std::string&>();
    const auto decoded = trustCheckFromRawValue(text);
    if (!decoded) {
        throw JsonDecodeError({}, "The text \"" + text + "\" is not a known value.");
    }
    value = *decoded;
}

}  // namespace quellmark
