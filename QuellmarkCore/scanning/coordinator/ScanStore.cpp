#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

// A scan of a few thousand rows with every source report is a few megabytes; anything far beyond
// that is not a scan this program wrote.
constexpr std::uintmax_t kMaxScanFileBytes = 64u * 1024u * 1024u;

bool sameTime(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool ScanStore::FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

ScanStore::ScanStore(std::filesystem::path cacheFile, OnWrite onWrite,
                     std::shared_ptr<const ElsewhereRecording> elsewhere)
    : cacheFile_(std::move(cacheFile)),
      onWrite_(std::move(onWrite)),
      elsewhere_(elsewhere ? std::move(elsewhere) : ElsewhereRecording::unavailable()) {}

std::int64_t ScanStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::int64_t ScanStore::lastRevision() const {
    std::lock_guard lock(mutex_);
    return lastRevision_;
}

ScanResult ScanStore::persist(const ScanResult& result, const std::optional<ScanResult>& over) {
    std::unique_lock lock(mutex_);
    Stored stored = persistLocked(result, over);
    announce(lock, stored);
    return std::move(stored.result);
}

std::optional<ScanResult> ScanStore::cached() {
    std::lock_guard lock(mutex_);
    return cachedLocked();
}

std::optional<ScanStore::Restored> ScanStore::restore(const std::optional<RunningCopy>& running) {
    std::unique_lock lock(mutex_);
    auto scan = cachedLocked();
    if (!scan) {
        return std::nullopt;
    }
    if (!running) {
        return Restored{std::move(*scan), false};
    }
    const auto move = elsewhere_->runningCopyMove(*scan, *running);
    if (!move) {
        return Restored{std::move(*scan), false};
    }
    ScanResult recorded = elsewhere_->recording(*scan, std::span(&*move, 1));
    if (recorded == *scan) {
        return Restored{std::move(*scan), false};
    }
    Stored stored = persistLocked(recorded, scan);
    announce(lock, stored);
    return Restored{std::move(stored.result), true};
}

std::optional<ScanResult> ScanStore::recordElsewhereUpdates(
    const std::vector<ElsewhereUpdates::Move>& moves) {
    if (moves.empty()) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    auto scan = cachedLocked();
    if (!scan) {
        return std::nullopt;
    }
    ScanResult recorded = elsewhere_->recording(*scan, moves);
    if (recorded == *scan) {
        return scan;
    }
    Stored stored = persistLocked(recorded, scan);
    announce(lock, stored);
    return std::move(stored.result);
}

void ScanStore::storeHomebrew(const HomebrewInventory& inventory) {
    std::unique_lock lock(mutex_);
    auto scan = cachedLocked();
    if (!scan) {
        return;
    }
    // Stored even when the inventory is unchanged: the revision rises and `onWrite` hears of it.
    Stored stored = persistLocked(scan->replacingHomebrew(inventory), scan);
    announce(lock, stored);
}

ScanStore::Stored ScanStore::persistLocked(const ScanResult& result,
                                           const std::optional<ScanResult>& over) {
    if (!over || over->statuses != result.statuses) {
        ++writes_;
    }
    const std::int64_t highest =
        std::max({lastRevision_, over ? over->revision : std::int64_t{0}, result.revision});
    // A revision at the very top (only a damaged file could carry one) stays there.
    lastRevision_ = highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;

    ScanResult stored = result;
    stored.revision = lastRevision_;

    bool written = false;
    try {
        const nlohmann::json encoded = stored;
        writeFileAtomically(cacheFile_, json::dump(encoded));
        written = true;
        // Remember the file as written, so the next read need not decode it again. The file
        // holds times to about a tenth of a microsecond: hand out what it holds, so the scan a
        // caller gets compares equal to the one read back later.
        fileStamp_ = stampLocked();
        fileResult_ = encoded.get<ScanResult>();
        stored = *fileResult_;
    } catch (const std::exception&) {
        // Unwritten, the store stands in memory: `cached()` hands it out until a later write
        // succeeds. Either way the file is decoded afresh at the next read.
        fileStamp_.reset();
        fileResult_.reset();
    }
    held_ = stored;
    heldUnwritten_ = !written;
    return Stored{over, std::move(stored)};
}

void ScanStore::announce(std::unique_lock<std::mutex>& lock, const Stored& stored) {
    std::lock_guard inOrder(announcing_);
    lock.unlock();
    if (onWrite_) {
        onWrite_(stored.previous, stored.result);
    }
}

std::optional<ScanResult> ScanStore::cachedLocked() {
    if (heldUnwritten_ && held_) {
        return held_;
    }
    auto fromFile = readFileLocked();
    if (!fromFile) {
        return held_;
    }
    if (!held_ || fromFile->revision >= held_->revision) {
        return fromFile;
    }
    return held_;
}

std::optional<ScanResult> ScanStore::readFileLocked() {
    const auto stamp = stampLocked();
    if (!stamp) {
        fileStamp_.reset();
        fileResult_.reset();
        return std::nullopt;
    }
    if (fileStamp_ && *fileStamp_ == *stamp) {
        return fileResult_;
    }
    fileStamp_.reset();
    fileResult_.reset();

    std::string bytes;
    try {
        bytes = readFile(cacheFile_, kMaxScanFileBytes);
    } catch (const FileError& error) {
        if (error.kind() != FileErrorKind::notFound) {
            setAsideLocked(error.what());
        }
        return std::nullopt;
    }
    const auto document = json::parse(bytes);
    if (!document) {
        setAsideLocked("not JSON");
        return std::nullopt;
    }
    try {
        fileResult_ = document->get<ScanResult>();
    } catch (const std::exception& error) {
        setAsideLocked(error.what());
        return std::nullopt;
    }
    fileStamp_ = stamp;
    return fileResult_;
}

void ScanStore::setAsideLocked(const std::string& why) {
    try {
        const auto aside = moveAside(cacheFile_);
        Log::engine().notice("scan cache could not be read ({}); set aside as {}", why,
                             aside.filename().string());
    } catch (const std::exception& error) {
        Log::engine().error("scan cache could not be read ({}) nor set aside: {}", why,
                            error.what());
    }
}

std::optional<ScanStore::FileStamp> ScanStore::stampLocked() const {
    struct stat info {};
    if (::stat(cacheFile_.c_str(), &info) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return stamp;
}

}  // namespace quellmark
