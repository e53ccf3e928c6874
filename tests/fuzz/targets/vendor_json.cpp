// The vendor update service's JSON answer: a feed with at least one release, or AppcastError;
// no crash, time in proportion to the size, and stable addresses.

#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/sparkle/BombichUpdateService.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(vendor_json) {
    withinLinearTime(data.size(), [&] {
        AppcastFeed feed;
        try {
            feed = BombichUpdateService::parse(text(data));
        } catch (const AppcastError&) {
            return;
        }
        check(!feed.items.empty(), "an answer read as a feed without a release");
        for (const auto& item : feed.items) {
            checkStable(item.releaseNotesURL);
            checkStable(item.link);
            for (const auto& enclosure : item.enclosures) {
                checkStable(enclosure.downloadURL);
            }
        }
    });
}

}  // namespace quellmark::fuzz
