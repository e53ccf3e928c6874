#include "QuellmarkCore/models/ZipEntry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <span>

namespace quellmark {
namespace {

using Bytes = std::span<const std::uint8_t>;

// `offset + length <= limit`, without overflow.
constexpr bool fitsWithin(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

template <std::size_t Width>
std::optional<std::uint32_t> littleEndian(Bytes bytes, std::uint64_t offset) {
    if (!fitsWithin(offset, Width, bytes.size())) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < Width; ++i) {
        value |= std::uint32_t{bytes[static_cast<std::size_t>(offset) + i]} << (8 * i);
    }
    return value;
}
constexpr auto littleEndian16 = littleEndian<2>;
constexpr auto littleEndian32 = littleEndian<4>;

constexpr std::uint32_t kEndOfDirectorySignature = 0x06054B50;
constexpr std::uint32_t kDirectoryRecordSignature = 0x02014B50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kTailSize = kEndRecordSize + 0xFFFF;  // record and the longest comment
constexpr std::uint64_t kMaxDirectorySize = 8 * 1024 * 1024;
constexpr std::uint64_t kDirectoryRecordSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kCompressedAllowance = 64;

// An open archive; the descriptor is closed on every path (a failing close changes nothing).
class ArchiveFile {
  public:
    explicit ArchiveFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    ~ArchiveFile() { ::close(fd_); }

    std::uint64_t size() const { return size_; }

    // Exactly `length` bytes at `offset`, inside the size taken when the file was opened.
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset,
                                                  std::uint64_t length) const {
        if (!fitsWithin(offset, length, size_) ||
            offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return std::nullopt;  // an error, or the file shrank under us
            }
            done += static_cast<std::size_t>(n);
        }
        return bytes;
    }

  private:
    int fd_;
    std::uint64_t size_;
};

std::optional<std::vector<std::uint8_t>> inflateRaw(const std::vector<std::uint8_t>& input,
                                                    std::uint64_t expectedSize) {
    if (expectedSize > std::numeric_limits<uInt>::max() ||
        input.size() > std::numeric_limits<uInt>::max()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> output(static_cast<std::size_t>(expectedSize));
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {  // negative bits: no zlib or gzip wrapper
        return std::nullopt;
    }
    // zlib does not write through next_in; the cast only satisfies its older signature.
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool filled = stream.avail_out == 0;
    inflateEnd(&stream);
    // Only a stream that fills the stated size counts; one that ends early or is corrupt before
    // that point does not.
    if (!filled || (status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR)) {
        return std::nullopt;
    }
    return output;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ZipEntry::read(std::string_view name,
                                                        const std::filesystem::path& archive,
                                                        std::size_t limit) {
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    const ArchiveFile file(fd, static_cast<std::uint64_t>(info.st_size));
    if (file.size() < kEndRecordSize) {
        return std::nullopt;
    }

    // The end-of-central-directory record: the last one whose comment reaches exactly the end.
    const std::uint64_t tailSize = std::min(kTailSize, file.size());
    const std::uint64_t tailStart = file.size() - tailSize;
    const auto tail = file.read(tailStart, tailSize);
    if (!tail) {
        return std::nullopt;
    }
    std::optional<std::size_t> recordAt;
    for (std::size_t pos = tail->size() - kEndRecordSize + 1; pos-- > 0;) {
        if (littleEndian32(*tail, pos) != kEndOfDirectorySignature) {
            continue;
        }
        const auto commentLength = littleEndian16(*tail, pos + 20);
        if (commentLength && pos + kEndRecordSize + *commentLength == tail->size()) {
            recordAt = pos;
            break;
        }
    }
    if (!recordAt) {
        return std::nullopt;
    }
    const std::size_t r = *recordAt;
    const auto thisDisk = littleEndian16(*tail, r + 4);
    const auto directoryDisk = littleEndian16(*tail, r + 6);
    const auto total = littleEndian16(*tail, r + 10);
    const auto directorySize = littleEndian32(*tail, r + 12);
    const auto directoryOffset = littleEndian32(*tail, r + 16);
    if (!thisDisk || !directoryDisk || !total || !directorySize || !directoryOffset ||
        *thisDisk != 0 || *directoryDisk != 0 || *total == 0xFFFF ||
        *directorySize > kMaxDirectorySize || *directoryOffset == 0xFFFFFFFF ||
        !fitsWithin(*directoryOffset, *directorySize, tailStart + r)) {
        return std::nullopt;  // split, ZIP64, or a directory that overlaps the record
    }

    const auto directory = file.read(*directoryOffset, *directorySize);
    if (!directory) {
        return std::nullopt;
    }
    const std::uint64_t directoryLength = directory->size();
    std::optional<std::uint64_t> found;
    std::uint64_t at = 0;
    for (std::uint32_t index = 0; index < *total; ++index) {
        if (!fitsWithin(at, kDirectoryRecordSize, directoryLength) ||
            littleEndian32(*directory, at) != kDirectoryRecordSignature) {
            return std::nullopt;
        }
        const std::uint64_t nameLength = *littleEndian16(*directory, at + 28);
        const std::uint64_t extraLength = *littleEndian16(*directory, at + 30);
        const std::uint64_t commentLength = *littleEndian16(*directory, at + 32);
        if (!fitsWithin(at + kDirectoryRecordSize, nameLength, directoryLength)) {
            return std::nullopt;
        }
        const auto* namePtr =
            reinterpret_cast<const char*>(directory->data() + at + kDirectoryRecordSize);
        if (std::string_view(namePtr, nameLength) == name) {
            found = at;
            break;
        }
        at += kDirectoryRecordSize + nameLength + extraLength + commentLength;
    }
    if (!found) {
        return std::nullopt;
    }

    const std::uint64_t entry = *found;
    const std::uint16_t method = *littleEndian16(*directory, entry + 10);
    const std::uint64_t compressedSize = *littleEndian32(*directory, entry + 20);
    const std::uint64_t uncompressedSize = *littleEndian32(*directory, entry + 24);
    const std::uint64_t localOffset = *littleEndian32(*directory, entry + 42);
    if (uncompressedSize > limit ||
        (compressedSize > kCompressedAllowance && compressedSize - kCompressedAllowance > limit)) {
        return std::nullopt;
    }

    const auto local = file.read(localOffset, kLocalHeaderSize);
    if (!local || littleEndian32(*local, 0) != kLocalHeaderSignature) {
        return std::nullopt;
    }
    // The local header only places the data; sizes come from the directory, so entries written
    // with a trailing data descriptor read correctly.
    const std::uint64_t dataStart =
        localOffset + kLocalHeaderSize + *littleEndian16(*local, 26) + *littleEndian16(*local, 28);
    const auto data = file.read(dataStart, compressedSize);
    if (!data) {
        return std::nullopt;
    }

    switch (method) {
        case 8:
            if (uncompressedSize == 0) {
                return std::vector<std::uint8_t>{};
            }
            return inflateRaw(*data, uncompressedSize);
        case 0:
            if (compressedSize != uncompressedSize) {
                return std::nullopt;
            }
            return data;
        default:
            return std::nullopt;
    }
}

}  // namespace quellmark
