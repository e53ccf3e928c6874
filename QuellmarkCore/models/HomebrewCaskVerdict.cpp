#include "QuellmarkCore/models/HomebrewCaskVerdict.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

void to_json(nlohmann::json& j, const HomebrewCaskVerdict& verdict) {
    j = nlohmann::json::object();
    if (const auto* cask = std::get_if<HomebrewCaskVerdict::Cask>(&verdict.value())) {
        j["cask"] = nlohmann::json{{"_0", cask->token}};
    } else {
        j["refused"] =
            nlohmann::json{{"_0", std::get<HomebrewCaskVerdict::Refused>(verdict.value()).code}};
    }
}

void from_json(const nlohmann::json& j, HomebrewCaskVerdict& verdict) {
    const bool hasCask = j.is_object() && j.contains("cask");
    const bool hasRefused = j.is_object() && j.contains("refused");
    if (hasCask == hasRefused) {
        throw JsonDecodeError({}, "Invalid number of keys found, expected one.");
    }
    const auto& inner = j.at(hasCask ? "cask" : "refused");
    auto text = json::required<std::string>(inner, "_0");
    verdict = hasCask ? HomebrewCaskVerdict::cask(std::move(text))
                      : HomebrewCaskVerdict::refused(std::move(text));
}

}  // namespace quellmark
