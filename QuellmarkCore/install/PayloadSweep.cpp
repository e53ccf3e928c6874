#include "QuellmarkCore/install/PayloadSweep.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

namespace quellmark::PayloadSweep {

namespace fs = std::filesystem;

namespace {

/// The direct children of a folder, hidden ones included; empty when it cannot be listed.
std::vector<fs::path> children(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        out.push_back(it->path());
    }
    return out;
}

/// Adds the sizes of the regular files below `folder`; links count nothing and are not entered,
/// and a folder that cannot be read is passed over.
void addFilesBelow(const fs::path& folder, std::int64_t& total) {
    for (const auto& child : children(folder)) {
        struct stat info {};
        if (::lstat(child.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            total += info.st_size;
        } else if (S_ISDIR(info.st_mode)) {
            addFilesBelow(child, total);
        }
    }
}

/// The last component of a folder path, also when it was written with a trailing "/".
std::string lastComponent(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    return (normal.has_filename() ? normal.filename() : normal.parent_path().filename()).string();
}

Date modificationDate(const struct stat& info) {
    using namespace std::chrono;
    return Date(duration_cast<system_clock::duration>(seconds(info.st_mtim.tv_sec) +
                                                      nanoseconds(info.st_mtim.tv_nsec)));
}

/// Removes `name` inside the open folder `parent`, staying on the volume `device`. With `force`,
/// each folder gets its owner's read, write and search bits before it is opened. True when
/// nothing is left under that name.
bool removeEntry(int parent, const char* name, dev_t device, bool force) {
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    }
    if (info.st_dev != device) {
        return false;  // another volume is mounted here: never reach into it
    }
    if (force) {
        // The mode as read; a failure is ignored and shows in the removal below.
        (void)::fchmodat(parent, name, (info.st_mode & 07777) | S_IRWXU, 0);
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_dev != device || opened.st_ino != info.st_ino) {
            ::close(fd);
            return false;  // replaced since it was read: leave it
        }
        if (DIR* dir = ::fdopendir(fd)) {
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view child = entry->d_name;
                if (child != "." && child != "..") {
                    names.emplace_back(child);
                }
            }
            for (const auto& child : names) {
                (void)removeEntry(::dirfd(dir), child.c_str(), device, force);
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

/// The item as an absolute path without "." or ".." and without a trailing "/".
fs::path plain(const fs::path& item) {
    std::error_code ec;
    fs::path normal = fs::absolute(item, ec).lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

/// The resolved folder that holds `item`, when `item` names something strictly inside
/// `supportFolder` (links in the folders above it resolved, the item itself not).
std::optional<fs::path> containingFolder(const fs::path& item, const fs::path& supportFolder) {
    std::error_code ec;
    const fs::path support = fs::canonical(supportFolder, ec);
    if (ec) {
        return std::nullopt;
    }
    const fs::path normal = plain(item);
    if (!normal.has_filename() || normal.filename() == "." || normal.filename() == "..") {
        return std::nullopt;
    }
    const fs::path parent = fs::weakly_canonical(normal.parent_path(), ec);
    if (ec) {
        return std::nullopt;
    }
    auto inside = parent.begin();
    for (const auto& component : support) {
        if (inside == parent.end() || *inside != component) {
            return std::nullopt;
        }
        ++inside;
    }
    return parent;
}

}  // namespace

std::set<std::string> keys(const std::set<std::string>& inUse) {
    std::set<std::string> out;
    for (const auto& id : inUse) {
        out.insert(FilesystemKey::component(id));
    }
    return out;
}

void discard(std::string_view appId, const std::vector<fs::path>& roots,
             const fs::path& supportFolder) {
    const std::string key = FilesystemKey::component(appId);
    for (const auto& root : roots) {
        (void)remove(root / key, supportFolder);
    }
}

std::int64_t bytes(const fs::path& entry) {
    struct stat info {};
    if (::lstat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_size;
    }
    std::int64_t total = 0;
    if (::lstat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        addFilesBelow(entry, total);
    }
    return total;
}

TemporaryFiles measure(const std::vector<fs::path>& roots, const std::set<std::string>& keeping) {
    TemporaryFiles out;
    for (const auto& root : roots) {
        for (const auto& child : children(root)) {
            (keeping.contains(child.filename().string()) ? out.inUse : out.reclaimable) +=
                bytes(child);
        }
    }
    return out;
}

std::int64_t size(const std::vector<fs::path>& roots) {
    const TemporaryFiles all = measure(roots, {});
    return all.reclaimable + all.inUse;
}

std::vector<fs::path> reclaimable(const fs::path& root, std::chrono::seconds olderThan,
                                  const std::set<std::string>& keeping, Date now) {
    std::vector<fs::path> out;
    for (const auto& child : children(root)) {
        if (keeping.contains(child.filename().string())) {
            continue;
        }
        struct stat info {};
        // A date that cannot be read counts as the distant past.
        if (::lstat(child.c_str(), &info) != 0 || now - modificationDate(info) >= olderThan) {
            out.push_back(child);
        }
    }
    return out;
}

void sweep(const fs::path& root, std::chrono::seconds olderThan,
           const std::set<std::string>& keeping, Date now, const fs::path& supportFolder) {
    for (const auto& entry : reclaimable(root, olderThan, keeping, now)) {
        (void)remove(entry, supportFolder);
    }
}

void setAside(const fs::path& root, std::chrono::seconds olderThan,
              const std::set<std::string>& keeping, const fs::path& target, Date now) {
    const auto chosen = reclaimable(root, olderThan, keeping, now);
    std::error_code ec;
    if (chosen.empty() || (fs::create_directories(target, ec), ec)) {
        return;
    }
    const std::string rootName = lastComponent(root);
    for (const auto& entry : chosen) {
        const std::string name =
            rootName + "-" + entry.filename().string() + "-" + Uuid::random().string();
        fs::rename(entry, target / name, ec);  // a failed move leaves the entry in place
    }
}

void empty(const fs::path& folder, const fs::path& supportFolder) {
    for (const auto& entry : children(folder)) {
        (void)remove(entry, supportFolder);
    }
}

bool remove(const fs::path& item, const fs::path& supportFolder) {
    const auto parent = containingFolder(item, supportFolder);
    if (!parent) {
        Log::installer().error("removal refused: the item is not inside {}",
                               supportFolder.string());
        return false;
    }
    const int fd = ::open(parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    const std::string name = plain(item).filename().string();
    struct stat info {};
    bool gone = true;
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        gone = removeEntry(fd, name.c_str(), info.st_dev, false) ||
               removeEntry(fd, name.c_str(), info.st_dev, true);
    }
    ::close(fd);
    return gone;
}

}  // namespace quellmark::PayloadSweep
