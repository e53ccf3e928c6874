#pragma once
// Digests and page facts for the Updates page's pass, header and list tests.

#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/viewmodels/DigestPass.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

namespace quellmark::testing {

inline Digest pageDigest(std::vector<DigestItem> attention, std::vector<DigestItem> plain,
                         std::int64_t knownBytes = 0, std::size_t passwordCount = 0) {
    return Digest(std::move(attention), std::move(plain), 0, knownBytes, passwordCount, 0, {}, {});
}

/// A scanned page at rest over the digest: every offered update runnable, nothing selected.
inline DigestPageFacts pageFacts(Digest digest) {
    DigestPageFacts facts;
    facts.hasResult = true;
    facts.scannedAt = dates::fromSecondsSinceReferenceDate(1000);
    facts.now = dates::fromSecondsSinceReferenceDate(1010);
    for (const auto* list : {&digest.needsAttention, &digest.straightforward}) {
        for (const auto& item : *list) {
            facts.runnableUpdates.push_back(item.update);
            facts.updateAll.apps.push_back(item.update);
        }
    }
    facts.statusCount = facts.runnableUpdates.size();
    facts.digest = std::move(digest);
    return facts;
}

inline DigestItem selfUpdatingItem(const std::string& id) {
    auto update = digestOffer(id);
    update.selfUpdatingHint = true;
    return digestItemOf(std::move(update));
}

}  // namespace quellmark::testing
