#pragma once
// How many bytes the volume holding a location can offer: the blocks free to an unprivileged
// writer (`statvfs`'s f_bavail), not the raw count that only root may fill. Asked afresh on every
// call; nothing is cached between calls.
//
// Thread contract: `availableBytes` may be called from any thread at once; implementations keep
// no state. Tests hand the downloader their own `DiskSpace`.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace quellmark {

class DiskSpace {
  public:
    virtual ~DiskSpace();
    /// Absent when the system gives no figure (the location does not exist, the call fails);
    /// callers decide what an absent answer means.
    virtual std::optional<std::int64_t> availableBytes(const std::filesystem::path& location) const;

    /// The volume as the system reports it.
    static std::shared_ptr<const DiskSpace> system();
};

}  // namespace quellmark
