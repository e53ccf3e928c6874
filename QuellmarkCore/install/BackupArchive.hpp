#pragma once
// The zip a backup is kept in when the bundle cannot be cloned: the bundle folder itself, every
// entry stored as it is. Compressing a whole bundle took most of an install while the application
// stood closed; a stored zip is written about as fast as the files are copied, and everything
// that reads backups (the undo's screened extractor, the sizes of the stored copies) reads either
// form. What the archive takes on disk is known before it is written, so the free-space check
// counts exactly that.
//
// Thread contract: pure functions and a walk of the bundle on the caller's thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellmark::backup_archive {

/// The archive tool's arguments that write `source` (the bundle folder, as its own entry) into
/// the zip at `archive` with stored entries.
std::vector<std::string> arguments(const std::filesystem::path& source,
                                   const std::filesystem::path& archive);

/// The bytes that zip of `source` takes at most: the files' and links' own bytes, each entry's
/// headers with its name, and the archive's end records. Links are not followed.
std::int64_t storedBytes(const std::filesystem::path& source);

}  // namespace quellmark::backup_archive
