#include "QuellmarkCore/platform/PropertyList.hpp"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark::plist {
namespace {

// Deeper nesting than any real property list; bounds the recursion on crafted files.
constexpr int kMaxDepth = 128;

struct Freed {
    void operator()(char* p) const { std::free(p); }
};

std::optional<Value> convert(plist_t node, int depth) {
    if (node == nullptr || depth > kMaxDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(Value::Storage(b != 0));
        }
        case PLIST_UINT:
        case PLIST_UID: {
            std::uint64_t n = 0;
            if (plist_get_node_type(node) == PLIST_UID) {
                plist_get_uid_val(node, &n);
            } else {
                plist_get_uint_val(node, &n);
            }
            // libplist keeps signed integers in the same 64 bits.
            return Value(Value::Storage(static_cast<std::int64_t>(n)));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(Value::Storage(d));
        }
        case PLIST_STRING: {
            // Read with its length: the copying getter asserts when the text holds U+0000.
            std::uint64_t length = 0;
            const char* raw = plist_get_string_ptr(node, &length);
            if (raw == nullptr) {
                return std::nullopt;
            }
            std::string text(raw, length);
            if (text.find('\0') != std::string::npos) {
                return std::nullopt;
            }
            return Value(Value::Storage(std::move(text)));
        }
        case PLIST_DATA: {
            char* raw = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &raw, &length);
            std::unique_ptr<char, Freed> owned(raw);
            return Value(Value::Storage(Data{std::string(raw ? raw : "", raw ? length : 0)}));
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            const double since = static_cast<double>(seconds) + microseconds / 1e6;
            return Value(Value::Storage(dates::fromSecondsSinceReferenceDate(since)));
        }
        case PLIST_ARRAY: {
            Array array;
            const std::uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (std::uint32_t index = 0; index < count; ++index) {
                auto element = convert(plist_array_get_item(node, index), depth + 1);
                if (!element) {
                    return std::nullopt;
                }
                array.push_back(std::move(*element));
            }
            return Value(Value::Storage(std::move(array)));
        }
        case PLIST_DICT: {
            Dictionary dictionary;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            std::unique_ptr<char, Freed> ownedIter(static_cast<char*>(iter));
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iter, &key, &item);
                std::unique_ptr<char, Freed> ownedKey(key);
                if (item == nullptr) {
                    break;
                }
                auto element = convert(item, depth + 1);
                if (!element || key == nullptr) {
                    return std::nullopt;
                }
                dictionary.insert_or_assign(std::string(key), std::move(*element));
            }
            return Value(Value::Storage(std::move(dictionary)));
        }
        default:
            return std::nullopt;
    }
}

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Whether a binary property list holds a UTF-16 string (a value or a dictionary key) with the
// character U+0000. libplist decodes such a string to text whose length disagrees with its C
// length, and its key getter then fails an assertion that ends the process; so the binary form is
// checked before it is handed over. Anything this walk cannot follow is left to libplist to judge.
bool binaryHoldsNulString(std::string_view bytes) {
    constexpr std::string_view kMagic = "bplist";
    constexpr std::size_t kTrailer = 32;
    if (bytes.size() < kMagic.size() + kTrailer || bytes.substr(0, kMagic.size()) != kMagic) {
        return false;
    }
    const std::size_t trailer = bytes.size() - kTrailer;
    const std::size_t offsetWidth = static_cast<unsigned char>(bytes[trailer + 6]);
    const std::uint64_t objects = bigEndian(bytes, trailer + 8, 8);
    const std::uint64_t table = bigEndian(bytes, trailer + 24, 8);
    if (offsetWidth == 0 || offsetWidth > 8 || table > trailer ||
        objects > (trailer - table) / offsetWidth) {
        return false;
    }
    for (std::uint64_t index = 0; index < objects; ++index) {
        const std::uint64_t at = bigEndian(bytes, table + index * offsetWidth, offsetWidth);
        if (at >= trailer) {
            continue;
        }
        const auto marker = static_cast<unsigned char>(bytes[at]);
        if ((marker >> 4) != 0x6) {
            continue;
        }
        std::uint64_t units = marker & 0x0F;
        std::uint64_t start = at + 1;
        if (units == 0x0F) {
            // The length follows as an integer object of 2^n bytes.
            if (start >= trailer) {
                continue;
            }
            const auto lengthMarker = static_cast<unsigned char>(bytes[start]);
            const std::size_t width = std::size_t{1} << (lengthMarker & 0x0F);
            if ((lengthMarker >> 4) != 0x1 || width > 8 || start + 1 + width > trailer) {
                continue;
            }
            units = bigEndian(bytes, start + 1, width);
            start += 1 + width;
        }
        if (start > trailer || units > (trailer - start) / 2) {
            continue;
        }
        for (std::uint64_t unit = 0; unit < units; ++unit) {
            if (bytes[start + 2 * unit] == 0 && bytes[start + 2 * unit + 1] == 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

const Value* Value::find(std::string_view key) const {
    const auto* dictionary = as<Dictionary>();
    if (dictionary == nullptr) {
        return nullptr;
    }
    const auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

const std::string* Value::string(std::string_view key) const {
    const Value* value = find(key);
    return value == nullptr ? nullptr : value->as<std::string>();
}

std::optional<Value> parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    // Such a string is unreadable, and so is a property list holding one, as with any other
    // value that cannot be read.
    if (binaryHoldsNulString(bytes)) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (root == nullptr) {
        return std::nullopt;
    }
    auto value = convert(root, 0);
    plist_free(root);
    return value;
}

namespace {

// The bytes of a regular file of at most `maxBytes`, or nothing. Every scan reads thousands of
// small property lists, most of them present: open, examine the open file and read it, without a
// status call first and without building an error for a file that is not there.
std::optional<std::string> readSmallRegularFile(const std::filesystem::path& path,
                                                std::uintmax_t maxBytes) {
    // O_NONBLOCK so that a FIFO at the path cannot hang the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        return std::nullopt;
    }
    const auto expected = static_cast<std::size_t>(info.st_size);
    std::string content;
    // One byte of room beyond the size the file had: a read that stops short of the room at that
    // size has met the end, so the usual file takes one read; a file that grew is read on, within
    // the limit (checked again as it is read).
    content.resize(expected + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) {
            if (content.size() > maxBytes) {
                return std::nullopt;
            }
            content.resize(std::min<std::uintmax_t>(content.size() * 2, maxBytes + 1));
        }
        const std::size_t wanted = content.size() - have;
        const ssize_t got = ::read(fd, content.data() + have, wanted);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        have += static_cast<std::size_t>(got);
        if (got == 0 || (have == expected && static_cast<std::size_t>(got) < wanted)) {
            break;
        }
    }
    if (have > maxBytes) {
        return std::nullopt;
    }
    content.resize(have);
    return content;
}

}  // namespace

std::optional<Value> readFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    const auto bytes = readSmallRegularFile(path, maxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes);
}

std::optional<Dictionary> readDictionary(const std::filesystem::path& path,
                                         std::uintmax_t maxBytes) {
    auto value = readFile(path, maxBytes);
    if (!value) {
        return std::nullopt;
    }
    // The value is this function's own: its dictionary is moved out rather than copied.
    auto* dictionary = const_cast<Dictionary*>(value->as<Dictionary>());
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    return std::move(*dictionary);
}

}  // namespace quellmark::plist
