#include "QuellmarkCore/sources/sparkle/AppcastsDocument.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

void to_json(nlohmann::json& j, const AppcastsDocument& document) {
    j = nlohmann::json::object();
    j["byToken"] = document.byToken;
    j["byAppcast"] = document.byAppcast;
}

namespace {

// Only a JSON object of strings: the library would also read a list of pairs as a map.
std::map<std::string, std::string> requiredTextMap(const nlohmann::json& j, std::string_view key) {
    const auto value = json::required<nlohmann::json>(j, key);
    if (!value.is_object()) {
        throw JsonDecodeError(std::string(key),
                              "The value \"" + std::string(key) + "\" has the wrong type.",
                              std::string("found ") + value.type_name());
    }
    return json::required<std::map<std::string, std::string>>(j, key);
}

}  // namespace

void from_json(const nlohmann::json& j, AppcastsDocument& document) {
    AppcastsDocument decoded;
    decoded.byToken = requiredTextMap(j, "byToken");
    decoded.byAppcast = requiredTextMap(j, "byAppcast");
    document = std::move(decoded);
}

std::function<std::map<std::string, Url>(std::stop_token)> AppcastsDocument::recoveryMap(
    std::shared_ptr<SignedDocumentLoader<AppcastsDocument>> loader) {
    return [loader = std::move(loader)](std::stop_token stop) {
        std::map<std::string, Url> map;
        std::shared_ptr<const AppcastsDocument> document;
        try {
            document = loader->load(stop);
        } catch (const CancelledError&) {
            if (stop.stop_requested()) {
                throw;
            }
            return map;
        } catch (...) {
            // The loader has logged it; without the document there are no Homebrew candidates.
            return map;
        }
        for (const auto& [token, address] : document->byToken) {
            if (auto url = Url::parse(address)) {
                map.emplace(token, std::move(*url));
            }
        }
        return map;
    };
}

}  // namespace quellmark
