#pragma once
// The store of the update history, `history.json` in the program's support folder: a JSON array
// of history elements, newest first, at most `limit` outside updates and `limit` others.
//
// Every read and every append goes to the file; nothing is cached. Reading is lenient: an element
// that does not decode is skipped and the others are returned; a missing or unreadable file reads
// as empty (logged; it is read again at the next call). An append keeps every existing element as
// it stands, the ones this version cannot decode and keys it does not know included; it only
// orders and trims them. A file that is read but does not parse as a JSON array (or is far too
// large to be one) is moved aside under a dated name (and logged) before the first append writes
// a new one, so what the person had is never overwritten. A file that cannot be read for another
// reason (permission, I/O error, too many open files) is left as it is: the append throws.
//
// Files written: `history.json`, compact, forward slashes escaped as "\/", replaced atomically.
//
// Thread contract: any thread. One lock serialises every read and every read-modify-write of the
// file within the process; nothing guards it against another process. The store posts nothing:
// whoever appends tells its own listeners.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/history/HistoryRecord.hpp"

namespace quellmark {

class UpdateHistory {
  public:
    /// The most entries of each class (outside updates, all others) that the file keeps.
    static constexpr std::size_t limit = 200;
    /// The file name in the support folder.
    static constexpr std::string_view fileName = "history.json";

    /// Reads the whole file (at most the byte limit); throws FileError. Tests give their own.
    using Reader =
        std::function<std::string(const std::filesystem::path&, std::uintmax_t maxBytes)>;

    /// Keeps the location; reads nothing. Without a reader the file is read as it is.
    explicit UpdateHistory(std::filesystem::path file, Reader read = {});

    UpdateHistory(const UpdateHistory&) = delete;
    UpdateHistory& operator=(const UpdateHistory&) = delete;

    const std::filesystem::path& file() const noexcept { return file_; }

    /// Every record that decodes, in file order (newest first). Never fails.
    std::vector<HistoryRecord> records() const;
    /// The records of one application, in file order.
    std::vector<HistoryRecord> records(std::string_view bundleID) const;

    /// Adds one record, orders the file newest first and trims it. Throws the file system's
    /// error (FileError) when an unreadable file cannot be moved aside or the file cannot be
    /// written; the old file then stays as it was.
    void appendOrThrow(const HistoryRecord& record);
    /// Adds the records in one write, with the same ordering, trimming and errors.
    void appendOrThrow(const std::vector<HistoryRecord>& records);
    /// `appendOrThrow` for callers that do not tell the person; a failure is logged once until
    /// a write succeeds again.
    void append(const HistoryRecord& record);

  private:
    std::vector<HistoryRecord> loadLocked() const;
    void appendLocked(const std::vector<HistoryRecord>& records);

    std::filesystem::path file_;
    Reader read_;
    mutable std::mutex lock_;
    bool writeFailureLogged_ = false;  // guarded by lock_
};

}  // namespace quellmark
