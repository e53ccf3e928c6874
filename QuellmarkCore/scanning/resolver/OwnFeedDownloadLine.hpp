#pragma once
// Whether another source downloads an application from a different line (folder) of the
// vendor's server than the application's own update feed: "downloads/stable/5.2" against
// "downloads/beta/5.3" is the line "stable" against "beta".
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/support/Url.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellmark {

class OwnFeedDownloadLine {
  public:
    OwnFeedDownloadLine() = delete;

    struct Lines {
        std::string download;
        std::string ownFeed;
        friend bool operator==(const Lines&, const Lines&) = default;
    };

    /// The one lettered folder in which two addresses on the same server differ, when they also
    /// hold numbered (version) folders; none otherwise.
    static std::optional<Lines> otherLine(const Url& download, const Url& ownFeedDownload);
    /// The folder names of an address, without its file name, "." and ".." resolved.
    static std::vector<std::string> folders(const Url& address);
};

}  // namespace quellmark
