#pragma once
// Once every source has answered for one application, their answers become its status: each
// outcome becomes a report and each release a ranked candidate (intake), the ranked releases are
// pruned and one update is chosen, and the status is settled from what the choice left. When
// nothing usable remains, or an application that updates itself cannot show a trustworthy
// version of its own, the judging hands over to one of the pass's closing steps instead.
// Thread contract: a static function; the state belongs to one pass.

#include "QuellmarkCore/models/AppStatus.hpp"
#include "QuellmarkCore/models/ManagedSource.hpp"
#include "QuellmarkCore/models/SourceContext.hpp"
#include "QuellmarkCore/scanning/resolver/RankedRelease.hpp"

#include <optional>
#include <stop_token>
#include <utility>

namespace quellmark {

struct JudgingState;
struct UpdateResolver;

class AnswerJudging {
  public:
    AnswerJudging() = delete;

    /// How the judging ended. The reports, failed sources, failed channels and declines are in
    /// the state either way.
    struct Judgment {
        enum class Ending {
            settled,              // `status` is the pass's status
            installersVersion,    // closing step A: the self-updating version is the installer's
            selfUpdatingUnshown,  // closing step B: the self-updating version cannot be shown
            noUsableAnswer,       // closing step C
        };
        Ending ending = Ending::settled;
        std::optional<AppStatus> status;
        /// A and B: the self-updating candidate.
        std::optional<RankedRelease> selfUpdating;
        /// A: the crowd may stand in; B: the crowd may be asked.
        bool crowd = false;
        /// C: the first managed entry of the maker's catalogues.
        std::optional<std::pair<UpdateChannel, ManagedSource>> catalogueEntry;
    };

    static Judgment judge(const UpdateResolver& resolver, JudgingState& state, std::stop_token stop,
                          const SourceContext& context);

    /// The first phase alone: reports, ranked list, failures and declines from the outcomes.
    static void intake(const UpdateResolver& resolver, JudgingState& state);
};

}  // namespace quellmark
