#include "QuellmarkCore/downloads/ArchiveUnpacker.hpp"

#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fmt/format.h>

#include <memory>
#include <string_view>
#include <system_error>

namespace quellmark::archive_unpacker {

namespace {

namespace fs = std::filesystem;

struct ArchiveReaderFree {
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};
struct ArchiveWriterFree {
    void operator()(archive* a) const noexcept { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReaderFree>;
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriterFree>;

std::string unpackErrorText(archive* a, const fs::path& file) {
    const char* message = archive_error_string(a);
    return fmt::format("the archive {} cannot be unpacked: {}", file.filename().string(),
                       message != nullptr ? message : "unknown error");
}

ArchiveReader openForReading(const fs::path& file, ArchiveFormat format) {
    ArchiveReader reader(archive_read_new());
    if (!reader) throw ExtractError::toolFailed("the archive reader cannot be created");
    archive_read_support_filter_all(reader.get());
    if (format == ArchiveFormat::zip) {
        archive_read_support_format_zip(reader.get());
    } else {
        archive_read_support_format_tar(reader.get());
        archive_read_support_format_gnutar(reader.get());
    }
    if (archive_read_open_filename(reader.get(), file.c_str(), 64 * 1024) != ARCHIVE_OK) {
        throw ExtractError::toolFailed(unpackErrorText(reader.get(), file));
    }
    return reader;
}

// Advances to the next entry; false at the end. Warnings (an unknown extended attribute, say) are
// not failures.
bool nextEntry(archive* reader, archive_entry** entry, const fs::path& file) {
    const int status = archive_read_next_header(reader, entry);
    if (status == ARCHIVE_EOF) return false;
    if (status < ARCHIVE_WARN) throw ExtractError::toolFailed(unpackErrorText(reader, file));
    return true;
}

std::string entryName(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) name = archive_entry_pathname_utf8(entry);
    return name != nullptr ? std::string(name) : std::string();
}

void stopIfCancelled(const ExtractCancellationTest& isCancelled) {
    if (isCancelled && isCancelled()) throw CancelledError();
}

// A link target, taken from the link's own folder, that stays inside the unpacked tree.
bool linkStaysInside(const std::string& name, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    const fs::path resolved = (fs::path(name).parent_path() / target).lexically_normal();
    if (resolved.empty()) return true;
    const auto first = *resolved.begin();
    return first != "..";
}

struct ScreenTotals {
    std::uint64_t entries = 0;
    std::uint64_t declaredBytes = 0;
};

// Everything that can be refused from the headers alone is refused here, before the first byte is
// written.
ScreenTotals screen(const fs::path& file, ArchiveFormat format,
                    const ExtractCancellationTest& isCancelled, const UnpackLimits& limits) {
    ArchiveReader reader = openForReading(file, format);
    ScreenTotals totals;
    archive_entry* entry = nullptr;
    while (nextEntry(reader.get(), &entry, file)) {
        stopIfCancelled(isCancelled);
        const std::string name = entryName(entry);
        if (name.empty()) throw ExtractError::toolFailed("the archive holds an entry without a name");
        rejectUnsafeEntries({name}, format);
        if (++totals.entries > limits.maxEntries) {
            throw ExtractError::toolFailed(
                fmt::format("the archive holds more than {} entries", limits.maxEntries));
        }
        if (const char* hardLink = archive_entry_hardlink(entry); hardLink != nullptr) {
            rejectUnsafeEntries({hardLink}, format);
        }
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || !linkStaysInside(name, target)) {
                throw ExtractError::toolFailed("the archive holds a link leading outside its folder: " +
                                               name);
            }
        } else if (type != AE_IFREG && type != AE_IFDIR && archive_entry_hardlink(entry) == nullptr) {
            throw ExtractError::toolFailed("the archive holds a device, FIFO or socket: " + name);
        }
        if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > 0) {
            totals.declaredBytes += static_cast<std::uint64_t>(archive_entry_size(entry));
            if (totals.declaredBytes > limits.maxBytes) {
                throw ExtractError::toolFailed(
                    fmt::format("the archive unpacks to more than {} bytes", limits.maxBytes));
            }
        }
        archive_read_data_skip(reader.get());
    }
    return totals;
}

