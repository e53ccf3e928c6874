// The stored connection summary ("connections.json"): what reads writes text that reads to the
// same summary and writes the same text again.

#include "QuellmarkCore/connections/ConnectionSummary.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <string>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(connection_summary) {
    withinLinearTime(data.size(), [&] {
        const auto first = ConnectionSummary::fromJson(text(data));
        if (!first) {
            return;
        }
        const auto stored = first->json();
        const auto second = ConnectionSummary::fromJson(stored);
        check(second.has_value(), "a stored summary does not read");
        check(second->json() == stored, "a stored summary writes differently");
    });
}

}  // namespace quellmark::fuzz
