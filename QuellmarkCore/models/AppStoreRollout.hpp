#pragma once
// What the App Store's listing of a newer version means on this Mac. The store's lookup service
// can list a version before the App Store here offers it (the store releases in stages), and a
// version listed for an iPhone and iPad record may never reach the Mac. These judgements and
// sentences read what the App Store source recorded on the release: when the store released it,
// what the store agent here says about the offer, and whether the record is an iPhone and iPad
// one. None of the sentences ends with a full stop.
// Thread contract: pure functions; any thread.

#include <chrono>
#include <optional>
#include <string>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/StoreOfferVerdict.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class AppStoreRollout {
  public:
    AppStoreRollout() = delete;

    /// How long after the store's release date a listed, unconfirmed version may still be
    /// rolling out.
    static constexpr std::chrono::seconds window{604'800};

    /// An App Store update with a store item, no word from the store agent about the offer, and
    /// a store release date less than `window` before `now` (a date after `now` counts too).
    static bool mayStillBeRollingOut(const AvailableUpdate& update, Date now);
    /// An App Store update the store agent does not offer here (not offered, unconfirmed or not
    /// listed yet): the update action can only open the application's store page.
    static bool buttonOnlyShowsThePage(const AvailableUpdate& update);
    /// The sentence that explains an offer that is not (yet) here, whatever the channel: the
    /// iPhone and iPad sentence of the verdict for such a record, else the not-offered sentence.
    static std::optional<std::string> offerSentence(const AvailableUpdate& update);
    /// The sentence for a version listed for iPhone and iPad, by the store agent's verdict; none
    /// for `offeredHere` or no verdict.
    static std::optional<std::string> wrappedRowSentence(std::optional<StoreOfferVerdict> verdict);
    /// "The App Store may still be rolling this version out. …"
    static std::string rowSentence();
};

}  // namespace quellmark
