#include "QuellmarkCore/support/AtomicFile.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <utility>

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {
namespace fs = std::filesystem;

namespace {

std::string errnoText(int error) {
    return std::strerror(error);
}

std::string sentence(std::string_view english, const fs::path& path) {
    return fmt::format(fmt::runtime(tr(english)), path.string());
}

FileError writeError(const fs::path& path, std::string cause) {
    return FileError(FileErrorKind::writeFailed,
                     sentence("The file “{}” could not be saved.", path), std::move(cause));
}

// Closes on scope exit unless released.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

std::string randomSuffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string suffix(8, 'x');
    for (auto& c : suffix) {
        c = kAlphabet[pick(generator)];
    }
    return suffix;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        // The new file is already in place; only its survival of a power cut is less certain.
        Log::engine().error("could not flush folder {} after saving: {}", folder.string(),
                            errnoText(errno));
    }
}

void writeBytes(const fs::path& path, const char* data, std::size_t size, Durability durability) {
    if (path.filename().empty()) {
        throw writeError(path, "no file name");
    }
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        throw writeError(path, "creating the folder: " + ec.message());
    }

    // Keep the permission bits of the file being replaced.
    std::optional<mode_t> keptMode;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        keptMode = existing.st_mode & 07777;
    }

    fs::path temporary;
    int rawFd = -1;
    for (int attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
        // A short prefix of the name keeps the temporary name within the file system's limit.
        temporary =
            folder / ("." + path.filename().string().substr(0, 200) + ".tmp-" + randomSuffix());
        rawFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (rawFd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (rawFd < 0) {
        throw writeError(path, "creating a temporary file: " + errnoText(errno));
    }
    Descriptor fd(rawFd);
    auto fail = [&](const std::string& what) {
        const int error = errno;
        ::close(fd.release());
        ::unlink(temporary.c_str());
        return writeError(path, what + ": " + errnoText(error));
    };
    if (keptMode && ::fchmod(fd.get(), *keptMode) != 0) {
        throw fail("setting permissions");
    }
    if (!writeAll(fd.get(), data, size)) {
        throw fail("writing");
    }
    if (durability == Durability::synced && ::fsync(fd.get()) != 0) {
        throw fail("flushing");
    }
    if (::close(fd.release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw writeError(path, "closing: " + errnoText(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw writeError(path, "renaming into place: " + errnoText(error));
    }
    if (durability == Durability::synced) {
        syncFolder(folder);
    }
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

void writeFileAtomically(const fs::path& path, std::string_view bytes, Durability durability) {
    writeBytes(path, bytes.data(), bytes.size(), durability);
}

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                         Durability durability) {
    writeBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), durability);
}

std::string readFile(const fs::path& path, std::uintmax_t maxBytes) {
    // O_NONBLOCK so that a FIFO at the path cannot hang the open; it is refused below.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            throw FileError(FileErrorKind::notFound,
                            sentence("The file “{}” could not be found.", path), errnoText(error));
        }
        throw FileError(FileErrorKind::unreadable,
                        sentence("The file “{}” could not be read.", path), errnoText(error));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw FileError(FileErrorKind::unreadable,
                        sentence("The file “{}” could not be read.", path), errnoText(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(FileErrorKind::unreadable,
                        sentence("“{}” is not a file that can be read.", path),
                        S_ISDIR(info.st_mode) ? "a folder" : "not a regular file");
    }
    const auto tooLarge = [&] {
        return FileError(FileErrorKind::tooLarge, sentence("The file “{}” is too large.", path),
                         fmt::format("more than {} bytes", maxBytes));
    };
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        throw tooLarge();
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileErrorKind::unreadable,
                            sentence("The file “{}” could not be read.", path), errnoText(errno));
        }
        if (got == 0) {
            break;
        }
        if (content.size() + static_cast<std::size_t>(got) > maxBytes) {
            throw tooLarge();
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

std::optional<std::string> readFileIfSmall(const fs::path& path, std::uintmax_t maxBytes) {
    // Most callers probe for files that usually are not there: answer those without building
    // and throwing an error.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    try {
        return readFile(path, maxBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

fs::path moveAside(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        const int error = errno;
        throw FileError(error == ENOENT || error == ENOTDIR ? FileErrorKind::notFound
                                                            : FileErrorKind::moveFailed,
                        sentence("The file “{}” could not be found.", path), errnoText(error));
    }
    const std::string base = path.filename().string() + ".unreadable-" + timestamp();
    for (int counter = 1; counter < 1000; ++counter) {
        const fs::path aside =
            path.parent_path() / (counter == 1 ? base : fmt::format("{}-{}", base, counter));
        // RENAME_NOREPLACE makes "never replace an earlier aside file" hold even against a race.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            Log::engine().notice("moved unreadable file aside to {}", aside.string());
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: check, then rename.
            struct stat other {};
            if (::lstat(aside.c_str(), &other) == 0) {
                continue;
            }
            if (::rename(path.c_str(), aside.c_str()) == 0) {
                Log::engine().notice("moved unreadable file aside to {}", aside.string());
                return aside;
            }
        }
        break;
    }
    throw FileError(FileErrorKind::moveFailed,
                    sentence("The file “{}” could not be moved aside.", path), errnoText(errno));
}

}  // namespace quellmark
