#include "QuellmarkCore/security/SparkleCriticalUpdate.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

bool SparkleCriticalUpdate::validVersion(std::string_view text) {
    if (unicode::characterCount(text) > 80) {
        return false;
    }
    // "^[0-9]+(?:\.[0-9]+)*$" written out: ASCII digit runs joined by single dots.
    bool inDigits = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            inDigits = true;
        } else if (c == '.' && inDigits) {
            inDigits = false;
        } else {
            return false;
        }
    }
    return inDigits;
}

void to_json(nlohmann::json& j, const SparkleCriticalUpdate& value) {
    j = nlohmann::json::object();
    json::setOptional(j, "beforeVersion", value.beforeVersion);
}

void from_json(const nlohmann::json& j, SparkleCriticalUpdate& value) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The critical-update mark is not an object.");
    }
    value.beforeVersion = json::optional<std::string>(j, "beforeVersion");
}

}  // namespace quellmark
