#include "QuellmarkCore/install/SupportFolderUsage.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

/// The space a file's blocks take (st_blocks counts 512-byte units whatever the block size).
std::int64_t allocatedBytes(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

/// Adds the allocated bytes of the regular files below `folder`, never following a link and
/// never going into a folder on another volume than `volume`; unreadable items are passed over.
void addBelow(const fs::path& folder, dev_t volume, std::int64_t& total) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            total += allocatedBytes(info);
        } else if (S_ISDIR(info.st_mode) && info.st_dev == volume) {
            addBelow(it->path(), volume, total);
        }
    }
}

/// One direct child of the support folder: a file's blocks, a folder's files on the volume, and
/// nothing for links, sockets, devices and other volumes.
std::int64_t allocated(const fs::path& item, dev_t volume) {
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0) {
        return 0;
    }
    if (S_ISREG(info.st_mode)) {
        return allocatedBytes(info);
    }
    std::int64_t total = 0;
    if (S_ISDIR(info.st_mode) && info.st_dev == volume) {
        addBelow(item, volume, total);
    }
    return total;
}

}  // namespace

std::int64_t SupportFolderUsage::total() const {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(backups, temporary, &sum) ||
        __builtin_add_overflow(sum, other, &sum)) {
        std::abort();
    }
    return sum;
}

const std::set<std::string>& SupportFolderUsage::temporaryFolders() {
    static const std::set<std::string> names{"Staging", "Work", "Clearing"};
    return names;
}

SupportFolderUsage SupportFolderUsage::measure(const fs::path& supportFolder) {
    std::vector<fs::path> children;
    std::error_code ec;
    fs::directory_iterator it(supportFolder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        children.push_back(it->path());
    }
    struct stat folder {};
    if (ec || ::lstat(supportFolder.c_str(), &folder) != 0) {
        return {};
    }
    SupportFolderUsage usage;
    for (const auto& child : children) {
        const std::string name = child.filename().string();
        (name == "Backups.noindex"             ? usage.backups
         : temporaryFolders().contains(name) ? usage.temporary
                                             : usage.other) += allocated(child, folder.st_dev);
    }
    return usage;
}

}  // namespace quellmark
