#include "QuellmarkCore/models/StoreFollowUp.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "QuellmarkCore/support/Json.hpp"

namespace quellmark {

namespace store_follow_up {

std::string_view rawValue(StoreFollowUp followUp) noexcept {
    return followUp == StoreFollowUp::updatesPage ? "updatesPage" : "appPage";
}

std::optional<StoreFollowUp> fromRawValue(std::string_view raw) noexcept {
    for (const auto followUp : {StoreFollowUp::updatesPage, StoreFollowUp::appPage}) {
        if (raw == rawValue(followUp)) {
            return followUp;
        }
    }
    return std::nullopt;
}

}  // namespace store_follow_up

void to_json(nlohmann::json& j, const StoreFollowUp& followUp) {
    j = std::string(store_follow_up::rawValue(followUp));
}

void from_json(const nlohmann::json& j, StoreFollowUp& followUp) {
    const auto* text = j.get_ptr<const std::string*>();
    const auto read = text ? store_follow_up::fromRawValue(*text) : std::nullopt;
    if (!read) {
        throw JsonDecodeError({}, "The App Store page is not one Quellmark knows.", j.dump());
    }
    followUp = *read;
}

}  // namespace quellmark
