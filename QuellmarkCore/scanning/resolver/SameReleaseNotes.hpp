#pragma once
// Release notes that another source gave for the very release a Homebrew offer names, so that a
// cask update (casks carry no notes) can still show what changed.
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark {

class SameReleaseNotes {
  public:
    SameReleaseNotes() = delete;

    using Answer = std::pair<UpdateChannel, RemoteRelease>;

    /// For a Homebrew offer without notes of its own: the trimmed notes of the first other answer
    /// (not Homebrew's or the crowd's, not the installer's version or a build number) for the
    /// same release.
    static std::optional<std::string> lent(const AvailableUpdate& offer,
                                           const std::vector<Answer>& answers);

    /// Both versions comparable and equal by tokens; when both builds are given, equal builds.
    static bool isSameRelease(std::string_view version, const std::optional<std::string>& build,
                              std::string_view asVersion,
                              const std::optional<std::string>& asBuild);
};

}  // namespace quellmark
