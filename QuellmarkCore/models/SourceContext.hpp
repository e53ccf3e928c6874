#pragma once
// What travels with one question to an update source and into every piece of work it starts.
// Passed down explicitly (work moves between pool threads, so nothing thread-bound would follow
// it); child work receives a copy.
// Thread contract: a plain value; copies may be used on any thread.

#include <memory>
#include <optional>
#include <string>

#include "QuellmarkCore/models/RateLimitWitness.hpp"
#include "QuellmarkCore/models/SourceProvenance.hpp"

namespace quellmark {

struct SourceContext {
    /// Where the source records how it found its answer; none outside a resolver's question.
    std::shared_ptr<const SourceProvenance::Sink> provenance;
    /// Where a rate limit met by any source of the question is noted; none unless the asker
    /// wants to know (a probe).
    std::shared_ptr<RateLimitWitness> rateLimitWitness;
    /// The application on whose behalf requests are made, for the connection log.
    std::optional<std::string> app;
    /// User-started work: the GitHub answers are asked afresh rather than taken from a recent
    /// body.
    bool asksGitHubAfresh = false;
};

inline void SourceProvenance::record(const SourceContext& context, UpdateChannel channel,
                                     std::string_view text) {
    if (context.provenance) {
        context.provenance->receive(channel, text);
    }
}

}  // namespace quellmark
