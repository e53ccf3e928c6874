// Dates from feeds, HTTP headers and stored files: ISO 8601 and RFC 822 texts, and the seconds
// since the reference date the JSON stores keep. A date read from a text form is written in it
// and read back to the same second; one read from stored seconds is stored as seconds that read
// back as the same date, fraction and all; nothing throws.

#include "QuellmarkCore/security/ReleasePublicationDate.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <charconv>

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
        double seconds = 0;
        if (const auto [end, error] = std::from_chars(input.data(), input.data() + input.size(),
                                                      seconds);
            error == std::errc() && dates::isRepresentableSecondsSinceReferenceDate(seconds)) {
            const Date read = dates::fromSecondsSinceReferenceDate(seconds);
            check(dates::fromSecondsSinceReferenceDate(dates::secondsSinceReferenceDate(read)) ==
                      read,
                  "stored seconds that do not read back as the same date: " +
                      std::string(input.substr(0, static_cast<std::size_t>(end - input.data()))));
        }
        ReleasePublicationDate::parse(input);
    });
}

}  // namespace quellmark::fuzz
