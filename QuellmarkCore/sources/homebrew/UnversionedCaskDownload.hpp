#pragma once
// A cask whose download address does not change between versions (no checksum, no version in
// the file name): what the address serves decides which version it is.
// Thread contract: static pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct RemoteRelease;

class UnversionedCaskDownload {
  public:
    UnversionedCaskDownload() = delete;

    /// No checksum, a download, and a file name that does not name the release's version.
    static bool isUnversioned(const RemoteRelease& release);
    /// Some served name names the installed version and none names the offered one; false for
    /// no names.
    static bool servesInstalled(std::string_view installed, std::string_view notOffered,
                                const std::vector<std::string>& names);
    /// The version stands in the file name on its own (not inside a longer number).
    static bool fileNameNames(std::string_view fileName, std::string_view version);
};

}  // namespace quellmark
