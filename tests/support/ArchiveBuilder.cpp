#include "tests/support/ArchiveBuilder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

namespace quellmark::testing {

namespace fs = std::filesystem;

namespace {

// 2024-01-01T00:00:00Z: every entry carries it, so equal input gives equal bytes.
constexpr std::time_t kEntryTime = 1'704'067'200;

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_write_free)>;
using EntryPtr = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

la_ssize_t appendTo(archive*, void* client, const void* buffer, size_t length) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

void check(archive* writer, int status, const std::string& what) {
    if (status < ARCHIVE_WARN) {
        const char* message = archive_error_string(writer);
        throw std::runtime_error("ArchiveBuilder: " + what + ": " + (message ? message : "failed"));
    }
}

void addFilter(archive* writer, ArchiveCompression compression) {
    switch (compression) {
        case ArchiveCompression::none:
            check(writer, archive_write_add_filter_none(writer), "no filter");
            break;
        case ArchiveCompression::gzip:
            check(writer, archive_write_add_filter_gzip(writer), "gzip");
            // No write time in the gzip header, so the same input always gives the same bytes.
            check(writer, archive_write_set_filter_option(writer, "gzip", "timestamp", nullptr),
                  "gzip without a timestamp");
            break;
        case ArchiveCompression::bzip2:
            check(writer, archive_write_add_filter_bzip2(writer), "bzip2");
            break;
        case ArchiveCompression::xz:
            check(writer, archive_write_add_filter_xz(writer), "xz");
            break;
    }
}

std::uint32_t little(const std::string& bytes, std::size_t at, int width) {
    if (at + static_cast<std::size_t>(width) > bytes.size()) {
        throw std::runtime_error("ArchiveBuilder: zip record out of bounds");
    }
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

void putLittle32(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void putOctal(std::string& bytes, std::size_t at, std::size_t width, std::uint64_t value,
              bool terminated) {
    const std::size_t digits = terminated ? width - 1 : width;
    for (std::size_t i = 0; i < digits; ++i) {
        bytes[at + digits - 1 - i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    if (terminated) {
        bytes[at + digits] = '\0';
    }
}

std::uint64_t octal(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = at; i < at + width && i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '7') {
            value = value * 8 + static_cast<std::uint64_t>(c - '0');
        } else if (c != ' ' || value != 0) {
            break;
        }
    }
    return value;
}

void patchZip(std::string& zip, const std::map<std::string, std::uint64_t>& declared) {
    const auto end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) {
        throw std::runtime_error("ArchiveBuilder: no zip directory");
    }
    const std::uint32_t count = little(zip, end + 10, 2);
    std::size_t at = little(zip, end + 16, 4);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint32_t compressed = little(zip, at + 20, 4);
        const std::uint32_t nameLength = little(zip, at + 28, 2);
        const std::size_t recordLength =
            46 + nameLength + little(zip, at + 30, 2) + little(zip, at + 32, 2);
        const std::string name = zip.substr(at + 46, nameLength);
        if (const auto lie = declared.find(name); lie != declared.end()) {
            putLittle32(zip, at + 24, lie->second);
            const std::size_t local = little(zip, at + 42, 4);
            putLittle32(zip, local + 22, lie->second);
            if (little(zip, local + 6, 2) & 0x8) {  // sizes follow the data in a descriptor
                std::size_t descriptor = local + 30 + little(zip, local + 26, 2) +
                                         little(zip, local + 28, 2) + compressed;
                if (zip.compare(descriptor, 4, "PK\x07\x08", 4) == 0) {
                    descriptor += 4;
                }
                putLittle32(zip, descriptor + 8, lie->second);
            }
        }
        at += recordLength;
    }
}

void patchTar(std::string& tar, const std::map<std::string, std::uint64_t>& declared) {
    std::string longName;
    for (std::size_t at = 0; at + 512 <= tar.size();) {
        if (std::all_of(tar.begin() + static_cast<std::ptrdiff_t>(at),
                        tar.begin() + static_cast<std::ptrdiff_t>(at + 512),
                        [](char c) { return c == '\0'; })) {
            break;
        }
        const std::uint64_t size = octal(tar, at + 124, 12);
        const char type = tar[at + 156];
        std::string name = tar.substr(at, 100).c_str();
        const std::string prefix = tar.substr(at + 345, 155).c_str();
        if (tar.compare(at + 257, 5, "ustar") == 0 && !prefix.empty()) {
            name = prefix + "/" + name;
        }
        if (type == 'x') {
            // A pax header: its "path" record names the next entry in full.
            const std::string records = tar.substr(at + 512, size);
            if (const auto path = records.find(" path="); path != std::string::npos) {
                const auto stop = records.find('\n', path);
                longName = records.substr(path + 6, stop - path - 6);
            }
        } else {
            if (!longName.empty()) {
                name = std::exchange(longName, {});
            }
            if (const auto lie = declared.find(name); lie != declared.end()) {
                putOctal(tar, at + 124, 12, lie->second, true);
                std::fill_n(tar.begin() + static_cast<std::ptrdiff_t>(at + 148), 8, ' ');
                unsigned sum = 0;
                for (std::size_t i = at; i < at + 512; ++i) {
                    sum += static_cast<unsigned char>(tar[i]);
                }
                putOctal(tar, at + 148, 7, sum, true);
            }
        }
        at += 512 + (size + 511) / 512 * 512;
    }
}

void patchCpio(std::string& cpio, const std::map<std::string, std::uint64_t>& declared) {
    // The portable ASCII ("odc") layout: 76 header bytes, the name with its NUL, the data.
    for (std::size_t at = 0; at + 76 <= cpio.size() && cpio.compare(at, 6, "070707") == 0;) {
        const std::uint64_t nameSize = octal(cpio, at + 59, 6);
        const std::uint64_t size = octal(cpio, at + 65, 11);
        const std::string name = cpio.substr(at + 76, nameSize).c_str();
        if (name == "TRAILER!!!") {
            break;
        }
        if (const auto lie = declared.find(name); lie != declared.end()) {
            putOctal(cpio, at + 65, 11, lie->second, false);
        }
        at += 76 + nameSize + size;
    }
}

}  // namespace

