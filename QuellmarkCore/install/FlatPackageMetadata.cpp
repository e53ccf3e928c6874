#include "QuellmarkCore/install/FlatPackageMetadata.hpp"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <mutex>
#include <set>
#include <system_error>

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark::FlatPackageMetadata {

namespace {

constexpr std::size_t kHeaderBytes = 28;
constexpr std::uint64_t kMaxHeaderSize = 4'096;
constexpr std::uint64_t kMaxTableBytes = 8'388'608;
constexpr std::uint64_t kMaxMemberBytes = 4'194'304;
constexpr std::uint64_t kDocumentBudget = 8'388'608;
constexpr std::size_t kMaxDocuments = 64;
// A package's table names a few dozen files a few levels deep; these bounds keep a hostile table
// (a few kilobytes can inflate to a million nested entries) to a few megabytes of entries.
constexpr std::size_t kMaxTableDepth = 64;
constexpr std::size_t kMaxTableEntries = 65'536;

/// A big-endian unsigned integer of `width` bytes at `offset` of `bytes` (which holds them).
std::uint64_t bigEndian(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

/// Closes the descriptor when the read ends, whatever the outcome.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { (void)::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    /// Up to `count` bytes from `offset`; fewer only at the end of the file.
    std::string read(std::uint64_t offset, std::size_t count) const {
        std::string out(count, '\0');
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(fd_, out.data() + done, count - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw std::system_error(errno, std::generic_category(), "reading a flat package");
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        out.resize(done);
        return out;
    }

  private:
    int fd_;
};

/// A selected document: "Distribution" or "PackageInfo" at the top, or a "PackageInfo" one level
/// down (a component package's).
bool isSelected(const std::vector<TableOfContents::Entry>& entries, std::size_t index) {
    const auto& entry = entries[index];
    if (!entry.parent) {
        return entry.name == "Distribution" || entry.name == "PackageInfo";
    }
    return entry.name == "PackageInfo" && !entries[*entry.parent].parent;
}

std::optional<std::uint64_t> unsignedNumber(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The table's reader: it keeps the open elements and "file" entries and collects the entries as
// their elements close.
struct TableReader {
    struct Open {
        std::vector<std::size_t> children;  // entries of the files directly inside, closed first
        std::optional<std::string> name;
        std::optional<std::string> type;
        std::optional<std::uint64_t> offset;
        std::optional<std::uint64_t> length;
        std::optional<std::uint64_t> size;
        std::optional<std::string> encoding;
    };

    std::vector<std::string> elements;
    std::vector<Open> open;
    std::string text;
    std::vector<TableOfContents::Entry> entries;
    xmlParserCtxtPtr context = nullptr;
    std::optional<Failure> refusal;  // set once, and the parser stopped

    void refuse(std::string message) {
        if (!refusal) {
            refusal = Failure::malformed(std::move(message));
            xmlStopParser(context);
        }
    }

    /// The element `depth` places out from the innermost open one, or empty.
    std::string_view around(std::size_t depth) const {
        return elements.size() > depth ? std::string_view(elements[elements.size() - 1 - depth])
                                       : std::string_view();
    }

    void start(std::string_view name, std::optional<std::string> style) {
        if (refusal) {
            return;
        }
        if (name == "file") {
            if (open.size() >= kMaxTableDepth) {
                refuse("the table of contents nests files more than " +
                       std::to_string(kMaxTableDepth) + " deep");
                return;
            }
            if (entries.size() + open.size() >= kMaxTableEntries) {
                refuse("the table of contents lists more than " + std::to_string(kMaxTableEntries) +
                       " files");
                return;
            }
            open.emplace_back();
        } else if (name == "encoding" && around(0) == "data" && around(1) == "file" &&
                   !open.empty()) {
            open.back().encoding = std::move(style);
        }
        elements.emplace_back(name);
        text.clear();
    }

    void end() {
        if (refusal || elements.empty()) {
            return;
        }
        const std::string name = std::move(elements.back());
        elements.pop_back();
        const std::string value = unicode::trimWhitespaceAndNewlines(text);
        text.clear();
        if (open.empty()) {
            return;
        }
        const std::string_view parent = around(0);
        const std::string_view grandparent = around(1);
        Open& file = open.back();
        if (name == "name" && parent == "file") {
            if (!file.name) {
                file.name = value;
            }
        } else if (name == "type" && parent == "file") {
            file.type = value;
        } else if ((name == "offset" || name == "length" || name == "size") && parent == "data" &&
                   grandparent == "file") {
            (name == "offset" ? file.offset : name == "length" ? file.length : file.size) =
                unsignedNumber(value);
        } else if (name == "file") {
            Open closed = std::move(file);
            open.pop_back();
            const std::size_t index = entries.size();
            for (const std::size_t child : closed.children) {
                entries[child].parent = index;
            }
            if (!open.empty()) {
                open.back().children.push_back(index);
            }
            TableOfContents::Entry entry;
            entry.name = closed.name.value_or("");
            entry.type = std::move(closed.type);
            entry.offset = closed.offset;
            entry.length = closed.length;
            entry.size = closed.size;
            entry.encoding = std::move(closed.encoding);
            entries.push_back(std::move(entry));
        }
    }
};

TableReader& readerOf(void* context) {
    return *static_cast<TableReader*>(context);
}

void onStart(void* context, const xmlChar* localName, const xmlChar* /*prefix*/,
             const xmlChar* /*uri*/, int /*namespaceCount*/, const xmlChar** /*namespaces*/,
             int attributeCount, int /*defaulted*/, const xmlChar** attributes) {
    std::optional<std::string> style;
    // Each attribute is five pointers: local name, prefix, URI, value start, value end.
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + static_cast<std::ptrdiff_t>(i) * 5;
        if (std::string_view(reinterpret_cast<const char*>(attribute[0])) == "style") {
            style.emplace(reinterpret_cast<const char*>(attribute[3]),
                          static_cast<std::size_t>(attribute[4] - attribute[3]));
        }
    }
    readerOf(context).start(reinterpret_cast<const char*>(localName), std::move(style));
}

void onEnd(void* context, const xmlChar* /*localName*/, const xmlChar* /*prefix*/,
           const xmlChar* /*uri*/) {
    readerOf(context).end();
}

void onCharacters(void* context, const xmlChar* chars, int length) {
    readerOf(context).text.append(reinterpret_cast<const char*>(chars),
                                  static_cast<std::size_t>(length));
}

// Only the five predefined entities exist: declarations are never recorded, so a reference to a
// declared entity expands to nothing and no external one is ever fetched.
xmlEntityPtr onGetEntity(void* /*context*/, const xmlChar* name) {
    return xmlGetPredefinedEntity(name);
}

xmlEntityPtr onGetParameterEntity(void* /*context*/, const xmlChar* /*name*/) { return nullptr; }

void onError(void* /*userData*/, xmlErrorPtr /*error*/) {
    // A failure is read from the context's well-formedness flag; nothing is printed.
}

}  // namespace

std::vector<TableOfContents::Entry> TableOfContents::entries(std::string_view xml) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    const Failure notXml = Failure::malformed("the table of contents is not XML");
    if (xml.empty()) {
        throw notXml;
    }
    if (xml.size() > kMaxTableBytes) {
        throw Failure::malformed("the table of contents is larger than " +
                                 std::to_string(kMaxTableBytes) + " bytes");
    }
    // Left null on purpose: the subset, entity-declaration and resolving handlers, so no DTD is
    // loaded and no declared entity is kept.
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStart;
    handler.endElementNs = onEnd;
    handler.characters = onCharacters;
    handler.cdataBlock = onCharacters;
    handler.ignorableWhitespace = onCharacters;
    handler.getEntity = onGetEntity;
    handler.getParameterEntity = onGetParameterEntity;
    handler.serror = onError;

    TableReader reader;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &reader, nullptr, 0, nullptr);
    if (context == nullptr) {
        throw notXml;
    }
    reader.context = context;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    context->replaceEntities = 0;
    context->loadsubset = 0;
    context->validate = 0;
    xmlParseChunk(context, xml.data(), static_cast<int>(xml.size()), 1);
    // A declared subset lands in a document of the parser's own, which it leaves to us.
    if (context->myDoc != nullptr) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    const bool wellFormed = context->wellFormed != 0;
    xmlFreeParserCtxt(context);
    if (reader.refusal) {
        throw *reader.refusal;
    }
    if (!wellFormed) {
        throw notXml;
    }
    return std::move(reader.entries);
}

