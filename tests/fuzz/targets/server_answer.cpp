// What a download server answers, read as the downloader reads it. The input is a first line
// "<offset> <known total or ->" (the partial file's length and what was known of the whole), then
// the answer's head as libcurl hands it over, line by line. A Content-Range that reads keeps
// 0 <= first <= last < total and reads back from its own text; a body continues the partial
// file only when the answer is a 206 whose range starts exactly where the file ends and whose
// total agrees with what was known; a later range request is guarded only by a strong validator;
// the rate-limit fields never read as values the clock or a duration cannot hold.

#include "QuellmarkCore/downloads/ServerAnswer.hpp"
#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPHeadLine.hpp"
#include "QuellmarkCore/networking/RateLimitFields.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <charconv>
#include <cmath>

namespace quellmark::fuzz {
namespace {

namespace rd = resumable_download;

std::optional<std::int64_t> answerNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

void checkContentRange(const std::optional<std::string>& header) {
    const auto range = ContentRange::parse(header);
    if (!range) {
        return;
    }
    check(range->first >= 0 && range->first <= range->last &&
              (!range->total || range->last < *range->total),
          "a Content-Range out of order was read: " + *header);
    const std::string again = "bytes " + std::to_string(range->first) + "-" +
                              std::to_string(range->last) + "/" +
                              (range->total ? std::to_string(*range->total) : "*");
    check(ContentRange::parse(again) == range, "a Content-Range's own text reads as another");
}

void checkRateLimitField(const std::string& value) {
    namespace fields = rateLimitFields;
    if (const auto integer = fields::decimalInteger(value)) {
        check(fields::decimalInteger(std::to_string(*integer)) == integer,
              "a rate-limit number's own text reads as another");
    }
    if (const auto number = fields::floatingPoint(value)) {
        check(std::isfinite(*number), "a rate-limit number that is not finite");
        (void)fields::dateFromUnixSeconds(*number);
        const auto bounded = fields::boundedSeconds(*number);
        check(std::chrono::abs(bounded) <= std::chrono::hours(24 * 366 * 100),
              "a rate-limit duration beyond a century");
    }
    (void)fields::trimmedSpacesAndTabs(value);
}

}  // namespace

QUELLMARK_FUZZ_TARGET(server_answer) {
    withinLinearTime(data.size(), [&] {
        const std::string_view input = text(data);
        const auto firstEnd = input.find('\n');
        const std::string_view first = input.substr(0, firstEnd);
        const auto space = first.find(' ');
        const std::int64_t offset = answerNumber(first.substr(0, space)).value_or(0);
        const auto knownTotal =
            space == std::string_view::npos ? std::nullopt : answerNumber(first.substr(space + 1));

        HTTPResponseHead response;
        std::string_view rest =
            firstEnd == std::string_view::npos ? std::string_view() : input.substr(firstEnd + 1);
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const auto lineLength = end == std::string_view::npos ? rest.size() : end + 1;
            const auto line = HTTPHeadLine::read(rest.substr(0, lineLength));
            rest.remove_prefix(lineLength);
            if (line.kind == HTTPHeadLine::Kind::statusLine) {
                response.headers = {};
                response.status = line.status;
            } else if (line.kind == HTTPHeadLine::Kind::field) {
                response.headers.add(line.name, line.value);
                checkRateLimitField(line.value);
            }
        }

        const auto rangeHeader = response.headers.value("Content-Range");
        checkContentRange(rangeHeader);
        const auto answer = rd::answer(response, offset, knownTotal);
        if (answer.kind == rd::Answer::Kind::continues) {
            const auto range = ContentRange::parse(rangeHeader);
            check(response.status == 206 && range && range->first == offset,
                  "a body continues the file from somewhere else than its end");
            check(offset == 0 || !knownTotal || !range->total || *range->total == *knownTotal,
                  "a body continues a file of another length");
            check(answer.total == range->total, "a continuation's total is not its range's");
        }
        if (answer.kind == rd::Answer::Kind::whole) {
            check(response.status == 0 || (response.status >= 200 && response.status <= 299),
                  "an answer that is no success taken as the whole file");
        }

        // A refusal's wait is read against the present, whatever the fields say.
        for (const double now : {0.0, 800'000'000.0, 4e9}) {
            (void)CachingHTTPClient::rateLimit(response, dates::fromSecondsSinceReferenceDate(now));
        }

        const auto held = rd::held(response, answer);
        check(!held.total || *held.total >= 0, "a negative total was kept");
        const auto etag = response.headers.value("ETag");
        check(!held.validator || (!held.validator->empty() &&
                                  !(etag && etag->starts_with("W/") && *held.validator == *etag)),
              "a weak or empty validator guards a range request");
        check(!held.resumable || (held.validator && !rd::isEncoded(response)),
              "a body is resumable without a validator, or encoded");
    });
}

}  // namespace quellmark::fuzz
