#include "QuellmarkCore/models/CappedFileRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quellmark::capped_read {
namespace {

// Reads up to `limit` bytes; nullopt on an error. Non-blocking, so a pipe without a writer ends
// the read rather than hanging the scan.
std::optional<std::string> readUpTo(const std::filesystem::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    while (bytes.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            break;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (failed) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<std::string> readWithinLimit(const std::filesystem::path& path, FileLimit limit) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (limit.mustBeRegularFile && !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > limit.maxBytes) {
        return std::nullopt;
    }
    // One byte more than allowed tells a file that grew (or a link to something larger) apart.
    auto bytes = readUpTo(path, static_cast<std::size_t>(limit.maxBytes) + 1);
    if (!bytes || bytes->size() > limit.maxBytes) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> readPrefix(const std::filesystem::path& path, std::size_t maxBytes) {
    auto bytes = readUpTo(path, maxBytes);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace quellmark::capped_read
