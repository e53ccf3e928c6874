#pragma once
// The lowest version of each application known to need an Apple silicon Mac (its "floor"), so a
// release at or above it can be refused or explained on an Intel Mac even when its source says
// nothing about the processor.
//
// Floors are kept by bundle identifier, exactly as given, with the version text exactly as
// declared. With a state file ("apple-silicon-floors.json" in the support folder) they persist:
// the file is read once, on first use, and rewritten whole and atomically only when a floor
// changes. A missing or malformed file counts as no floors; a malformed one is moved aside before
// the first write replaces it. Write failures leave the floors in memory only.
//
// Thread contract: any thread. One private mutex guards the floors and the file, held for the
// whole of `floor(for:)` and `note`, file reading and writing included. The static functions touch
// no state.

#include "QuellmarkCore/support/Url.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "QuellmarkCore/support/JsonStoreFile.hpp"

namespace quellmark {

class AppleSiliconFloors final {
  public:
    static constexpr std::string_view fileName = "apple-silicon-floors.json";

    /// Without a state file the floors live in memory only.
    explicit AppleSiliconFloors(std::optional<std::filesystem::path> stateFile = std::nullopt);

    AppleSiliconFloors(const AppleSiliconFloors&) = delete;
    AppleSiliconFloors& operator=(const AppleSiliconFloors&) = delete;

    /// The remembered floor of the application.
    std::optional<std::string> floor(std::string_view bundleID);

    /// Takes in the versions declared to need Apple silicon and one version seen to run on
    /// Intel, and updates the floor (and the file) when it changes.
    void note(const std::vector<std::string>& declared,
              const std::optional<std::string>& runsOnIntel, std::string_view bundleID);

    /// The new floor: the current one is dropped when a version at or above it runs on Intel;
    /// then a comparable declared version below the floor (or any, without one) becomes it.
    static std::optional<std::string> floorAfter(const std::optional<std::string>& current,
                                                 const std::vector<std::string>& declared,
                                                 const std::optional<std::string>& runsOnIntel);

    /// Whether the floor applies to a version with that download: the version is comparable and
    /// not below the floor, and the download's file name does not name an Intel or universal
    /// build.
    static bool holds(std::string_view version, const std::optional<Url>& download,
                      const std::optional<std::string>& floor);

  private:
    using Floors = std::map<std::string, std::string, std::less<>>;

    std::mutex mutex_;  // guards the state and its file
    StoredState<Floors> floors_;
};

}  // namespace quellmark
