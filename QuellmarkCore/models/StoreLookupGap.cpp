#include "QuellmarkCore/models/StoreLookupGap.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

std::string_view rawValue(StoreLookupGap value) {
    switch (value) {
        case StoreLookupGap::lookupFailed:
            return "lookupFailed";
        case StoreLookupGap::noRecord:
            return "noRecord";
        case StoreLookupGap::noMacRecord:
            return "noMacRecord";
        case StoreLookupGap::macPageUnreadable:
            return "macPageUnreadable";
    }
    return "lookupFailed";
}

std::optional<StoreLookupGap> storeLookupGapFromRawValue(std::string_view text) {
    for (const auto value : kAllStoreLookupGaps) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, StoreLookupGap value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, StoreLookupGap& value) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto& text = j.get_ref<const std::string&>();
    const auto decoded = storeLookupGapFromRawValue(text);
    if (!decoded) {
        throw JsonDecodeError({}, "The text \"" + text + "\" is not a known value.");
    }
    value = *decoded;
}

}  // namespace quellmark
