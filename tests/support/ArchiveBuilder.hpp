#pragma once
// Builds archives for tests with libarchive, entry by entry and exactly as told: names are stored
// as given, so absolute paths, ".." components and entries that write through an earlier link
// are one call each. Formats: zip, tar (optionally gzip, bzip2 or xz compressed), xar, cpio and
// ISO-9660 (the stand-in for a disk image: write it with a ".dmg" name, 7z reads it).
//
//   ArchiveBuilder(ArchiveKind::zip).tree(dir / "Editor 2.0", "Editor 2.0").write(dir / "e.zip");
//   ArchiveBuilder(ArchiveKind::tar, ArchiveCompression::gzip)
//       .symlink("up", "/tmp").file("up/evil", "x")       // a file written through a link
//       .file("../escape", "x").file("/abs", "x")          // climbing out, absolute
//       .hardLink("pw", "/etc/passwd").device("null", 1, 3)
//       .file("big", payload).declaredSize("big", 100)     // a size field that lies
//       .bytes();
//
// Zip cannot hold hard links or device nodes; asking for them there throws std::logic_error, as
// does compressing anything but tar or cpio. Entries get a fixed date, so equal input gives equal
// bytes.
//
// Threads: a plain builder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quellmark::testing {

enum class ArchiveKind { zip, tar, xar, cpio, iso9660 };
enum class ArchiveCompression { none, gzip, bzip2, xz };

class ArchiveBuilder {
  public:
    explicit ArchiveBuilder(ArchiveKind kind = ArchiveKind::zip,
                            ArchiveCompression compression = ArchiveCompression::none);

    ArchiveBuilder& file(std::string name, std::string bytes, unsigned mode = 0644);
    ArchiveBuilder& directory(std::string name, unsigned mode = 0755);
    ArchiveBuilder& symlink(std::string name, std::string target);
    ArchiveBuilder& hardLink(std::string name, std::string target);
    /// A character device (or a block device) node.
    ArchiveBuilder& device(std::string name, unsigned major, unsigned minor, bool block = false);
    /// The folder, file or link at `source` and everything below it, stored under `name`
    /// ("Editor.app", or "Editor 2.0" for an application zipped with its parent folder), with
    /// modes and links as they are on disk; folders are walked in name order.
    ArchiveBuilder& tree(const std::filesystem::path& source, std::string name);
    /// The entry's size fields claim `declared` bytes while it holds its real bytes (zip: local
    /// header, data descriptor and central directory; tar and cpio: the header). Not for xar or
    /// ISO-9660.
    ArchiveBuilder& declaredSize(const std::string& name, std::uint64_t declared);

    std::string bytes() const;
    /// Writes the archive (creating parent folders) and returns `file`.
    std::filesystem::path write(const std::filesystem::path& file) const;

  private:
    enum class Type { file, directory, symlink, hardLink, device };
    struct Entry {
        Type type = Type::file;
        std::string name{};
        std::string bytes{};
        unsigned mode = 0;
        std::string target{};
        unsigned major = 0;
        unsigned minor = 0;
        bool block = false;
    };
    std::string uncompressed() const;

    ArchiveKind kind_;
    ArchiveCompression compression_;
    std::vector<Entry> entries_;
    std::map<std::string, std::uint64_t> declared_;
};

}  // namespace quellmark::testing
