#include "QuellmarkCore/downloads/ArchiveUnpacker.hpp"

#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <set>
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

// What a reader's failure says: the archive as downloaded is damaged or incomplete (a body cut
// short, or joined from two files), the name it was saved under and where in it reading stopped.
std::string damagedArchiveText(archive* reader, const fs::path& file, const std::string& entry) {
    const char* message = archive_error_string(reader);
    const std::string where = entry.empty() ? std::string("before its first entry")
                                            : fmt::format("at the entry \"{}\"", entry);
    std::string text =
        fmt::format("the downloaded archive {} is damaged or incomplete: reading stopped {}",
                    file.filename().string(), where);
    if (message != nullptr && *message != '\0')
        text += fmt::format(" ({})", message);
    return text;
}

ArchiveReader openForReading(const fs::path& file, ArchiveFormat format) {
    ArchiveReader reader(archive_read_new());
    if (!reader)
        throw ExtractError::toolFailed("the archive reader cannot be created");
    archive_read_support_filter_all(reader.get());
    if (format == ArchiveFormat::zip) {
        archive_read_support_format_zip(reader.get());
    } else {
        archive_read_support_format_tar(reader.get());
        archive_read_support_format_gnutar(reader.get());
    }
    if (archive_read_open_filename(reader.get(), file.c_str(), 64 * 1024) != ARCHIVE_OK) {
        throw ExtractError::toolFailed(damagedArchiveText(reader.get(), file, {}));
    }
    return reader;
}

// Advances to the next entry; false at the end. Warnings (an unknown extended attribute, say) are
// not failures. `previous` is the entry read last, for the failure's text.
bool nextEntry(archive* reader, archive_entry** entry, const fs::path& file,
               const std::string& previous) {
    const int status = archive_read_next_header(reader, entry);
    if (status == ARCHIVE_EOF)
        return false;
    if (status < ARCHIVE_WARN)
        throw ExtractError::toolFailed(damagedArchiveText(reader, file, previous));
    return true;
}

std::string entryName(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr)
        name = archive_entry_pathname_utf8(entry);
    return name != nullptr ? std::string(name) : std::string();
}

void stopIfCancelled(const ExtractCancellationTest& isCancelled) {
    if (isCancelled && isCancelled())
        throw CancelledError();
}

// A link target, taken from the link's own folder, that stays inside the unpacked tree.
bool linkStaysInside(const std::string& name, const std::string& target) {
    if (target.empty() || target.front() == '/')
        return false;
    const fs::path resolved = (fs::path(name).parent_path() / target).lexically_normal();
    if (resolved.empty())
        return true;
    const auto first = *resolved.begin();
    return first != "..";
}

struct ScreenTotals {
    std::uint64_t entries = 0;
    std::uint64_t declaredBytes = 0;
};

std::string normalName(const std::string& name) {
    std::string normal = fs::path(name).lexically_normal().string();
    while (!normal.empty() && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// A hard link gives a second name to what an earlier entry made; to a link, it would place that
// link's relative target somewhere else, where it may lead out.
void rejectHardLinkToLink(const char* hardLink, const std::set<std::string>& links,
                          const std::string& name) {
    if (hardLink != nullptr && links.count(normalName(hardLink)) != 0) {
        throw ExtractError::toolFailed("the archive holds a hard link to a link: " + name);
    }
}

std::uint64_t archiveBytes(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

std::string bytesCapText(std::uint64_t cap) {
    return fmt::format("the archive unpacks to more than {} bytes", cap);
}

// Everything that can be refused from the headers alone is refused here, before the first byte is
// written.
ScreenTotals screen(const fs::path& file, ArchiveFormat format,
                    const ExtractCancellationTest& isCancelled, const UnpackLimits& limits,
                    std::uint64_t cap) {
    ArchiveReader reader = openForReading(file, format);
    ScreenTotals totals;
    std::set<std::string> links;
    std::string previous;
    archive_entry* entry = nullptr;
    while (nextEntry(reader.get(), &entry, file, previous)) {
        stopIfCancelled(isCancelled);
        const std::string name = entryName(entry);
        if (name.empty())
            throw ExtractError::toolFailed("the archive holds an entry without a name");
        previous = name;
        rejectUnsafeEntries({name}, format);
        if (++totals.entries > limits.maxEntries) {
            throw ExtractError::toolFailed(
                fmt::format("the archive holds more than {} entries", limits.maxEntries));
        }
        if (const char* hardLink = archive_entry_hardlink(entry); hardLink != nullptr) {
            rejectUnsafeEntries({hardLink}, format);
            rejectHardLinkToLink(hardLink, links, name);
        }
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK)
            links.insert(normalName(name));
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || !linkStaysInside(name, target)) {
                throw ExtractError::toolFailed(
                    "the archive holds a link leading outside its folder: " + name);
            }
        } else if (type != AE_IFREG && type != AE_IFDIR &&
                   archive_entry_hardlink(entry) == nullptr) {
            throw ExtractError::toolFailed("the archive holds a device, FIFO or socket: " + name);
        }
        if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > 0) {
            totals.declaredBytes += static_cast<std::uint64_t>(archive_entry_size(entry));
            if (totals.declaredBytes > cap)
                throw ExtractError::toolFailed(bytesCapText(cap));
        }
        if (archive_read_data_skip(reader.get()) < ARCHIVE_WARN) {
            throw ExtractError::toolFailed(damagedArchiveText(reader.get(), file, name));
        }
    }
    return totals;
}

