#pragma once
// The small decisions the resolver takes when it does not simply offer a source's newest answer:
// refusing a release that needs a newer macOS or Apple silicon, holding an offer until Homebrew
// has it, ordering the ranked candidates, and telling builds apart.
//
// Thread contract: static pure functions without state; any thread at once.

#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/scanning/resolver/RankedRelease.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

struct InstalledApp;
struct RemoteRelease;

class ReleaseDecisions {
  public:
    ReleaseDecisions() = delete;

    using MacOSFloors = std::map<std::string, std::string>;  // version → macOS version

    /// The release's own version is one its source had to pass over for a newer macOS, and the
    /// release names that same macOS as its minimum.
    static std::optional<RefusedRelease> heldBackForMacOS(const RemoteRelease& release);
    /// The newest floor (from that version on, that macOS) the release is not behind.
    static std::optional<RefusedRelease> feedFloorRefusal(const RemoteRelease& release,
                                                          const std::vector<MacOSFloors>& floors);
    /// The first version from which on Apple silicon is needed that the release is not behind.
    static std::optional<RefusedRelease> feedArchitectureRefusal(
        const RemoteRelease& release, const std::vector<std::string>& heldBack);

    /// A newer release from another source waits until the cask Homebrew installed has it.
    static bool awaitsHomebrew(const RankedRelease& candidate,
                               const std::optional<RemoteRelease>& cask, const InstalledApp& app,
                               bool onlyThroughHomebrew);
    /// For a Homebrew-installed copy, the Homebrew answer moves in front of the general sources.
    static std::vector<RankedRelease> homebrewFirst(std::vector<RankedRelease> ranked,
                                                    const InstalledApp& app);
    /// A newer beta-feed catalogue answer moves in front of the application's own feed.
    static std::vector<RankedRelease> betaFeedBesideOwnFeed(std::vector<RankedRelease> ranked);
    /// Homebrew itself would not install this cask release over the installed cask.
    static bool homebrewWouldNotUpgrade(const RemoteRelease& cask, const InstalledApp& app);
    /// A feed names a newer version whose Sparkle build is older than the installed build.
    static bool behindByBuildAlone(const RemoteRelease& release, const InstalledApp& app);
    /// The own feed's build, when it names the cask's version with another build.
    static std::optional<std::string> otherBuild(const RemoteRelease& cask,
                                                 const RemoteRelease& feed);
    /// The version, and the trimmed build after a line feed when there is one.
    static std::string sightingKey(const RemoteRelease& release);
};

}  // namespace quellmark
