#pragma once
// A Homebrew cask whose download address is not tied to one version (no checksum, no version in
// the file name): what the address serves at the time of a check may be the installed version,
// whatever the cask names. The resolver drops such a release only when both rules say so.
//
// A file name names a version when one of its runs of digits and full stops, trimmed of full
// stops at either end, is a dotted number equal to the dotted number the version begins with
// (component by component as whole numbers, the shorter padded with zeros: 1.2 is 1.2.0, 01.2 is
// 1.2). A version without such a beginning ("12", "v1.2", "latest") names nothing.
// Thread contract: static pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct RemoteRelease;

class UnversionedCaskDownload {
  public:
    UnversionedCaskDownload() = delete;

    /// No checksum, a download, and a last path component that does not name the release's
    /// version.
    static bool isUnversioned(const RemoteRelease& release);
    /// Some served name names the installed version and none names the offered one; false for
    /// no names.
    static bool servesInstalled(std::string_view installed, std::string_view notOffered,
                                const std::vector<std::string>& names);
    /// The file name names the version.
    static bool names(std::string_view version, std::string_view fileName);
};

}  // namespace quellmark
