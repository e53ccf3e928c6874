// Appcasts from any server: no crash, no leak, time in proportion to the size, and every address
// read is a URL that can be stored and read back.

#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastParser.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(appcast) {
    static const auto feed = Url::parse("https://updates.example/app/appcast.xml");
    static const std::vector<std::string> languages{"de-CH", "en"};
    withinLinearTime(data.size(), [&] {
        AppcastFeed parsed;
        try {
            parsed = AppcastParser::parseFeed(text(data), feed, languages);
        } catch (const AppcastError&) {
            return;
        }
        checkStable(parsed.link);
        for (const auto& item : parsed.items) {
            checkStable(item.releaseNotesURL);
            checkStable(item.link);
            for (const auto& enclosure : item.enclosures) {
                checkStable(enclosure.downloadURL);
            }
        }
        // Without a feed address only relative addresses go: the items are otherwise the same.
        const auto alone = AppcastParser::parse(text(data), languages);
        check(alone.size() == parsed.items.size(), "the items differ without a feed address");
    });
}

}  // namespace quellmark::fuzz
