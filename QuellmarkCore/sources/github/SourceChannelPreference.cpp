#include "QuellmarkCore/sources/github/SourceChannelPreference.hpp"

#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <nlohmann/json.hpp>

namespace quellmark {

std::string source_channel_preference::displayName(SourceChannelPreference preference) {
    return preference == SourceChannelPreference::beta ? tr("Beta") : tr("Stable");
}

void to_json(nlohmann::json& j, const SourceChannelPreference& preference) {
    j = std::string(source_channel_preference::rawValue(preference));
}

void from_json(const nlohmann::json& j, SourceChannelPreference& preference) {
    const auto decoded =
        j.is_string() ? source_channel_preference::fromRawValue(j.get_ref<const std::string&>())
                      : std::nullopt;
    if (!decoded) {
        throw JsonDecodeError({}, "The channel is neither stable nor beta.");
    }
    preference = *decoded;
}

}  // namespace quellmark
