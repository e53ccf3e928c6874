#pragma once
// The small XML documents of a flat installer package (a xar archive), read without unpacking
// it and without any outside tool: the product's "Distribution" and the "PackageInfo" of each
// component package. The install checks read from them the version a package installs.
//
// A package is outside input: every size and offset is bounded before it is used, and only the
// 28-byte header, the table of contents (at most 8 MiB, zlib, of at most 65,536 files nested at
// most 64 deep) and the selected members are read; at most 64 documents of at most 4 MiB each,
// 8 MiB together. The table is parsed by a non-validating parser that loads no DTD, declares no
// entity and never reaches the network or a file. Checksums in the archive are not verified.
//
// Thread contract: functions without state; any thread, each call with its own file and parser.
// A call blocks while it reads.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/Error.hpp"

namespace quellmark::FlatPackageMetadata {

struct Document {
    std::string path;                // the member's path in the archive, components joined by "/"
    std::vector<std::uint8_t> data;  // its content, inflated when it was stored compressed

    friend bool operator==(const Document&, const Document&) = default;
};

/// Why a file could not be read as a flat package. `what()` is the technical message; callers
/// put it in their own words.
class Failure : public QuellmarkError {
  public:
    enum class Kind {
        malformed,  // a flat package whose header, table or members do not hold together
        notFlat,    // missing, not a regular file, unreadable, shorter than a header, no magic
    };

    static Failure malformed(std::string message) {
        return Failure(Kind::malformed, std::move(message));
    }
    static Failure notFlat() { return Failure(Kind::notFlat, "not a flat package"); }

    Kind kind() const noexcept { return kind_; }
    /// The message of `malformed` (one of the fixed forms, with the numbers or the path in it).
    std::string message() const { return what(); }

  private:
    Failure(Kind kind, std::string message) : QuellmarkError(std::move(message)), kind_(kind) {}
    Kind kind_;
};

/// The selected documents, in table-of-contents order. Throws `Failure`, or `std::system_error`
/// for a read that fails once the file is open.
std::vector<Document> documents(const std::filesystem::path& package);

struct TableOfContents {
    struct Entry {
        std::string name;                   // its first "name", or empty
        std::optional<std::size_t> parent;  // the index of the entry of the file it is in
        std::optional<std::string> type;
        std::optional<std::uint64_t> offset;  // position in the heap
        std::optional<std::uint64_t> length;  // stored byte count
        std::optional<std::uint64_t> size;    // inflated byte count
        std::optional<std::string> encoding;  // the "style" of the stored data

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    /// The "file" entries of an inflated table, in the order their elements close (an inner file
    /// before the file that holds it). Throws `Failure`: malformed "the table of contents is not
    /// XML", or malformed past the bounds a package's table keeps: 8 MiB of text, files nested 64
    /// deep, 65,536 files.
    static std::vector<Entry> entries(std::string_view xml);

    /// The names of the files enclosing `entries[index]`, outermost first, then its own.
    static std::vector<std::string> path(const std::vector<Entry>& entries, std::size_t index);
};

/// Inflates a zlib stream (RFC 1950 header, deflate, no preset dictionary) into at most `size`
/// bytes; output beyond `size` is cut off and the trailing checksum is not verified. Nothing for
/// a size of 0 or less, a bad header, a stream that fails, or no output.
std::optional<std::vector<std::uint8_t>> inflate(std::string_view compressed, std::int64_t size);

}  // namespace quellmark::FlatPackageMetadata
