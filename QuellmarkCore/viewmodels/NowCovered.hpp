#pragma once
// Applications no update source covered that become covered: the watch over them, the card the
// in-app notice shows, when the notification announces them, and its words. `NowCoveredState`
// is what survives restarts ("now-covered.json", `NowCoveredStore`).
//
// An application is watched while uncovered (or answered only by the community); once a source
// other than a manual override or the community covers it, at least a day after its watch began,
// it joins the card and waits to be announced. The first scan only seeds the watch, so what was
// covered all along is never announced.
// Thread contract: plain values and pure functions on any thread; the store does no locking (its
// owner, the environment, uses it from the main thread).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Calendar.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct NowCoveredState {
    struct WatchedApp {
        std::string name;
        Date since;
        bool heldOut = false;  // Homebrew, turned off, names a version for it
        friend bool operator==(const WatchedApp&, const WatchedApp&) = default;
    };
    /// What the covering source says now.
    struct CoveredState {
        struct Update {
            std::string version;
            friend bool operator==(const Update&, const Update&) = default;
        };
        struct UpToDate {
            friend bool operator==(const UpToDate&, const UpToDate&) = default;
        };
        struct UpdatesItself {
            friend bool operator==(const UpdatesItself&, const UpdatesItself&) = default;
        };
        std::variant<Update, UpToDate, UpdatesItself> value;
        friend bool operator==(const CoveredState&, const CoveredState&) = default;
    };
    struct CoveredApp {
        std::string bundleID;  // the application's id
        std::string name;
        CoveredState state;
        Date coveredAt;
        friend bool operator==(const CoveredApp&, const CoveredApp&) = default;
    };

    bool seeded = false;
    std::map<std::string, WatchedApp> watching;
    std::vector<CoveredApp> card;
    std::vector<std::string> unannounced;
    std::optional<Date> lastAnnouncedAt;

    static NowCoveredState unseeded() { return {}; }
    friend bool operator==(const NowCoveredState&, const NowCoveredState&) = default;
};

/// JSON: `seeded`, `watching`, `card` and `unannounced` required, `lastAnnouncedAt` optional
/// (written only when present); a covered state is an object with exactly one of `update`,
/// `upToDate`, `updatesItself`. Reading is strict: one bad member throws JsonDecodeError.
void to_json(nlohmann::json& j, const NowCoveredState& state);
void from_json(const nlohmann::json& j, NowCoveredState& state);

namespace NowCovered {

/// One day: a watch must be this old before its application is announced.
inline constexpr std::chrono::seconds settleInterval{86'400};

using Offering = std::function<bool(const AvailableUpdate&)>;

/// The state after a scan taken in at `now`.
NowCoveredState advance(const NowCoveredState& state,
                        const std::vector<ScanResult::StoredStatus>& scan,
                        const std::set<std::string>& ignoring, Date now, const Offering& offering);
/// How the status counts as covered; none when it does not (a manual override, the community,
/// managed, failed, uncovered, or an update held back for this Mac).
std::optional<NowCoveredState::CoveredState> coveredState(const ScanResult::StoredStatus& status,
                                                          const Offering& offering);
/// The identifiers to announce now: none while quiet, with nothing unannounced, or, weekly, when
/// an announcement was made since the latest digest day began.
std::optional<std::vector<std::string>> announcement(const NowCoveredState& state,
                                                     NotificationCadence cadence,
                                                     std::int64_t digestWeekday, bool quiet,
                                                     Date now, const Calendar& calendar);
/// The names of the card entries with these identifiers, in card order.
std::vector<std::string> names(const std::vector<std::string>& ids, const NowCoveredState& state);
NowCoveredState announced(NowCoveredState state, Date at);
NowCoveredState dismissed(NowCoveredState state);

/// "Now covered".
std::string title();
/// "A can now be updated by Quellmark.", "A and B …", "A, B and 3 more …"; none without names.
std::optional<std::string> notificationBody(const std::vector<std::string>& names);

}  // namespace NowCovered

struct NowCoveredStore {
    static constexpr const char* fileName = "now-covered.json";

    std::filesystem::path stateFile;

    /// The stored state; unseeded when the file is missing. A file that does not decode is moved
    /// aside under a dated name and reported; one that cannot be read is reported and left.
    NowCoveredState load() const;
    /// Writes the state compactly and atomically, making the folder. Throws FileError; a file that
    /// exists but cannot be read is not written over.
    void save(const NowCoveredState& state) const;
};

}  // namespace quellmark
