#include "QuellmarkCore/models/HomebrewCaskVerdict.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

#include <array>
#include <string_view>

namespace quellmark {
namespace {

using VerdictEvidenceMaker = HomebrewCaskVerdict::Evidence (*)(std::string detail);

struct RefusalOverrulingTheRecord {
    std::string_view prefix;
    VerdictEvidenceMaker evidence;
};

// Refusals that prove Homebrew's record of the application wrong, by code prefix.
constexpr std::array<RefusalOverrulingTheRecord, 1> kRefusalsThatOverruleTheRecord{{
    {"channel-cask-missing:",
     [](std::string detail) {
         return HomebrewCaskVerdict::Evidence{
             HomebrewCaskVerdict::Evidence::UnpublishedChannel{std::move(detail)}};
     }},
}};

}  // namespace

HomebrewCaskVerdict::HomebrewCaskVerdict(const CaskMatch& match)
    : value_(match.token ? Value(Cask{*match.token})
                         : Value(Refused{match.refusal.value_or("no-candidate")})) {}

std::optional<HomebrewCaskVerdict::Evidence> HomebrewCaskVerdict::evidenceAgainstTheRecord() const {
    const auto* refused = std::get_if<Refused>(&value_);
    if (refused == nullptr) {
        return std::nullopt;
    }
    for (const auto& row : kRefusalsThatOverruleTheRecord) {
        if (refused->code.starts_with(row.prefix)) {
            return row.evidence(refused->code.substr(row.prefix.size()));
        }
    }
    return std::nullopt;
}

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
