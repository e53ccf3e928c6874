#pragma once
// When each release of an application whose vendor rolls releases out in stages was first seen
// while it was still ahead of the installed copy, so that the offer can wait until the rollout
// has had time to reach this Mac.
//
// The rollout clock belongs to the application, not to one version: while any version seen
// earlier is still ahead, a newer release seen later inherits the earlier start. A version the
// installed copy has caught up with is dropped at the next call for that application; sightings
// of other applications are forgotten once they are 60 days old.
//
// With a state file ("staged-rollout-sightings.json" in the support folder) the sightings persist:
// one JSON object, bundle identifier → (version key → ISO 8601 date, whole seconds, UTC). The file
// is read once, on first use, and rewritten whole and atomically only when the sightings change.
// A missing or malformed file counts as no sightings (a malformed one is moved aside before the
// first write replaces it); a failed write leaves the sightings in memory only.
//
// Thread contract: any thread. One private mutex guards the sightings and the file and is held
// while the file is read and written. The caller's `stillAhead` predicate is never called with the
// mutex held (it is evaluated between two locked steps), so a predicate that calls back into this
// object cannot deadlock it.

#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Date.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <optional>
#include <string>
#include <string_view>
#include "QuellmarkCore/support/JsonStoreFile.hpp"

namespace quellmark {

class StagedRolloutSightings final {
  public:
    static constexpr std::string_view fileName = "staged-rollout-sightings.json";
    /// The usual wait after the first sighting.
    static constexpr std::chrono::seconds hold{172800};
    /// The wait when the application's own updater can replace the copy.
    static constexpr std::chrono::seconds holdForItsOwnUpdater{1209600};
    /// Sightings of other applications this old or older are forgotten.
    static constexpr std::chrono::seconds forgetAfter{5184000};

    /// Whether a version key is still ahead of the installed application.
    using StillAhead = std::function<bool(const std::string& versionKey)>;
    using Sightings = std::map<std::string, std::map<std::string, Date>, std::less<>>;

    /// Without a state file the sightings live in memory only.
    StagedRolloutSightings(std::optional<std::filesystem::path> stateFile,
                           std::shared_ptr<const Clock> clock);

    StagedRolloutSightings(const StagedRolloutSightings&) = delete;
    StagedRolloutSightings& operator=(const StagedRolloutSightings&) = delete;

    /// True while the application's rollout clock is younger than `wait`. A version that is not
    /// ahead is never held and nothing is recorded for it.
    bool holds(const std::string& versionKey, std::string_view bundleID,
               const StillAhead& stillAhead, std::chrono::seconds wait);

    /// Records the sighting when it is new and returns when the application's rollout clock
    /// started: its earliest sighting still ahead, or `now` when it has none.
    Date clockStart(const std::string& versionKey, std::string_view bundleID,
                    const StillAhead& stillAhead, Date now);

    /// The sightings as they stand (loading them first); for diagnostics and tests.
    Sightings snapshot();

  private:
    const std::shared_ptr<const Clock> clock_;
    std::mutex mutex_;  // guards the state and its file
    StoredState<Sightings> sightings_;
};

}  // namespace quellmark
