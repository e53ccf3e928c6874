// The earlier product's defaults file, carried over once: only the carried keys are set, each to
// exactly the value the file holds (null and absent keys leave nothing), a key already set is
// kept, and a file that is no JSON object carries nothing.

#include "QuellmarkCore/environment/AppMigration.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(migration) {
    withinLinearTime(data.size(), [&] {
        const auto file = writeScratch("earlier-defaults.json", data);
        const auto& carried = AppMigration::carriedKeys();
        const auto defaults = UserDefaults::inMemory();
        // One carried key is already set here and must stay as it is.
        const std::string kept(carried.front());
        defaults->setString(kept, "already here");
        AppMigration::migrateDefaults(*defaults, file);

        // Read as the migration reads it; a file past its size bound carries nothing.
        const auto earlier = nlohmann::json::parse(text(data), nullptr, false);
        const bool object = earlier.is_object() && data.size() <= (1U << 20);
        check(defaults->stringValue(kept) == "already here", "a key already set was carried over");
        for (const auto key : carried) {
            if (key == kept) {
                continue;
            }
            const auto value = defaults->value(key);
            const auto found = object ? earlier.find(key) : earlier.end();
            if (!object || found == earlier.end() || found->is_null()) {
                check(value.is_null(), "a key carried over that the file does not hold");
            } else {
                check(value == *found, "a key carried over with another value than the file's");
            }
        }
    });
}

}  // namespace quellmark::fuzz
