#pragma once
// Batched file-system events for whole folder trees: the facility that watches the application
// folders. A watch reports every change below its paths, recursively, as (path, flags) records
// with the flag values callers test (below), collected for a latency and then delivered together.
//
// Thread contract: `FolderEventService::watch` may be called from any thread. The handler runs
// on a thread of the watch, never on the caller's, one batch at a time. Destroying the watch stops
// it and returns only once no handler call is running or can start.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quellmark {

/// The event flags, with the values the folder-event callers compare.
namespace folder_event_flags {
inline constexpr std::uint32_t mustScanSubDirs = 0x1;
inline constexpr std::uint32_t userDropped = 0x2;
inline constexpr std::uint32_t kernelDropped = 0x4;
inline constexpr std::uint32_t rootChanged = 0x20;
inline constexpr std::uint32_t mount = 0x40;
inline constexpr std::uint32_t unmount = 0x80;
inline constexpr std::uint32_t itemCreated = 0x100;
inline constexpr std::uint32_t itemRemoved = 0x200;
inline constexpr std::uint32_t itemInodeMetaMod = 0x400;
inline constexpr std::uint32_t itemRenamed = 0x800;
inline constexpr std::uint32_t itemModified = 0x1000;
inline constexpr std::uint32_t itemIsFile = 0x10000;
inline constexpr std::uint32_t itemIsDir = 0x20000;
inline constexpr std::uint32_t itemIsSymlink = 0x40000;
}  // namespace folder_event_flags

/// One change: the item's path (below a watched folder, written under the folder's real path)
/// and what happened to it. Several changes of one path within a batch are one record whose
/// flags are the union of theirs.
struct FolderEvent {
    std::string path;
    std::uint32_t flags = 0;
    friend bool operator==(const FolderEvent&, const FolderEvent&) = default;
};

using FolderEventBatchHandler = std::function<void(std::vector<FolderEvent>)>;

/// A running watch; destroying it stops it.
class FolderEventWatch {
  public:
    virtual ~FolderEventWatch();
};

class FolderEventService {
  public:
    virtual ~FolderEventService();

    /// Starts watching `paths` (a path that does not exist yet is watched for its appearance).
    /// Changes are collected from the first one for `latency`, then delivered as one batch.
    /// Null when the system refuses to watch at all.
    virtual std::unique_ptr<FolderEventWatch> watch(std::vector<std::string> paths,
                                                    std::chrono::nanoseconds latency,
                                                    FolderEventBatchHandler handler) = 0;

    /// This machine's implementation (inotify), on the system clock.
    static std::shared_ptr<FolderEventService> platformDefault();
};

}  // namespace quellmark
