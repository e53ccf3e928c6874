#pragma once
// Whole-file reads and crash-safe writes.
//
// A write goes to a temporary file in the same folder, is flushed to disk and renamed over the
// target, so a crash or failure at any point leaves either the old file or the new one, never a
// mix. A file that cannot be read is moved aside under a dated name rather than overwritten.
// Thread contract: free functions, callable from any thread. Two writers of one path must be
// serialised by the file's owner; each write is still whole, the last rename wins.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {

enum class FileErrorKind { notFound, unreadable, tooLarge, writeFailed, moveFailed };
using FileError = KindedError<FileErrorKind>;

inline constexpr std::uintmax_t kDefaultMaxFileBytes = 256u * 1024u * 1024u;

/// Whether a write is flushed to disk before and after the rename. A file that can be rebuilt (a
/// cache) skips both flushes: after a power cut it may be empty or old, but never a mix.
enum class Durability { synced, rebuildable };

/// Replaces `path` with `bytes` atomically, creating missing parent folders. An existing file keeps
/// its permission bits; a new one gets 0666 less the umask. A symbolic link at `path` is replaced
/// by the file, not followed. Throws FileError(writeFailed); the old file is then untouched and no
/// temporary file is left behind.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         Durability durability = Durability::synced);
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         Durability durability = Durability::synced);

/// The whole content of a regular file. Throws FileError: notFound, unreadable (also for a folder
/// or a device), tooLarge (more than `maxBytes`, checked while reading too, so a growing file
/// cannot exceed it).
std::string readFile(const std::filesystem::path& path,
                     std::uintmax_t maxBytes = kDefaultMaxFileBytes);

/// Like readFile but never throws: nullopt if missing, unreadable or larger than `maxBytes`.
std::optional<std::string> readFileIfSmall(const std::filesystem::path& path,
                                           std::uintmax_t maxBytes);

/// Renames `path` to "<name>.unreadable-<yyyyMMdd-HHmmss>" (local time) in the same folder and
/// returns the new path. An existing aside file is never replaced: a "-2", "-3", … suffix is added
/// instead. Throws FileError(notFound) if `path` does not exist, FileError(moveFailed) otherwise.
std::filesystem::path moveAside(const std::filesystem::path& path);

}  // namespace quellmark
