// What the App Store's lookup service answers: no crash, time in proportion to the input, and
// either a readable response or `JsonDecodeError` (never another error), with sizes that are not
// negative and a response that reads the same twice.

#include "QuellmarkCore/sources/appstore/AppStoreSource.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(store_lookup) {
    withinLinearTime(data.size(), [&] {
        try {
            const auto lookup = AppStoreSource::Lookup::decode(text(data));
            for (const auto& result : lookup.results) {
                check(!result.fileSizeBytes || !result.fileSizeBytes->value ||
                          *result.fileSizeBytes->value >= 0,
                      "a negative download size");
            }
            check(AppStoreSource::Lookup::decode(text(data)).results == lookup.results,
                  "the same answer read twice differs");
        } catch (const JsonDecodeError&) {
        }
    });
}

}  // namespace quellmark::fuzz
