// The maker's curated catalogue: a document reads or fails with JsonDecodeError; what it reads
// keeps at most 200 advisories, names only known keys as refused, and, written and read again,
// gives the same fields without the bookkeeping of the first reading.

#include "QuellmarkCore/sources/curated/CuratedFeed.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

#include <set>

namespace quellmark::fuzz {

namespace {

const std::set<std::string, std::less<>> kCatalogueRefusableKeys{
    "downloadPath", "downloadPaths", "downloadPatterns", "downloadPage",  "feed",
    "betaFeed",     "betaPattern",   "downloads",        "installedMajor"};

CuratedFeed withoutBookkeeping(CuratedFeed feed) {
    for (auto& entry : feed.apps) {
        entry.unreadableKeys.clear();
        entry.check.unreadableKeys.clear();
        entry.installedMajorUnreadable = false;
        entry.unreadableVerdict = false;
    }
    return feed;
}

}  // namespace

QUELLMARK_FUZZ_TARGET(curated_feed) {
    withinLinearTime(data.size(), [&] {
        const auto document = json::parse(text(data));
        if (!document) {
            return;
        }
        CuratedFeed feed;
        try {
            feed = document->get<CuratedFeed>();
        } catch (const JsonDecodeError&) {
            return;
        }
        check(feed.security.size() <= CuratedFeed::maxSecurityRecords,
              "more advisories than the cap were kept");
        InstalledApp copy;
        copy.shortVersion = "5.1";
        for (const auto& entry : feed.apps) {
            for (const auto& key : entry.unreadableKeys) {
                check(kCatalogueRefusableKeys.contains(key), "an unknown key was named refused");
            }
            checkStable(entry.page);
            entry.answers(copy);
            entry.managedSource();
            entry.namesBetaFeed();
            if (const auto prefix = entry.familyPrefix()) {
                feed.screenSaverEntry(*prefix + "x");
            }
        }
        const nlohmann::json written = feed;
        CuratedFeed again;
        try {
            again = written.get<CuratedFeed>();
        } catch (const JsonDecodeError& error) {
            fail(std::string("a written catalogue does not read again: ") + error.what());
        }
        check(again == withoutBookkeeping(feed), "a written catalogue reads back differently");
    });
}

}  // namespace quellmark::fuzz