std::string freeSpaceText(std::uint64_t needed, std::int64_t available, std::int64_t floor) {
    return fmt::format(
        "not enough free space to unpack: {} bytes needed, {} available, {} kept free "
        "(No space left on device)",
        needed, available, floor);
}

// The volume still holds `needed` bytes above the floor (a volume that cannot be asked passes).
void requireSpace(const DiskSpace& diskSpace, const fs::path& folder, std::uint64_t needed,
                  const UnpackLimits& limits) {
    const auto available = diskSpace.availableBytes(folder);
    if (!available)
        return;
    const std::int64_t above = *available - limits.minimumFreeBytes;
    if (above < 0 || needed > static_cast<std::uint64_t>(above)) {
        throw ExtractError::toolFailed(freeSpaceText(needed, *available, limits.minimumFreeBytes));
    }
}

struct WriteCount {
    std::uint64_t written = 0;
    std::uint64_t sinceSpaceCheck = 0;
};

void copyData(archive* reader, archive* writer, const fs::path& file, const std::string& name,
              WriteCount& count, const ExtractCancellationTest& isCancelled,
              const UnpackLimits& limits, std::uint64_t cap, const DiskSpace& diskSpace,
              const fs::path& root) {
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return;
        // A warning while reading an entry's bytes is a checksum that does not match them.
        if (status < ARCHIVE_OK)
            throw ExtractError::toolFailed(damagedArchiveText(reader, file, name));
        stopIfCancelled(isCancelled);
        count.written += size;
        if (count.written > cap)
            throw ExtractError::toolFailed(bytesCapText(cap));
        count.sinceSpaceCheck += size;
        if (count.sinceSpaceCheck >= limits.spaceCheckBytes) {
            // Declared sizes may lie: the floor is asked for again as the bytes land.
            count.sinceSpaceCheck = 0;
            requireSpace(diskSpace, root, 0, limits);
        }
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            throw ExtractError::toolFailed(unpackErrorText(writer, file));
        }
    }
}

std::deque<std::string> linkPieces(std::string_view text) {
    std::deque<std::string> pieces;
    while (!text.empty()) {
        const auto slash = text.find('/');
        const std::string_view piece = text.substr(0, slash);
        if (!piece.empty() && piece != ".")
            pieces.emplace_back(piece);
        if (slash == std::string_view::npos)
            break;
        text.remove_prefix(slash + 1);
    }
    return pieces;
}

// The unpacked tree, checked as it landed: every link stays inside through its whole chain, and
// nothing is writable by others or keeps set-id or sticky bits (the umask may have let them in,
// and folders the writer made for entries take no mode from the archive).
void checkUnpackedTree(const fs::path& root) {
    if (const auto leaving = linkLeading(root)) {
        throw ExtractError::toolFailed("the archive holds a link leading outside its folder: " +
                                       *leaving);
    }
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec)
        throw ExtractError::toolFailed("the unpacked archive cannot be read: " + ec.message());
    for (const auto end = fs::recursive_directory_iterator(); it != end; it.increment(ec)) {
        if (ec)
            throw ExtractError::toolFailed("the unpacked archive cannot be read: " + ec.message());
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        if ((info.st_mode & 07022) != 0)
            ::chmod(it->path().c_str(), info.st_mode & 0755);
    }
}

}  // namespace

std::vector<std::string> entryNames(const fs::path& archive, ArchiveFormat format,
                                    const ExtractCancellationTest& isCancelled) {
    ArchiveReader reader = openForReading(archive, format);
    std::vector<std::string> names;
    archive_entry* entry = nullptr;
    while (nextEntry(reader.get(), &entry, archive, names.empty() ? std::string() : names.back())) {
        stopIfCancelled(isCancelled);
        names.push_back(entryName(entry));
        archive_read_data_skip(reader.get());
    }
    return names;
}

