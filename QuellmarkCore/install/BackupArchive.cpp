#include "QuellmarkCore/install/BackupArchive.hpp"

#include <sys/stat.h>

#include <system_error>

namespace fs = std::filesystem;

namespace quellmark::backup_archive {
namespace {

/// An entry's headers beyond its name, written twice (local and central): fixed fields, the
/// time and owner extra fields, a data descriptor and a 64-bit size field, with room to spare.
constexpr std::int64_t kStoredEntryOverhead = 256;
/// The end records, 64-bit ones included, and the last block the file ends in.
constexpr std::int64_t kStoredArchiveTail = 1'024 + 4'096;

std::int64_t storedEntryBytes(const fs::path& item, std::size_t nameLength) {
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0) {
        return 0;
    }
    std::int64_t bytes = kStoredEntryOverhead + 2 * static_cast<std::int64_t>(nameLength) + 2;
    // A link's entry holds its target text; a folder's holds nothing.
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
        bytes += static_cast<std::int64_t>(info.st_size);
    }
    return bytes;
}

}  // namespace

std::vector<std::string> arguments(const fs::path& source, const fs::path& archive) {
    // A zip that holds the bundle folder itself, as a restore expects to find it.
    return {"-c",
            "-f",
            archive.string(),
            "--format",
            "zip",
            "--options",
            "zip:compression=store",
            "-C",
            source.parent_path().string(),
            "--",
            source.filename().string()};
}

std::int64_t storedBytes(const fs::path& source) {
    const std::string top = source.filename().string();
    std::int64_t total = kStoredArchiveTail + storedEntryBytes(source, top.size());
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(source, error))) {
        return total;
    }
    const std::size_t prefix = source.string().size() + 1;
    fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied,
                                        error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string path = it->path().string();
        total += storedEntryBytes(it->path(), top.size() + 1 + (path.size() - prefix));
    }
    return total;
}

}  // namespace quellmark::backup_archive
