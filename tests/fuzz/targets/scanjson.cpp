// The stored scan ("scan.json"): what decodes encodes to text that decodes to the same scan and
// encodes to the same text again, so a scan read at launch is never set aside at the next one.

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(scanjson) {
    withinLinearTime(data.size(), [&] {
        const auto document = json::parse(text(data));
        if (!document) {
            return;
        }
        ScanResult first;
        try {
            first = document->get<ScanResult>();
        } catch (const std::exception&) {
            return;  // refused at the first decode, as the store does
        }
        const std::string stored = nlohmann::json(first).dump();
        const auto again = json::parse(stored);
        check(again.has_value(), "an encoded scan that is no JSON");
        ScanResult second;
        try {
            second = again->get<ScanResult>();
        } catch (const std::exception& error) {
            fail(std::string("a decoded scan does not decode once stored: ") + error.what());
        }
        check(second == first, "a stored scan decodes to another scan");
        check(nlohmann::json(second).dump() == stored, "a stored scan encodes differently");
    });
}

}  // namespace quellmark::fuzz
