// The packed IP-to-country table: any bytes parse or are refused without a crash, and a parsed
// table answers lookups and its integrity report whatever its starts and indexes hold.

#include "QuellmarkCore/connections/IPCountryTable.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <algorithm>
#include <vector>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(ip_country_table) {
    withinLinearTime(data.size(), [&] {
        const auto table =
            IPCountryTable::fromPacked(std::vector<std::uint8_t>(data.begin(), data.end()));
        if (!table) {
            return;
        }
        check(table->packed.size() == data.size(), "a parsed table that lost bytes");
        check(!table->codes.empty() && table->codes.size() <= 256, "a code count out of range");
        (void)table->integrityProblems();
        for (const auto* address : {"8.8.8.8", "::ffff:1.2.3.4", "64:ff9b::9.9.9.9", "2a00:1450::1",
                                    "ffff::1", "223.255.255.255"}) {
            const auto code = table->countryCode(address);
            check(!code || std::find(table->codes.begin() + 1, table->codes.end(), *code) !=
                               table->codes.end(),
                  "a code that is no listed country was returned");
        }
    });
}

}  // namespace quellmark::fuzz
