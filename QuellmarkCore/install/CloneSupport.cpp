#include "QuellmarkCore/install/CloneSupport.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace quellmark {
namespace {

/// Entries looked at for a file to clone before the probe gives up.
constexpr int kCloneProbeWalkLimit = 1'000;

using CloneVolumePair = std::pair<dev_t, dev_t>;

struct ClonePairState {
    /// The kernel cloned a file for this pair.
    bool provenToClone = false;
    /// Known to fail: no clone is tried again.
    bool knownToFail = false;
};

struct ClonePairMemory {
    std::mutex mutex;
    std::map<CloneVolumePair, ClonePairState> pairs;
    CloneSupport::Probe probe;
};

ClonePairMemory& clonePairMemory() {
    static ClonePairMemory instance;
    return instance;
}

std::optional<CloneVolumePair> clonePairOf(const fs::path& source,
                                           const fs::path& destinationFolder) {
    struct stat from {};
    struct stat to {};
    // The source is copied as it stands (a link stays a link); the destination folder is where
    // the copy's entries are created, wherever a link leads.
    if (::lstat(source.c_str(), &from) != 0 || ::stat(destinationFolder.c_str(), &to) != 0) {
        return std::nullopt;
    }
    return CloneVolumePair{from.st_dev, to.st_dev};
}

std::optional<fs::path> firstFileToClone(const fs::path& source) {
    std::error_code error;
    const auto status = fs::symlink_status(source, error);
    if (error) {
        return std::nullopt;
    }
    if (fs::is_regular_file(status)) {
        return source;
    }
    if (!fs::is_directory(status)) {
        return std::nullopt;
    }
    fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied,
                                        error);
    int seen = 0;
    for (const fs::recursive_directory_iterator end;
         !error && it != end && seen < kCloneProbeWalkLimit; it.increment(error), ++seen) {
        std::error_code entryError;
        if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
            return it->path();
        }
    }
    return std::nullopt;
}

class CloneProbeDescriptor {
  public:
    explicit CloneProbeDescriptor(int fd) : fd_(fd) {}
    CloneProbeDescriptor(const CloneProbeDescriptor&) = delete;
    CloneProbeDescriptor& operator=(const CloneProbeDescriptor&) = delete;
    ~CloneProbeDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace

CloneSupport::Answer CloneSupport::probe(const fs::path& source,
                                         const fs::path& destinationFolder) {
#if defined(__linux__) && defined(FICLONE) && defined(O_TMPFILE)
    const auto file = firstFileToClone(source);
    if (!file) {
        return Answer::unknown;
    }
    const CloneProbeDescriptor from(::open(file->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.valid()) {
        return Answer::unknown;
    }
    // An unnamed file: nothing is left in the folder, whatever happens to this process.
    const CloneProbeDescriptor to(
        ::open(destinationFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!to.valid()) {
        return Answer::unknown;
    }
    if (::ioctl(to.get(), FICLONE, from.get()) == 0) {
        return Answer::clones;
    }
    switch (errno) {
        case EOPNOTSUPP:
        case EXDEV:
        case EINVAL:
        case ENOTTY:
        case ENOSYS:
            return Answer::cannotClone;
        default:
            return Answer::unknown;
    }
#else
    (void)source;
    (void)destinationFolder;
    return Answer::unknown;
#endif
}

bool CloneSupport::worthTrying(const fs::path& source, const fs::path& destinationFolder) {
    const auto pair = clonePairOf(source, destinationFolder);
    if (!pair) {
        return true;
    }
    auto& shared = clonePairMemory();
    Probe probing;
    {
        const std::lock_guard lock(shared.mutex);
        if (const auto known = shared.pairs.find(*pair); known != shared.pairs.end()) {
            return !known->second.knownToFail;
        }
        probing = shared.probe;
    }
    // Asked outside the lock: two first questions for one pair at once both probe, harmlessly.
    const Answer answer =
        probing ? probing(source, destinationFolder) : probe(source, destinationFolder);
    const std::lock_guard lock(shared.mutex);
    ClonePairState& state = shared.pairs[*pair];
    state.provenToClone = state.provenToClone || answer == Answer::clones;
    state.knownToFail = state.knownToFail || answer == Answer::cannotClone;
    return !state.knownToFail;
}

void CloneSupport::failed(const fs::path& source, const fs::path& destinationFolder) {
    const auto pair = clonePairOf(source, destinationFolder);
    if (!pair) {
        return;
    }
    auto& shared = clonePairMemory();
    const std::lock_guard lock(shared.mutex);
    ClonePairState& state = shared.pairs[*pair];
    if (!state.provenToClone) {
        state.knownToFail = true;
    }
}

void CloneSupport::setProbeForTesting(Probe probe) {
    auto& shared = clonePairMemory();
    const std::lock_guard lock(shared.mutex);
    shared.probe = std::move(probe);
    shared.pairs.clear();
}

}  // namespace quellmark
