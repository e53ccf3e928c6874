#pragma once
// The stored scan: the latest `ScanResult` stored, held in memory and in "scan.json", which the
// program shows at once when it starts and every pass stores over.
//
// Every store gets a revision one above every revision known before it, the file's included, so
// revisions keep rising across launches. The file is a cache: one that cannot be read or decoded
// counts as absent and is set aside under a dated name (never silently overwritten), and the
// next store writes a fresh one. A store whose write fails is still held and handed out until a
// later write succeeds. The file is decoded again only when it changed on disk. A store encodes
// the scan once and keeps what it wrote as the file's content without reading it back: the times
// it holds are first rounded as the file holds them.
//
// Thread contract: any thread; one private mutex serialises the operations, file reads and
// writes included, so two stores never overlap and a read never sees a store half done.
// `onWrite` runs after each store, outside that mutex but in store order; it must not call back
// into the store.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/scanning/RunningCopy.hpp"
#include "QuellmarkCore/scanning/coordinator/ElsewhereRecording.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/scanning/coordinator/ElsewhereUpdates.hpp"

namespace quellmark {

class ScanStore {
  public:
    /// One stored scan, shared by everyone who holds it; never changed once stored.
    using Shared = std::shared_ptr<const ScanResult>;
    /// Told after every store with the result it replaced (as the caller passed it; null when
    /// none) and the result stored, whether or not the file was written.
    using OnWrite = std::function<void(const Shared& previous, const ScanResult& stored)>;

    /// What `restore` gives: the stored scan, and whether restoring found and stored an update of
    /// the running copy made outside the program (the caller then rescans).
    struct Restored {
        ScanResult scan;
        bool runningCopyMoved = false;
        friend bool operator==(const Restored&, const Restored&) = default;
    };

    /// Nothing is read until the first call.
    explicit ScanStore(
        std::filesystem::path cacheFile, OnWrite onWrite = {},
        std::shared_ptr<const ElsewhereRecording> elsewhere = ElsewhereRecording::unavailable());

    ScanStore(const ScanStore&) = delete;
    ScanStore& operator=(const ScanStore&) = delete;

    /// Stores `result` over `over` (what `cached()` gave the caller just before; null when it
    /// gave none) with the next revision and returns it as stored. Never fails: a failed write
    /// is remembered. Pass the result as an rvalue where the caller has no further use for it:
    /// it is kept, not copied.
    Shared persist(ScanResult result, const Shared& over);
    /// The stored scan: the one held after a failed write; otherwise the newer of the file's and
    /// the held one (the file's on equal revisions); null when there is neither.
    Shared cached();
    /// The stored scan at start, with an update of the running copy made outside the program
    /// recorded and stored; absent when there is no stored scan.
    std::optional<Restored> restore(const std::optional<RunningCopy>& running);
    /// The stored scan with the moves recorded, stored when that changed it; absent when the list
    /// is empty or there is no stored scan. Throws ElsewhereRecordingUnavailable while recording
    /// is not available.
    std::optional<ScanResult> recordElsewhereUpdates(
        const std::vector<ElsewhereUpdates::Move>& moves);
    /// Stores the stored scan with this inventory and no Homebrew problem; nothing when there is
    /// no stored scan (no file is created).
    void storeHomebrew(const HomebrewInventory& inventory);

    /// Rounds the row's times as the file holds them. A row made so before it is shared is
    /// stored without copying its update.
    static void roundToFilePrecision(ScanResult::StoredStatus& row);

    /// Stores whose rows differed from the rows they replaced (or that replaced nothing).
    std::int64_t writes() const;
    /// The revision of the last store of this run; 0 before the first.
    std::int64_t lastRevision() const;
    const std::filesystem::path& cacheFile() const noexcept { return cacheFile_; }

  private:
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::timespec modified{};
        std::timespec changed{};
        bool operator==(const FileStamp& other) const;
    };
    Shared cachedLocked();
    Shared readFileLocked();
    void setAsideLocked(const std::string& why);
    std::optional<FileStamp> stampLocked() const;
    Shared persistLocked(ScanResult result, const Shared& over);
    /// Calls `onWrite` in store order, once `lock` (held on the state) is released.
    void announce(std::unique_lock<std::mutex>& lock, const Shared& previous,
                  const ScanResult& stored);

    const std::filesystem::path cacheFile_;
    const OnWrite onWrite_;
    const std::shared_ptr<const ElsewhereRecording> elsewhere_;

    mutable std::mutex mutex_;  // guards everything below and the file
    std::int64_t lastRevision_ = 0;
    Shared held_;
    bool heldUnwritten_ = false;
    std::int64_t writes_ = 0;
    // The file's content as last decoded or written, and the file it is.
    std::optional<FileStamp> fileStamp_;
    Shared fileResult_;

    std::mutex announcing_;  // keeps `onWrite` calls in store order
};

}  // namespace quellmark
