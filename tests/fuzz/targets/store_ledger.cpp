// What the App Store agent's database tool prints and its preferences file: no crash, time in
// proportion to the input, and waiting updates with the facts the ledger promises (a one-line
// identifier, a positive store item, sizes that are not negative), filed once per identifier.

#include "QuellmarkCore/sources/appstore/AppStoreOfferLedger.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(store_ledger) {
    withinLinearTime(data.size(), [&] {
        const std::string_view output = text(data);
        if (const auto updates = AppStoreOfferLedger::waitingUpdatesFromJSON(output)) {
            for (const auto& update : *updates) {
                check(!update.bundleID.empty() &&
                          unicode::trimWhitespaceAndNewlines(update.bundleID) == update.bundleID,
                      "a waiting update with an untrimmed identifier");
                check(!update.storeID || *update.storeID > 0, "a store item below 1");
                check(!update.macSizeBytes || *update.macSizeBytes >= 0, "a negative Mac size");
                check(!update.iOSSizeBytes || *update.iOSSizeBytes >= 0, "a negative iOS size");
            }
            const AppStoreOfferLedger ledger(*updates, std::nullopt);
            check(ledger.waitingUpdates().size() <= updates->size(),
                  "the ledger holds more updates than were read");
            for (const auto& update : *updates) {
                check(ledger.waitingUpdate(update.bundleID).has_value(),
                      "a read update that the ledger cannot find");
            }
        }
        for (const auto& id : AppStoreOfferLedger::bundleIDsFromRows(output)) {
            check(!id.empty() && unicode::trimWhitespace(id) == id,
                  "an offered identifier with spaces around it");
        }
        (void)AppStoreOfferLedger::lastCheckFromPreferences(output);
    });
}

}  // namespace quellmark::fuzz
