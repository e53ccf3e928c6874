// The App Store product page: no crash, time in proportion to the page, and a release only of the
// shape the page reader promises (a dotted version, a dotted minimum macOS, a positive release
// number). The page's first line names the region, its second the store item, so seeds can aim at
// an entry.

#include <charconv>

#include "QuellmarkCore/sources/appstore/AppStoreProductPage.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {
namespace {

bool storePageDottedDigits(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos) {
        return false;
    }
    return text.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

QUELLMARK_FUZZ_TARGET(store_page) {
    withinLinearTime(data.size(), [&] {
        const std::string_view page = text(data);
        const auto regionEnd = page.find('\n');
        const std::string_view region = page.substr(0, std::min(regionEnd, page.size()));
        std::int64_t storeID = 497799835;
        if (regionEnd != std::string_view::npos) {
            const std::string_view rest = page.substr(regionEnd + 1);
            std::from_chars(rest.data(), rest.data() + rest.size(), storeID);
        }
        for (const bool macOnly : {false, true}) {
            const auto release =
                AppStoreProductPage::parse(page, "com.example.Editor", storeID, region, macOnly);
            if (release) {
                check(storePageDottedDigits(release->version), "a release version not dotted");
                check(storePageDottedDigits(release->minimumOS), "a minimum macOS not dotted");
                check(!release->releaseID || *release->releaseID >= 1, "a release number below 1");
            }
        }
        (void)AppStoreProductPage::namesMac(page, "com.example.Editor", storeID, region);
        (void)AppStoreProductPage::releaseDate(std::string(page.substr(0, 256)));
        if (const auto row = AppStoreProductPage::Document::Compatibility::markdownRow(page)) {
            check(!row->heading.empty() && row->heading.find('*') == std::string::npos,
                  "a marked-up row with an empty or starred heading");
        }
    });
}

}  // namespace quellmark::fuzz
