// Fetched answers of catalogue checks: an AUS answer gives its first update or badRule, a gzip
// body inflates within its limit or badRule, a JSON answer gives a value at a path or the reader's
// error, and the web-page test never fails; no crash, time in proportion to the size.

#include "QuellmarkCore/models/GeckoBuildID.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

namespace {

constexpr std::int64_t kFuzzedInflateLimit = 1 << 20;

}  // namespace

QUELLMARK_FUZZ_TARGET(curated_answer) {
    withinLinearTime(data.size(), [&] {
        const std::string_view body = text(data);
        CuratedRule::isWebPage(body);
        try {
            if (const auto update = CuratedRule::ausUpdate(body)) {
                check(!update->appVersion.empty(), "an update without a version was read");
                check(!update->buildID || GeckoBuildID::hasShape(*update->buildID),
                      "a build ID without the build-ID shape was kept");
            }
        } catch (const CuratedFeedError&) {
        }
        try {
            const auto inflated = CuratedRule::inflatedGzip(body, kFuzzedInflateLimit);
            check(static_cast<std::int64_t>(inflated.size()) <= kFuzzedInflateLimit,
                  "inflated beyond the limit");
        } catch (const CuratedFeedError&) {
        }
        try {
            CuratedRule::evaluate({.type = "json", .path = "release.version"}, body);
        } catch (const CuratedFeedError&) {
        } catch (const JsonDecodeError&) {
        }
        try {
            CuratedRule::perMacOSVersion(
                {.type = "permacos", .pattern = "macOS {macOSMajor}: ([0-9.]+)"}, "14", body);
        } catch (const CuratedFeedError&) {
        }
    });
}

}  // namespace quellmark::fuzz
