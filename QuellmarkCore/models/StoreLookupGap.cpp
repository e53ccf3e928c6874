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
    return caseWithRawValue(kAllStoreLookupGaps, text);
}

void to_json(nlohmann::json& j, StoreLookupGap value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, StoreLookupGap& value) {
    value = json::decodeRawValue(j, kAllStoreLookupGaps);
}

}  // namespace quellmark
