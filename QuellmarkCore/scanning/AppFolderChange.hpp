#pragma once
// Whether a batch of folder events may have changed the installed applications. True whenever
// the stream lost track (dropped events, must-scan, root changed, mount or unmount), for any event
// outside the watched folders, for a bundle that appeared, went or moved, for a write to one of
// the files a version is read from, and for a folder that appeared, went or moved directly in a
// watched folder. Everything inside hidden folders and hidden bundles is ignored. Paths and names
// are compared in lower case.
//
// Thread contract: pure functions; any thread at once. `versionFiles()` is built once, on first
// use, thread-safely.

#include "QuellmarkCore/scanning/AppFolderEvent.hpp"

#include <string>
#include <vector>

namespace quellmark {

class AppFolderChange {
  public:
    AppFolderChange() = delete;

    /// A path below a bundle, as lower-case components; "*" stands for any component ending in
    /// ".app".
    using Pattern = std::vector<std::string>;

    /// Every watched path in its given form and its real form (symbolic links, "." and ".."
    /// resolved; the given form stands in when it cannot be resolved), each once, in order.
    static std::vector<std::string> roots(const std::vector<std::string>& watching);

    static bool requiresRescan(const std::vector<AppFolderEvent>& events,
                               const std::vector<std::string>& roots);
    /// The same against other version-file patterns (tests).
    static bool requiresRescan(const std::vector<AppFolderEvent>& events,
                               const std::vector<std::string>& roots,
                               const std::vector<Pattern>& versionFiles);

    /// The files below a bundle whose change may change its version: the fixed ones, then those
    /// named by the supported-app catalogue.
    static const std::vector<Pattern>& versionFiles();
    /// The fixed patterns followed by `cataloguePaths`, each lower-cased and split at "/".
    static std::vector<Pattern> versionFilePatterns(const std::vector<std::string>& cataloguePaths);
};

}  // namespace quellmark
