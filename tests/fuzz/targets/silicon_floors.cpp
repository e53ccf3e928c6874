// The Apple silicon floors file: every floor a store reads from a file is the floor a new store
// reads after the store wrote the file again.

#include "QuellmarkCore/scanning/AppleSiliconFloors.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(silicon_floors) {
    withinLinearTime(data.size(), [&] {
        const auto folder = freshFolder("silicon_floors");
        const auto file = folder / AppleSiliconFloors::fileName;
        writeScratch("silicon_floors/" + std::string(AppleSiliconFloors::fileName), data);
        AppleSiliconFloors first(file);
        first.note({"2.0"}, std::nullopt, "fuzz.written");  // writes the file whole
        AppleSiliconFloors second(file);
        check(second.floor("fuzz.written") == "2.0", "a written floor did not read back");
        const auto document = json::parse(text(data));
        if (!document || !document->is_object()) {
            return;
        }
        for (const auto& [bundleID, floor] : document->items()) {
            check(second.floor(bundleID) == first.floor(bundleID),
                  "a floor reads differently once stored: " + bundleID);
        }
    });
}

}  // namespace quellmark::fuzz