std::vector<std::string> TableOfContents::path(const std::vector<Entry>& entries,
                                               std::size_t index) {
    std::vector<std::string> out;
    for (std::optional<std::size_t> at = index; at; at = entries.at(*at).parent) {
        out.push_back(entries.at(*at).name);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<std::vector<std::uint8_t>> inflate(std::string_view compressed, std::int64_t size) {
    if (size <= 0 || compressed.size() < 3) {
        return std::nullopt;
    }
    const auto first = static_cast<unsigned char>(compressed[0]);
    const auto second = static_cast<unsigned char>(compressed[1]);
    if ((first & 0x0F) != 8 || ((first << 8) | second) % 31 != 0 || (second & 0x20) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    const std::string_view raw = compressed.substr(2);
    // zlib counts in 32-bit units; both sides are far below that (8 MiB at most).
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(raw.size(), UINT_MAX));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
    const int status = ::inflate(&stream, Z_FINISH);
    const std::size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    // The whole stream, or a full buffer (the rest is cut off); anything else failed.
    if ((status != Z_STREAM_END && stream.avail_out != 0) || produced == 0) {
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}

std::vector<Document> documents(const std::filesystem::path& package) {
    // Not blocking on a pipe; only a regular file can be a package.
    const int fd = ::open(package.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        throw Failure::notFlat();
    }
    const OpenFile file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw std::system_error(errno, std::generic_category(), "reading a flat package");
    }
    if (!S_ISREG(info.st_mode)) {
        throw Failure::notFlat();
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);

    const std::string header = file.read(0, kHeaderBytes);
    if (header.size() < kHeaderBytes || header.compare(0, 4, "xar!") != 0) {
        throw Failure::notFlat();
    }
    const std::uint64_t headerSize = bigEndian(header, 4, 2);
    if (headerSize < kHeaderBytes || headerSize > kMaxHeaderSize) {
        throw Failure::malformed("header size " + std::to_string(headerSize));
    }
    const std::uint64_t tableLength = bigEndian(header, 8, 8);
    const std::uint64_t tableInflated = bigEndian(header, 16, 8);
    if (tableLength < 1 || tableLength > kMaxTableBytes || tableInflated < 1 ||
        tableInflated > kMaxTableBytes) {
        throw Failure::malformed("table of " + std::to_string(tableLength) +
                                 " bytes inflating to " + std::to_string(tableInflated));
    }
    const std::uint64_t heapStart = headerSize + tableLength;  // both bounded: no overflow
    if (fileSize < heapStart) {
        throw Failure::malformed("table runs past the end of the file");
    }
    const std::uint64_t heapSize = fileSize - heapStart;

    const std::string table = file.read(headerSize, static_cast<std::size_t>(tableLength));
    const auto inflated = table.size() == tableLength
                              ? inflate(table, static_cast<std::int64_t>(tableInflated))
                              : std::nullopt;
    if (!inflated) {
        throw Failure::malformed("table does not inflate");
    }
    const auto entries = TableOfContents::entries(std::string_view(
        reinterpret_cast<const char*>(inflated->data()), inflated->size()));

    std::vector<Document> out;
    std::uint64_t budget = kDocumentBudget;
    std::set<std::uint64_t> offsetsRead;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        if (!isSelected(entries, index)) {
            continue;
        }
        if (out.size() >= kMaxDocuments) {
            break;
        }
        if (entry.type && *entry.type != "file") {
            continue;
        }
        const std::string path =
            entry.parent ? entries[*entry.parent].name + "/" + entry.name : entry.name;
        // Each test keeps the next subtraction from wrapping.
        if (!entry.offset || !entry.length || !entry.size || *entry.length > kMaxMemberBytes ||
            *entry.size > kMaxMemberBytes || *entry.offset > fileSize ||
            heapStart > fileSize - *entry.offset || *entry.length > heapSize - *entry.offset) {
            throw Failure::malformed(path + " is not where the table says");
        }
        bool compressed = false;
        if (entry.encoding && *entry.encoding == "application/x-gzip") {
            compressed = true;
        } else if (entry.encoding && *entry.encoding != "application/octet-stream") {
            continue;
        }
        if (!offsetsRead.insert(*entry.offset).second) {
            continue;
        }
        const std::uint64_t charge = *entry.length + (compressed ? *entry.size : 0);
        if (charge > budget) {
            throw Failure::malformed("the documents come to more than " +
                                     std::to_string(kDocumentBudget) + " bytes together");
        }
        budget -= charge;
        const std::string bytes =
            file.read(heapStart + *entry.offset, static_cast<std::size_t>(*entry.length));
        if (bytes.size() < *entry.length) {
            throw Failure::malformed(path + " is cut short");
        }
        if (!compressed) {
            out.push_back({path, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        } else if (auto data = inflate(bytes, static_cast<std::int64_t>(*entry.size))) {
            out.push_back({path, std::move(*data)});
        }
    }
    return out;
}

}  // namespace quellmark::FlatPackageMetadata
