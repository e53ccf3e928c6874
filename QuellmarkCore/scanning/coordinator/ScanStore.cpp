#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Date.hpp"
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

// The file holds a time as a double of seconds since 2001, about a tenth of a microsecond at
// present dates where the clock gives nanoseconds. Rounding every time of a scan this way makes
// it what reading its file gives, without reading the file.
Date atFilePrecision(Date date) {
    return dates::fromSecondsSinceReferenceDate(dates::secondsSinceReferenceDate(date));
}

void roundToFilePrecision(std::optional<Date>& date) {
    if (date) {
        *date = atFilePrecision(*date);
    }
}

bool atFilePrecision(const std::optional<Date>& date) {
    return !date || atFilePrecision(*date) == *date;
}

void roundToFilePrecision(AvailableUpdate& update) {
    auto& release = update.release;
    roundToFilePrecision(release.storeReleasedAt);
    roundToFilePrecision(release.sourceLatestReleaseDate);
    roundToFilePrecision(release.publishedAt);
    roundToFilePrecision(release.sourceConfirmedAt);
    if (update.refusal) {
        roundToFilePrecision(update.refusal->judgedAt);
    }
}

bool atFilePrecision(const AvailableUpdate& update) {
    const auto& release = update.release;
    return atFilePrecision(release.storeReleasedAt) &&
           atFilePrecision(release.sourceLatestReleaseDate) &&
           atFilePrecision(release.publishedAt) && atFilePrecision(release.sourceConfirmedAt) &&
           (!update.refusal || atFilePrecision(update.refusal->judgedAt));
}

void roundToFilePrecision(ScanResult::StoredStatus& row) {
    roundToFilePrecision(row.rereadAt);
    // An update shared with other copies of the row is copied only when it changes.
    if (row.update && !atFilePrecision(*row.update)) {
        roundToFilePrecision(row.update.edit());
    }
    if (row.sourceReports) {
        for (auto& report : *row.sourceReports) {
            roundToFilePrecision(report.latestReleaseDate);
            roundToFilePrecision(report.sourceConfirmedAt);
        }
    }
}

void roundToFilePrecision(ScanResult& scan) {
    scan.scannedAt = atFilePrecision(scan.scannedAt);
    for (auto& row : scan.statuses) {
        roundToFilePrecision(row);
    }
}

// JSON text of one value as every file of the program writes it: invalid UTF-8 as replacement
// characters; `replaced` is set when that happened.
std::string dumped(const nlohmann::json& value, bool& replaced) {
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
        replaced = true;
        return json::dump(value);
    }
}

// The text of `nlohmann::json(scan).dump()`, built one row at a time so that no tree of the whole
// scan is held beside its text. "statuses" is the last key of the scan object in key order.
std::string encodedScan(const ScanResult& scan, bool& replaced) {
    nlohmann::json head =
        ScanResult{scan.scannedAt, {}, scan.homebrew, scan.homebrewProblem, scan.revision};
    head.erase("statuses");
    std::string text = dumped(head, replaced);
    text.pop_back();  // the closing brace; the head always holds "revision" and "scannedAt"
    text += ",\"statuses\":[";
    for (std::size_t i = 0; i < scan.statuses.size(); ++i) {
        const std::string row = dumped(nlohmann::json(scan.statuses[i]), replaced);
        if (i == 0) {
            // Rows are alike in size: room for all of them at once rather than by doubling.
            text.reserve(text.size() + (row.size() + 1) * scan.statuses.size() * 5 / 4 + 2);
        } else {
            text.push_back(',');
        }
        text += row;
    }
    text += "]}";
    return text;
}

}  // namespace

void ScanStore::roundToFilePrecision(ScanResult::StoredStatus& row) {
    quellmark::roundToFilePrecision(row);
}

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

ScanStore::Shared ScanStore::persist(ScanResult result, const Shared& over) {
    std::unique_lock lock(mutex_);
    Shared stored = persistLocked(std::move(result), over);
    announce(lock, over, *stored);
    return stored;
}

ScanStore::Shared ScanStore::cached() {
    std::lock_guard lock(mutex_);
    return cachedLocked();
}

