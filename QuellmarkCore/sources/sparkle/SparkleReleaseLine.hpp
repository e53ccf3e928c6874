#pragma once
// The named release line (appcast channel) that an installed copy follows: a copy newer than
// every release of the default line, whose major version only one plain named channel carries,
// follows that channel.
//
// Thread contract: pure functions over immutable word lists; any thread.

#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quellmark {

class SparkleReleaseLine {
  public:
    SparkleReleaseLine() = delete;

    /// 27 words in a fixed order; a channel name holding any of them (as a substring) names a
    /// prerelease line and is never the answer of `channel`.
    static const std::vector<std::string>& prereleaseWords();

    /// The item's channel trimmed of white space and line ends and lower-cased, unless that is
    /// empty or "stable".
    static std::optional<std::string> name(const AppcastItem& item);

    /// The one named channel the installed version follows, or nullopt: the version (trimmed of
    /// spaces and tabs) must be comparable, no prerelease, with a major component, and newer than
    /// every default-line item; exactly one plain channel must carry a comparable non-prerelease
    /// version of the same major component.
    static std::optional<std::string> channel(const std::vector<AppcastItem>& items,
                                              const std::optional<std::string>& installedVersion);
};

}  // namespace quellmark
