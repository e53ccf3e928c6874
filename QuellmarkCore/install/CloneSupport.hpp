#pragma once
// Whether a copy-on-write clone from one volume into another (or within one) is worth trying.
// A clone tool on a volume that cannot clone still walks the whole bundle, creating an empty file
// for each of its files before it fails, and the half-made tree must then be removed: a cost paid
// for nothing on every copy. So each pair of volumes (source device, destination folder's device)
// is asked once, by cloning one small file into an unnamed file of the destination folder (which
// vanishes with its descriptor, even when the process is killed), and a pair known to fail is
// remembered for the life of the process.
//
// A clone tool that failed is remembered as failing for its pair too, unless the kernel showed
// that pair cloning: then the failure lay elsewhere and the next copy tries again.
//
// Thread contract: static functions over one process-wide memory guarded by a mutex; the probe
// blocks its caller for a few system calls.

#include <filesystem>
#include <functional>

namespace quellmark {

class CloneSupport {
  public:
    CloneSupport() = delete;

    /// What the kernel answered for one pair of volumes.
    enum class Answer {
        /// A file was cloned.
        clones,
        /// The file system cannot clone, or not across these two volumes.
        cannotClone,
        /// No answer: nothing to clone from, a folder that refuses unnamed files, another error.
        unknown,
    };
    using Probe = std::function<Answer(const std::filesystem::path& source,
                                       const std::filesystem::path& destinationFolder)>;

    /// Whether a clone of `source` into `destinationFolder` may succeed: false only when the pair
    /// of volumes is known to fail. The first question for a pair asks the kernel.
    static bool worthTrying(const std::filesystem::path& source,
                            const std::filesystem::path& destinationFolder);
    /// A clone of `source` into `destinationFolder` failed (not stopped).
    static void failed(const std::filesystem::path& source,
                       const std::filesystem::path& destinationFolder);

    /// The kernel's answer: the first regular file below `source` (or `source` itself) cloned
    /// into an unnamed file of `destinationFolder`. Leaves nothing behind.
    static Answer probe(const std::filesystem::path& source,
                        const std::filesystem::path& destinationFolder);

    /// Replaces the probe (null: the kernel's) and forgets every pair.
    static void setProbeForTesting(Probe probe);
};

}  // namespace quellmark
