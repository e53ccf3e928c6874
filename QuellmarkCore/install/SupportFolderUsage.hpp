#pragma once
// How much disk space the program's support folder takes, split into backups, temporary files
// and everything else, measured in one pass for the storage settings.
//
// Unlike the temporary-file measurement (`PayloadSweep`, logical sizes), this counts the space
// files occupy on disk (allocated blocks), stays on the support folder's volume (another volume
// mounted below, such as an attached disk image, counts nothing) and never follows a symbolic
// link. Nothing is thrown: an unreadable folder gives zeros, unreadable items count nothing, so
// the figures are lower bounds.
//
// Thread contract: a function without state; it blocks for the whole walk, so the caller runs it
// off the main thread and orders the results with `TemporaryFiles::Order`.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace quellmark {

struct SupportFolderUsage {
    std::int64_t backups = 0;    // "Backups.noindex" directly inside the support folder
    std::int64_t temporary = 0;  // "Staging", "Work" and "Clearing" directly inside it
    std::int64_t other = 0;      // every other direct child, files included

    /// The three together; overflow stops the program.
    std::int64_t total() const;

    friend bool operator==(const SupportFolderUsage&, const SupportFolderUsage&) = default;

    /// The names of the temporary folders, compared exactly (letter case included).
    static const std::set<std::string>& temporaryFolders();

    static SupportFolderUsage measure(const std::filesystem::path& supportFolder);
};

}  // namespace quellmark
