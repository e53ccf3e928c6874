#pragma once
// After pruning, the candidates are tried in order and one update is settled on: each candidate
// that would update the copy is checked for a reason to refuse it (the macOS or processor it
// needs, a demo edition, an unsigned build Gatekeeper distrusts), held back while the vendor's
// staged rollout has not yet reached this Mac, marked verifiable or not, and then either taken
// or passed over for a later candidate that can actually be installed.
//
// Sets the state's `chosen` and `heldChannel`, and rewrites the reports of refused and held
// releases as withheld. Two effects reach beyond the pass: on an Intel build the Apple-silicon
// floors learn from the answers, and the staged-rollout sightings record first sightings.
// The installed copy is asked whether it runs here at most once per call.
// Thread contract: a static function; the state belongs to one pass, the resolver's shared
// objects guard themselves.

#include <stop_token>

namespace quellmark {

struct JudgingState;
struct UpdateResolver;

class UpdateChoice {
  public:
    UpdateChoice() = delete;

    static void choose(const UpdateResolver& resolver, JudgingState& state, std::stop_token stop);
};

}  // namespace quellmark
