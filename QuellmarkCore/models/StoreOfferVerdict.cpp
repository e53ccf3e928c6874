#include "QuellmarkCore/models/StoreOfferVerdict.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

std::string_view rawValue(StoreOfferVerdict value) {
    switch (value) {
        case StoreOfferVerdict::offeredHere:
            return "offeredHere";
        case StoreOfferVerdict::notOfferedHere:
            return "notOfferedHere";
        case StoreOfferVerdict::unconfirmed:
            return "unconfirmed";
        case StoreOfferVerdict::notListedYet:
            return "notListedYet";
    }
    return "offeredHere";
}

std::optional<StoreOfferVerdict> storeOfferVerdictFromRawValue(std::string_view text) {
    return caseWithRawValue(kAllStoreOfferVerdicts, text);
}

void to_json(nlohmann::json& j, StoreOfferVerdict value) {
    j = std::string(rawValue(value));
}

void from_json(const nlohmann::json& j, StoreOfferVerdict& value) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto& text = j.get_ref<const std::string&>();
    value = storeOfferVerdictFromRawValue(text).value_or(StoreOfferVerdict::unconfirmed);
}

}  // namespace quellmark
