#pragma once
// The jobs of the system launch domain, as far as the installer asks about them: the test every
// label passes before it names a file or reaches `launchctl`, whether a helper is blessed into
// the launch daemons folder, and whether launchd knows a job.
//
// On this platform the launch daemons folder is "/Library/LaunchDaemons" under the platform root,
// and `launchctl` is the tool table's (a fake one in tests).
//
// Thread contract: pure functions, a file test, and `knows`, which runs `launchctl` and blocks
// its thread for at most `knowsTimeLimit` seconds; any thread but the UI's for `knows`.

#include "QuellmarkCore/platform/MacTools.hpp"

#include <stop_token>
#include <string_view>

namespace quellmark {

class LaunchdSystemDomain {
  public:
    LaunchdSystemDomain() = delete;

    /// Where helpers are blessed to, before rooting.
    static constexpr std::string_view launchDaemonsFolder = "/Library/LaunchDaemons";
    /// The time limit of one "launchctl print", in seconds.
    static constexpr double knowsTimeLimit = 5.0;

    /// 1 to 255 characters, each an ASCII letter or digit, ".", "_" or "-". Anything above
    /// U+007F fails, letter or not, so a label can never smuggle a path or an argument.
    static bool isLabel(std::string_view text);

    /// A usable label whose "<label>.plist" exists in the launch daemons folder.
    static bool hasBlessedJob(std::string_view label);

    /// A usable label that "launchctl print system/<label>" answers with status 0. A tool that
    /// is absent, cannot run, runs past the limit or answers otherwise: false. A stop requested on
    /// `stop` ends the run and answers false.
    static bool knows(std::string_view label, const MacTools& tools = MacTools::live(),
                      std::stop_token stop = {});
};

}  // namespace quellmark