void copyData(archive* reader, archive* writer, const fs::path& file, std::uint64_t& written,
              const ExtractCancellationTest& isCancelled, const UnpackLimits& limits) {
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) return;
        if (status < ARCHIVE_WARN) throw ExtractError::toolFailed(unpackErrorText(reader, file));
        stopIfCancelled(isCancelled);
        written += size;
        if (written > limits.maxBytes) {
            throw ExtractError::toolFailed(
                fmt::format("the archive unpacks to more than {} bytes", limits.maxBytes));
        }
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            throw ExtractError::toolFailed(unpackErrorText(writer, file));
        }
    }
}

}  // namespace

std::vector<std::string> entryNames(const fs::path& archive, ArchiveFormat format,
                                    const ExtractCancellationTest& isCancelled) {
    ArchiveReader reader = openForReading(archive, format);
    std::vector<std::string> names;
    archive_entry* entry = nullptr;
    while (nextEntry(reader.get(), &entry, archive)) {
        stopIfCancelled(isCancelled);
        names.push_back(entryName(entry));
        archive_read_data_skip(reader.get());
    }
    return names;
}

bool isUnsafeEntryName(const std::string& name) {
    if (!name.empty() && name.front() == '/') return true;
    std::string_view rest = name;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (piece == "..") return true;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

void rejectUnsafeEntries(const std::vector<std::string>& names, ArchiveFormat format) {
    for (const auto& name : names) {
        if (!isUnsafeEntryName(name)) continue;
        if (format == ArchiveFormat::zip) {
            throw ExtractError::toolFailed("the archive names an unsafe path: " + name);
        }
        throw ExtractError::toolFailed("unsafe archive entry: " + name);
    }
}

void unpack(const fs::path& archive, ArchiveFormat format, const fs::path& workDirectory,
            const ExtractCancellationTest& isCancelled, const DiskSpace& diskSpace,
            const UnpackLimits& limits) {
    const ScreenTotals totals = screen(archive, format, isCancelled, limits);
    if (const auto available = diskSpace.availableBytes(workDirectory);
        available && *available >= 0 && totals.declaredBytes > static_cast<std::uint64_t>(*available)) {
        throw ExtractError::toolFailed(fmt::format(
            "not enough free space to unpack: {} bytes needed, {} available", totals.declaredBytes,
            *available));
    }

    // A root without links in its path, so the writer's link checks see only what the archive made.
    const fs::path root = fs::canonical(workDirectory);
    ArchiveReader reader = openForReading(archive, format);
    ArchiveWriter writer(archive_write_disk_new());
    if (!writer) throw ExtractError::toolFailed("the archive writer cannot be created");
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    std::uint64_t written = 0;
    std::uint64_t entries = 0;
    archive_entry* entry = nullptr;
    while (nextEntry(reader.get(), &entry, archive)) {
        stopIfCancelled(isCancelled);
        // The archive is read a second time: what it says now is screened again, not trusted.
        const std::string name = entryName(entry);
        rejectUnsafeEntries({name}, format);
        if (++entries > limits.maxEntries) {
            throw ExtractError::toolFailed(
                fmt::format("the archive holds more than {} entries", limits.maxEntries));
        }
        const auto type = archive_entry_filetype(entry);
        const char* hardLink = archive_entry_hardlink(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || !linkStaysInside(name, target)) {
                throw ExtractError::toolFailed("the archive holds a link leading outside its folder: " +
                                               name);
            }
        } else if (type != AE_IFREG && type != AE_IFDIR && hardLink == nullptr) {
            throw ExtractError::toolFailed("the archive holds a device, FIFO or socket: " + name);
        }
        archive_entry_set_pathname(entry, (root / name).c_str());
        if (hardLink != nullptr) {
            rejectUnsafeEntries({hardLink}, format);
            archive_entry_set_hardlink(entry, (root / hardLink).c_str());
        }
        // Set-id and sticky bits never come out of a download.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            throw ExtractError::toolFailed(unpackErrorText(writer.get(), archive));
        }
        copyData(reader.get(), writer.get(), archive, written, isCancelled, limits);
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            throw ExtractError::toolFailed(unpackErrorText(writer.get(), archive));
        }
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
        throw ExtractError::toolFailed(unpackErrorText(writer.get(), archive));
    }
}

}  // namespace quellmark::archive_unpacker
