#pragma once
// Versions and download names that mark a demo, trial or evaluation edition ("5.2 Demo",
// "App-Trial.dmg"), and the version without that word, so that an installed demo edition is
// compared with a demo release by its number alone.
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/models/VersionRecordFields.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class DemoEdition {
  public:
    DemoEdition() = delete;

    /// A word of the version is "demo", "trial", "eval" or "evaluation" (any case), not written
    /// straight after a number ("2.0demo" belongs to the number).
    static bool namesDemo(std::string_view version);
    /// A word of the file name is one of those words, whatever stands before it.
    static bool namesDemoInFileName(std::string_view fileName);

    /// The release's version names a demo, or, on the Homebrew channel only, its download's file
    /// name does.
    static bool isDemo(std::string_view latestVersion,
                       std::optional<std::string_view> downloadFileName, bool onHomebrewChannel);
    template <DemoReleaseFields Release, class Channel>
    requires requires { Channel::homebrew; }
    static bool isDemo(const Release& release, Channel channel) {
        if (!release.downloadURL) {
            return isDemo(release.latestVersion, std::nullopt, channel == Channel::homebrew);
        }
        const std::string fileName = release.downloadURL->lastPathComponent();
        return isDemo(release.latestVersion, std::string_view(fileName),
                      channel == Channel::homebrew);
    }

    /// The version with its edition words removed, with the separator in front of each ("2.1
    /// Demo" gives "2.1", "Demo 2.1" gives "2.1"); words that follow a number stay.
    static std::string withoutEdition(std::string_view version);
};

}  // namespace quellmark
