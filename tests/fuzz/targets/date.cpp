// Dates from feeds, HTTP headers and stored files: ISO 8601 and RFC 822 texts. A date read from
// either form is written in it and read back to the same second; nothing throws.

#include "QuellmarkCore/security/ReleasePublicationDate.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(date) {
    withinLinearTime(data.size(), [&] {
        const std::string_view input = text(data);
        if (const auto date = dates::parseIso8601(input)) {
            const std::string written = dates::formatIso8601(*date);
            check(dates::parseIso8601(written) == std::chrono::floor<std::chrono::seconds>(*date),
                  "an ISO 8601 date that does not read back: " + written);
        }
        if (const auto date = dates::parseRfc822(input)) {
            const std::string written = dates::formatRfc1123(*date);
            check(dates::parseRfc822(written) == std::chrono::floor<std::chrono::seconds>(*date),
                  "an RFC 822 date that does not read back: " + written);
        }
        ReleasePublicationDate::parse(input);
    });
}

}  // namespace quellmark::fuzz
