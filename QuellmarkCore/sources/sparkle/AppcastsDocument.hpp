#pragma once
// "appcasts.json", the maker's signed map from Homebrew cask tokens to the appcast addresses of
// the applications those casks install, and the feed recovery's reading of it.
//
// JSON: {"byToken": {token: address text}, "byAppcast": {text: text}}, both required and both
// maps of strings; a document that lacks either or holds another type in either is unreadable as
// a whole (JsonDecodeError). Other keys are ignored. Nothing reads "byAppcast"'s entries.
//
// Thread contract: a plain value; any thread.

#include "QuellmarkCore/sources/curated/SignedDocumentLoader.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>

namespace quellmark {

struct AppcastsDocument {
    std::map<std::string, std::string> byToken;
    std::map<std::string, std::string> byAppcast;

    friend bool operator==(const AppcastsDocument&, const AppcastsDocument&) = default;

    /// The feed recovery's map: `byToken` with every value parsed as a URL (entries that do not
    /// parse are dropped); an empty map when the loader fails for any reason. Rethrows
    /// `CancelledError` only when `stop` was requested, so a cancelled caller stays cancelled.
    static std::function<std::map<std::string, Url>(std::stop_token)> recoveryMap(
        std::shared_ptr<SignedDocumentLoader<AppcastsDocument>> loader);
};

void to_json(nlohmann::json& j, const AppcastsDocument& document);
void from_json(const nlohmann::json& j, AppcastsDocument& document);

}  // namespace quellmark
