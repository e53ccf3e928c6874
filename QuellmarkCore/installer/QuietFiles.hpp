#pragma once
// The few file tests and removals the installer makes where a failure changes nothing: the item
// itself is looked at (a link is not followed) and errors are ignored.
//
// Thread contract: free functions; any thread.

#include <filesystem>
#include <system_error>

namespace quellmark::quiet_files {

/// Something is at `path` (a dangling link counts).
inline bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

/// `path` and everything below it removed; errors ignored.
inline void removeAll(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

/// One file (or empty folder) removed; errors ignored.
inline void removeOne(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

}  // namespace quellmark::quiet_files
