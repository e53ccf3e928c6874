#include "QuellmarkCore/platform/Trash.hpp"

#include "QuellmarkCore/platform/Paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

// More same-named items than this in the Trash means something is wrong, not a busy Trash.
constexpr int kMaxNameAttempts = 10'000;

std::string errnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

TrashError failure(TrashErrorKind kind, const fs::path& item, std::string cause) {
    std::string sentence;
    switch (kind) {
        case TrashErrorKind::missing:
            sentence = fmt::format("There is nothing at {} to move to the Trash.", item.string());
            break;
        case TrashErrorKind::notTrashable:
            sentence =
                fmt::format("{} holds the Trash and cannot be moved into it.", item.string());
            break;
        case TrashErrorKind::otherVolume:
            sentence =
                fmt::format("{} is on another disk than the Trash, so it cannot be moved there.",
                            item.string());
            break;
        case TrashErrorKind::failed:
            sentence = fmt::format("{} could not be moved to the Trash.", item.string());
            break;
    }
    return TrashError(kind, std::move(sentence), std::move(cause));
}

// The same name with " N" before its extension ("Editor 2.app"); a name starting with a dot has
// no extension.
std::string numberedName(const fs::path& name, int number) {
    if (number == 1) {
        return name.string();
    }
    return fmt::format("{} {}{}", name.stem().string(), number, name.extension().string());
}

std::string deletionDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

void makeFolder(const fs::path& folder, const fs::path& item) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw failure(TrashErrorKind::failed, item, folder.string() + ": " + errnoText(errno));
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw failure(TrashErrorKind::failed, item, folder.string() + " is not a folder");
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

FreedesktopTrash::FreedesktopTrash(fs::path trashFolder, std::shared_ptr<Clock> clock)
    : folder_(std::move(trashFolder)), clock_(std::move(clock)) {}

fs::path FreedesktopTrash::homeTrash() {
    return paths::dataHome() / "Trash";
}

std::string FreedesktopTrash::encodedPath(const fs::path& path) {
    std::string out;
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            out.push_back(c);
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

fs::path FreedesktopTrash::trashItem(const fs::path& given) const {
    // The item's own path, made absolute without following a link at its end.
    const fs::path item = paths::standardized(given);
    struct stat itemInfo {};
    if (::lstat(item.c_str(), &itemInfo) != 0) {
        throw failure(TrashErrorKind::missing, item, errnoText(errno));
    }
    const fs::path trash = paths::standardized(folder_);
    const auto [itemEnd, trashAt] =
        std::mismatch(item.begin(), item.end(), trash.begin(), trash.end());
    if (itemEnd == item.end()) {
        throw failure(TrashErrorKind::notTrashable, item, {});
    }

    std::error_code error;
    fs::create_directories(trash.parent_path(), error);
    makeFolder(trash, item);
    makeFolder(trash / "files", item);
    makeFolder(trash / "info", item);
    struct stat trashInfo {};
    if (::stat((trash / "files").c_str(), &trashInfo) == 0 && trashInfo.st_dev != itemInfo.st_dev) {
        throw failure(TrashErrorKind::otherVolume, item, {});
    }

    const std::string record = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n",
                                           encodedPath(item), deletionDate(clock_->now()));
    for (int number = 1; number <= kMaxNameAttempts; ++number) {
        const std::string name = numberedName(item.filename(), number);
        const fs::path info = trash / "info" / (name + ".trashinfo");
        const fs::path destination = trash / "files" / name;
        // Creating the info file exclusively reserves the name against other programs.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw failure(TrashErrorKind::failed, item, info.string() + ": " + errnoText(errno));
        }
        const bool written = writeAll(fd, record);
        const int closeError = ::close(fd) == 0 ? 0 : errno;
        if (!written || closeError != 0) {
            fs::remove(info, error);
            throw failure(TrashErrorKind::failed, item, "could not write " + info.string());
        }
        struct stat existing {};
        if (::lstat(destination.c_str(), &existing) == 0) {
            // An item left without its info file: keep it, take the next name.
            fs::remove(info, error);
            continue;
        }
        // RENAME_NOREPLACE: a file that appeared in the slot meanwhile is never overwritten.
        if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) !=
            0) {
            const int moveError = errno;
            fs::remove(info, error);
            if (moveError == EEXIST) {
                continue;
            }
            throw failure(moveError == EXDEV ? TrashErrorKind::otherVolume : TrashErrorKind::failed,
                          item, errnoText(moveError));
        }
        return destination;
    }
    throw failure(TrashErrorKind::failed, item, "no free name in the Trash");
}

TrashFunction FreedesktopTrash::function() const {
    return [trash = *this](const fs::path& item) { return trash.trashItem(item); };
}

}  // namespace quellmark