bool isUnsafeEntryName(const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return true;
    std::string_view rest = name;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (piece == "..")
            return true;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

void rejectUnsafeEntries(const std::vector<std::string>& names, ArchiveFormat format) {
    for (const auto& name : names) {
        if (!isUnsafeEntryName(name))
            continue;
        if (format == ArchiveFormat::zip) {
            throw ExtractError::toolFailed("the archive names an unsafe path: " + name);
        }
        throw ExtractError::toolFailed("unsafe archive entry: " + name);
    }
}

bool resolvesInside(const fs::path& root, const fs::path& relative, bool absoluteTargetsRooted) {
    const std::string base = root.string();
    std::vector<std::string> current;
    std::deque<std::string> pending = linkPieces(relative.string());
    int hops = 0;
    while (!pending.empty()) {
        const std::string piece = std::move(pending.front());
        pending.pop_front();
        if (piece == "..") {
            if (current.empty())
                return false;
            current.pop_back();
            continue;
        }
        fs::path here = root;
        for (const auto& part : current)
            here /= part;
        here /= piece;
        struct stat info {};
        if (::lstat(here.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            // Something that is not a link, or nothing: the rest is taken by name, and the system
            // would fail where the walk goes on, so it can only be stricter.
            current.push_back(piece);
            continue;
        }
        if (++hops > 40)
            return true;
        std::error_code ec;
        const std::string target = fs::read_symlink(here, ec).string();
        if (ec)
            return false;
        std::deque<std::string> next;
        if (!target.empty() && target.front() == '/') {
            if (!absoluteTargetsRooted)
                return false;
            if (target != base && target.rfind(base + "/", 0) != 0)
                return false;
            next = linkPieces(std::string_view(target).substr(base.size()));
            current.clear();
        } else {
            next = linkPieces(target);
        }
        pending.insert(pending.begin(), next.begin(), next.end());
    }
    return true;
}

std::optional<std::string> linkLeading(const fs::path& root, bool absoluteTargetsRooted) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec)
        return std::string();
    for (const auto end = fs::recursive_directory_iterator(); it != end; it.increment(ec)) {
        if (ec)
            return std::string();
        if (!it->is_symlink(ec))
            continue;
        const fs::path relative = it->path().lexically_relative(root);
        if (!resolvesInside(root, relative, absoluteTargetsRooted))
            return relative.string();
    }
    return std::nullopt;
}

void unpack(const fs::path& archive, ArchiveFormat format, const fs::path& workDirectory,
            const ExtractCancellationTest& isCancelled, const DiskSpace& diskSpace,
            const UnpackLimits& limits) {
    const std::uint64_t cap = limits.byteCap(archiveBytes(archive));
    const ScreenTotals totals = screen(archive, format, isCancelled, limits, cap);
    requireSpace(diskSpace, workDirectory, totals.declaredBytes, limits);

    // A root without links in its path, so the writer's link checks see only what the archive made.
    const fs::path root = fs::canonical(workDirectory);
    ArchiveReader reader = openForReading(archive, format);
    ArchiveWriter writer(archive_write_disk_new());
    if (!writer)
        throw ExtractError::toolFailed("the archive writer cannot be created");
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    WriteCount count;
    std::uint64_t entries = 0;
    std::set<std::string> links;
    std::string previous;
    archive_entry* entry = nullptr;
    while (nextEntry(reader.get(), &entry, archive, previous)) {
        stopIfCancelled(isCancelled);
        // The archive is read a second time: what it says now is screened again, not trusted.
        const std::string name = entryName(entry);
        previous = name;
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
                throw ExtractError::toolFailed(
                    "the archive holds a link leading outside its folder: " + name);
            }
            links.insert(normalName(name));
        } else if (type != AE_IFREG && type != AE_IFDIR && hardLink == nullptr) {
            throw ExtractError::toolFailed("the archive holds a device, FIFO or socket: " + name);
        }
        archive_entry_set_pathname(entry, (root / name).c_str());
        if (hardLink != nullptr) {
            rejectUnsafeEntries({hardLink}, format);
            rejectHardLinkToLink(hardLink, links, name);
            // The system follows links on the way to a hard link's target: through one, the
            // new name could be given to a file outside the folder.
            fs::path step = root;
            for (const auto& piece : fs::path(hardLink).lexically_normal()) {
                if (piece.empty() || piece == ".")
                    continue;
                step /= piece;
                struct stat linked {};
                if (::lstat(step.c_str(), &linked) == 0 && S_ISLNK(linked.st_mode)) {
                    throw ExtractError::toolFailed("the archive holds a hard link to a link: " +
                                                   name);
                }
            }
            archive_entry_set_hardlink(entry, (root / hardLink).c_str());
        }
        // Set-id, sticky, group-write and other-write bits never come out of a download.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            throw ExtractError::toolFailed(unpackErrorText(writer.get(), archive));
        }
        copyData(reader.get(), writer.get(), archive, name, count, isCancelled, limits, cap,
                 diskSpace, root);
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            throw ExtractError::toolFailed(unpackErrorText(writer.get(), archive));
        }
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
        throw ExtractError::toolFailed(unpackErrorText(writer.get(), archive));
    }
    checkUnpackedTree(root);
}

}  // namespace quellmark::archive_unpacker

namespace quellmark {

std::uint64_t UnpackLimits::byteCap(std::uint64_t archiveBytes) const noexcept {
    const std::uint64_t ratio =
        maxExpansion != 0 && archiveBytes > std::numeric_limits<std::uint64_t>::max() / maxExpansion
            ? std::numeric_limits<std::uint64_t>::max()
            : archiveBytes * maxExpansion;
    return std::min(maxBytes, std::max(ratio, expansionAllowanceBytes));
}

}  // namespace quellmark