std::optional<ScanStore::Restored> ScanStore::restore(const std::optional<RunningCopy>& running) {
    std::unique_lock lock(mutex_);
    const auto scan = cachedLocked();
    if (!scan) {
        return std::nullopt;
    }
    if (!running) {
        return Restored{*scan, false};
    }
    const auto move = elsewhere_->runningCopyMove(*scan, *running);
    if (!move) {
        return Restored{*scan, false};
    }
    ScanResult recorded = elsewhere_->recording(*scan, std::span(&*move, 1));
    if (recorded == *scan) {
        return Restored{*scan, false};
    }
    const Shared stored = persistLocked(std::move(recorded), scan);
    announce(lock, scan, *stored);
    return Restored{*stored, true};
}

std::optional<ScanResult> ScanStore::recordElsewhereUpdates(
    const std::vector<ElsewhereUpdates::Move>& moves) {
    if (moves.empty()) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    const auto scan = cachedLocked();
    if (!scan) {
        return std::nullopt;
    }
    ScanResult recorded = elsewhere_->recording(*scan, moves);
    if (recorded == *scan) {
        return *scan;
    }
    const Shared stored = persistLocked(std::move(recorded), scan);
    announce(lock, scan, *stored);
    return *stored;
}

void ScanStore::storeHomebrew(const HomebrewInventory& inventory) {
    std::unique_lock lock(mutex_);
    const auto scan = cachedLocked();
    if (!scan) {
        return;
    }
    // Stored even when the inventory is unchanged: the revision rises and `onWrite` hears of it.
    const Shared stored = persistLocked(scan->replacingHomebrew(inventory), scan);
    announce(lock, scan, *stored);
}

ScanStore::Shared ScanStore::persistLocked(ScanResult result, const Shared& over) {
    if (!over || over->statuses != result.statuses) {
        ++writes_;
    }
    const std::int64_t highest =
        std::max({lastRevision_, over ? over->revision : std::int64_t{0}, result.revision});
    // A revision at the very top (only a damaged file could carry one) stays there.
    lastRevision_ = highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;

    result.revision = lastRevision_;
    // What a caller gets compares equal to what a later read of the file gives.
    quellmark::roundToFilePrecision(result);

    bool written = false;
    std::optional<FileStamp> stamp;
    try {
        // Text that is not UTF-8 is written with replacement characters, as every JSON file of
        // the program is.
        bool replaced = false;
        std::string text = encodedScan(result, replaced);
        writeFileAtomically(cacheFile_, text);
        written = true;
        stamp = stampLocked();
        if (replaced) {
            // Only here does the file hold other than the scan: hand out what it holds.
            result = json::parse(text).value().get<ScanResult>();
        }
    } catch (const std::exception&) {
        // Unwritten, the store stands in memory: `cached()` hands it out until a later write
        // succeeds. Either way the file is decoded afresh at the next read.
        stamp.reset();
    }
    auto stored = std::make_shared<const ScanResult>(std::move(result));
    // Remember the file as written, so the next read need not decode it.
    fileStamp_ = stamp;
    fileResult_ = stamp ? stored : nullptr;
    held_ = stored;
    heldUnwritten_ = !written;
    return stored;
}

void ScanStore::announce(std::unique_lock<std::mutex>& lock, const Shared& previous,
                         const ScanResult& stored) {
    std::lock_guard inOrder(announcing_);
    lock.unlock();
    if (onWrite_) {
        onWrite_(previous, stored);
    }
}

ScanStore::Shared ScanStore::cachedLocked() {
    if (heldUnwritten_ && held_) {
        return held_;
    }
    const Shared fromFile = readFileLocked();
    return fromFile && (!held_ || fromFile->revision >= held_->revision) ? fromFile : held_;
}

ScanStore::Shared ScanStore::readFileLocked() {
    const auto stamp = stampLocked();
    if (!stamp) {
        fileStamp_.reset();
        fileResult_.reset();
        return nullptr;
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
        return nullptr;
    }
    const auto document = json::parse(bytes);
    if (!document) {
        setAsideLocked("not JSON");
        return nullptr;
    }
    try {
        fileResult_ = std::make_shared<const ScanResult>(document->get<ScanResult>());
    } catch (const std::exception& error) {
        setAsideLocked(error.what());
        return nullptr;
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