ArchiveBuilder::ArchiveBuilder(ArchiveKind kind, ArchiveCompression compression)
    : kind_(kind), compression_(compression) {
    if (compression != ArchiveCompression::none && kind != ArchiveKind::tar &&
        kind != ArchiveKind::cpio) {
        throw std::logic_error("ArchiveBuilder: only tar and cpio are compressed as a whole");
    }
}

ArchiveBuilder& ArchiveBuilder::file(std::string name, std::string bytes, unsigned mode) {
    entries_.push_back(
        {.type = Type::file, .name = std::move(name), .bytes = std::move(bytes), .mode = mode});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::directory(std::string name, unsigned mode) {
    entries_.push_back({.type = Type::directory, .name = std::move(name), .mode = mode});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::symlink(std::string name, std::string target) {
    entries_.push_back({.type = Type::symlink,
                        .name = std::move(name),
                        .mode = 0755,
                        .target = std::move(target)});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::hardLink(std::string name, std::string target) {
    if (kind_ == ArchiveKind::zip) {
        throw std::logic_error("ArchiveBuilder: zip has no hard links");
    }
    entries_.push_back({.type = Type::hardLink,
                        .name = std::move(name),
                        .mode = 0644,
                        .target = std::move(target)});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::device(std::string name, unsigned major, unsigned minor,
                                       bool block) {
    if (kind_ == ArchiveKind::zip) {
        throw std::logic_error("ArchiveBuilder: zip has no device nodes");
    }
    entries_.push_back({.type = Type::device,
                        .name = std::move(name),
                        .mode = 0644,
                        .major = major,
                        .minor = minor,
                        .block = block});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::tree(const fs::path& source, std::string name) {
    const auto status = fs::symlink_status(source);
    const auto mode = static_cast<unsigned>(status.permissions() & fs::perms::mask);
    if (fs::is_symlink(status)) {
        return symlink(std::move(name), fs::read_symlink(source).string());
    }
    if (fs::is_directory(status)) {
        directory(name, mode);
        std::vector<fs::path> children;
        for (const auto& child : fs::directory_iterator(source)) {
            children.push_back(child.path());
        }
        std::ranges::sort(children);
        for (const auto& child : children) {
            tree(child, name + "/" + child.filename().string());
        }
        return *this;
    }
    std::ifstream in(source, std::ios::binary);
    return file(std::move(name), std::string(std::istreambuf_iterator<char>(in), {}), mode);
}

ArchiveBuilder& ArchiveBuilder::declaredSize(const std::string& name, std::uint64_t declared) {
    if (kind_ == ArchiveKind::xar || kind_ == ArchiveKind::iso9660) {
        throw std::logic_error("ArchiveBuilder: declared sizes are for zip, tar and cpio");
    }
    declared_[name] = declared;
    return *this;
}

std::string ArchiveBuilder::uncompressed() const {
    std::string out;
    ArchivePtr writer(archive_write_new(), archive_write_free);
    switch (kind_) {
        case ArchiveKind::zip:
            check(writer.get(), archive_write_set_format_zip(writer.get()), "zip");
            break;
        case ArchiveKind::tar:
            check(writer.get(), archive_write_set_format_pax_restricted(writer.get()), "tar");
            break;
        case ArchiveKind::xar:
            check(writer.get(), archive_write_set_format_xar(writer.get()), "xar");
            break;
        case ArchiveKind::cpio:
            check(writer.get(), archive_write_set_format_cpio(writer.get()), "cpio");
            break;
        case ArchiveKind::iso9660:
            check(writer.get(), archive_write_set_format_iso9660(writer.get()), "iso9660");
            // Strict Rock Ridge keeps modes and owners as given rather than tidying them.
            check(writer.get(),
                  archive_write_set_format_option(writer.get(), "iso9660", "rockridge", "strict"),
                  "rock ridge");
            break;
    }
    check(writer.get(), archive_write_add_filter_none(writer.get()), "no filter");
    // No padding to a block size: the archive ends where its format says.
    check(writer.get(), archive_write_set_bytes_in_last_block(writer.get(), 1), "block size");
    check(writer.get(), archive_write_open(writer.get(), &out, nullptr, appendTo, nullptr), "open");
    la_int64_t inode = 0;
    for (const Entry& entry : entries_) {
        EntryPtr header(archive_entry_new(), archive_entry_free);
        // Distinct inode numbers: readers of xar and cpio take entries that share one for links.
        archive_entry_set_ino64(header.get(), ++inode);
        archive_entry_set_nlink(header.get(), 1);
        archive_entry_set_pathname(header.get(), entry.name.c_str());
        archive_entry_set_mtime(header.get(), kEntryTime, 0);
        archive_entry_set_perm(header.get(), static_cast<mode_t>(entry.mode));
        archive_entry_set_uid(header.get(), 0);
        archive_entry_set_gid(header.get(), 0);
        archive_entry_set_size(header.get(), 0);
        switch (entry.type) {
            case Type::file:
                archive_entry_set_filetype(header.get(), AE_IFREG);
                archive_entry_set_size(header.get(), static_cast<la_int64_t>(entry.bytes.size()));
                break;
            case Type::directory:
                archive_entry_set_filetype(header.get(), AE_IFDIR);
                break;
            case Type::symlink:
                archive_entry_set_filetype(header.get(), AE_IFLNK);
                archive_entry_set_symlink(header.get(), entry.target.c_str());
                break;
            case Type::hardLink:
                archive_entry_set_filetype(header.get(), AE_IFREG);
                archive_entry_set_hardlink(header.get(), entry.target.c_str());
                archive_entry_set_size(header.get(), 0);
                break;
            case Type::device:
                archive_entry_set_filetype(header.get(), entry.block ? AE_IFBLK : AE_IFCHR);
                archive_entry_set_rdevmajor(header.get(), entry.major);
                archive_entry_set_rdevminor(header.get(), entry.minor);
                break;
        }
        check(writer.get(), archive_write_header(writer.get(), header.get()), entry.name);
        if (!entry.bytes.empty() &&
            archive_write_data(writer.get(), entry.bytes.data(), entry.bytes.size()) < 0) {
            check(writer.get(), ARCHIVE_FATAL, entry.name);
        }
    }
    check(writer.get(), archive_write_close(writer.get()), "close");
    writer.reset();

    if (!declared_.empty()) {
        switch (kind_) {
            case ArchiveKind::zip:
                patchZip(out, declared_);
                break;
            case ArchiveKind::tar:
                patchTar(out, declared_);
                break;
            case ArchiveKind::cpio:
                patchCpio(out, declared_);
                break;
            case ArchiveKind::xar:
            case ArchiveKind::iso9660:
                break;
        }
    }
    return out;
}

std::string ArchiveBuilder::bytes() const {
    std::string plain = uncompressed();
    if (compression_ == ArchiveCompression::none) {
        return plain;
    }
    // Compressed as a whole after the sizes were set, as a compressing tool would see it.
    std::string out;
    ArchivePtr writer(archive_write_new(), archive_write_free);
    check(writer.get(), archive_write_set_format_raw(writer.get()), "raw");
    addFilter(writer.get(), compression_);
    check(writer.get(), archive_write_set_bytes_in_last_block(writer.get(), 1), "block size");
    check(writer.get(), archive_write_open(writer.get(), &out, nullptr, appendTo, nullptr), "open");
    EntryPtr header(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(header.get(), "data");
    archive_entry_set_filetype(header.get(), AE_IFREG);
    archive_entry_set_size(header.get(), static_cast<la_int64_t>(plain.size()));
    check(writer.get(), archive_write_header(writer.get(), header.get()), "data");
    if (archive_write_data(writer.get(), plain.data(), plain.size()) < 0) {
        check(writer.get(), ARCHIVE_FATAL, "compressing");
    }
    check(writer.get(), archive_write_close(writer.get()), "close");
    return out;
}

fs::path ArchiveBuilder::write(const fs::path& file) const {
    const std::string content = bytes();
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("ArchiveBuilder: cannot write " + file.string());
    }
    return file;
}

}  // namespace quellmark::testing
