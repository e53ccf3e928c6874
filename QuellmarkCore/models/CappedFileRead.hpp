#pragma once
// Reading small untrusted files from bundles and other programs' folders (the scanner's bundles,
// the AI tools' bookkeeping) with the size checked on the path's own attributes before anything is
// read, and again while reading, so a file that grows, a symbolic link to a device or a pipe cannot
// make a reader take more.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quellmark::capped_read {

struct FileLimit {
    bool mustBeRegularFile = true;
    std::uintmax_t maxBytes = 0;
};

/// The whole file when its attributes (a final symbolic link not followed) pass `limit` and no
/// more than `limit.maxBytes` bytes can be read from it; nullopt otherwise.
std::optional<std::string> readWithinLimit(const std::filesystem::path& path, FileLimit limit);

/// At most the first `maxBytes` bytes; nullopt when the file cannot be opened or read, or is
/// empty.
std::optional<std::string> readPrefix(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace quellmark::capped_read
