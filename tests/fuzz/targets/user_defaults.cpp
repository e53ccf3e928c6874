// The defaults file ("user-defaults.json"): every value the store reads from a file is the value
// a new store reads after the store wrote the file again.

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(user_defaults) {
    withinLinearTime(data.size(), [&] {
        const auto folder = freshFolder("user_defaults");
        const auto file = folder / "user-defaults.json";
        writeScratch("user_defaults/user-defaults.json", data);
        const auto first = UserDefaults::atFile(file);
        first->setString("fuzz.written", "yes");  // writes the file whole
        const auto second = UserDefaults::atFile(file);
        check(second->stringValue("fuzz.written") == "yes", "a written value did not read back");
        const auto document = json::parse(text(data));
        if (!document || !document->is_object()) {
            return;
        }
        for (const auto& [key, value] : document->items()) {
            check(second->value(key) == first->value(key),
                  "a value reads differently once stored: " + key);
        }
    });
}

}  // namespace quellmark::fuzz
