#pragma once
// Folder events on Linux through inotify.
//
// inotify watches single folders, so a watch adds one per folder of each tree and follows the
// trees as folders appear, move and go. Records are translated into the flag values of
// FolderEvents.hpp: created, removed, renamed (both the old and the new name), modified (a write),
// inode metadata (attributes, owner, extended attributes; inotify cannot tell these apart), and
// the item's kind. A lost queue ("overflow") becomes "must scan, kernel dropped" for every watched
// folder; a watched folder that is deleted, moved or unmounted is reported as such under its own
// path. Paths are written under each watched folder's real path (symbolic links resolved).
//
// What inotify cannot do: leave out the program's own writes (every change is reported), and see
// below a folder once the per-user watch limit is used up (logged once per watch).
//
// Thread contract: the service may be shared and called from any thread. Each watch reads on its
// own thread and delivers through a FolderEventCoalescer (see there).

#include "QuellmarkCore/platform/FolderEvents.hpp"

#include <cstdint>
#include <memory>

namespace quellmark {

class Clock;

class InotifyFolderEvents final : public FolderEventService {
  public:
    explicit InotifyFolderEvents(std::shared_ptr<Clock> clock);

    std::unique_ptr<FolderEventWatch> watch(std::vector<std::string> paths,
                                            std::chrono::nanoseconds latency,
                                            FolderEventBatchHandler handler) override;

    /// The event flags for one inotify record's mask and the item's kind flag (itemIsFile,
    /// itemIsDir or itemIsSymlink); 0 for a record that is not reported.
    static std::uint32_t flagsFor(std::uint32_t inotifyMask, std::uint32_t kindFlag);

  private:
    std::shared_ptr<Clock> clock_;
};

}  // namespace quellmark
