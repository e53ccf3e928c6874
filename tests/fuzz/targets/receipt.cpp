// App Store receipts from any bundle: the release identifier is a positive number or absent, the
// DER walk stays within the bytes, and nothing throws.

#include "QuellmarkCore/scanning/StoreReceipt.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(receipt) {
    withinLinearTime(data.size(), [&] {
        if (const auto release = StoreReceipt::releaseIDInReceipt(data)) {
            check(*release > 0, "a release identifier that is not positive");
        }
        if (const auto release = StoreReceipt::releaseIDInPayload(data)) {
            check(*release > 0, "a release identifier in a payload that is not positive");
        }
        std::int64_t offset = 0;
        while (const auto element = StoreReceipt::DER::element(data, offset)) {
            check(element->start <= element->end && element->end <= data.size() &&
                      element->start > static_cast<std::size_t>(offset),
                  "a DER element beyond its bytes");
            offset = static_cast<std::int64_t>(element->end);
        }
    });
}

}  // namespace quellmark::fuzz
