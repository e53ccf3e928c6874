#pragma once
// The store of the update history, `history.json` in the program's support folder: a JSON array
// of history elements, newest first, at most `limit` outside updates and `limit` others.
//
// Every read and every append goes to the file; nothing is cached. Reading is lenient: an element
// that does not decode is skipped and the others are returned; a missing or unreadable file reads
// as empty. An append keeps every existing element as it stands, the ones this version cannot
// decode and keys it does not know included; it only orders and trims them. A file that exists
// but cannot be read as a JSON array is moved aside under a dated name (and logged) before the
// first append writes a new one, so what the person had is never overwritten.
//
// Files written: `history.json`, compact, forward slashes escaped as "\/", replaced atomically.
//
// Thread contract: any thread. One lock serialises every read and every read-modify-write of the
// file within the process; nothing guards it against another process. The store posts nothing:
// whoever appends tells its own listeners.

#include <cstddef>
#include <filesystem>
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

    /// Keeps the location; reads nothing.
    explicit UpdateHistory(std::filesystem::path file);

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
    /// `appendOrThrow` for callers that do not tell the person; a failure is logged once until
    /// a write succeeds again.
    void append(const HistoryRecord& record);

  private:
    std::vector<HistoryRecord> loadLocked() const;
    void appendLocked(const HistoryRecord& record);

    std::filesystem::path file_;
    mutable std::mutex lock_;
    bool writeFailureLogged_ = false;  // guarded by lock_
};

}  // namespace quellmark
