// The one program behind the root-tool shims of the test sandbox (tests/support/RootSandbox.hpp):
// the macOS tools whose behaviour Debian's tools cannot give, answered from real files.
//
//   quellmark-sandbox-tool stat [-L] -f FORMAT FILE...      BSD stat's format, lstat by default
//   quellmark-sandbox-tool xattr [-lrsvx] [-p|-w|-d|-c] ... macOS names under Linux's "user."
//   quellmark-sandbox-tool chflags [-R] [-h] FLAGS FILE...  hidden/nohidden, kept in an attribute
//   quellmark-sandbox-tool plutil ...                       -extract, -type, -create, -insert,
//                                                           -replace, -remove, -convert, -lint
//   quellmark-sandbox-tool PlistBuddy -c COMMAND... FILE    Print, Set, Add, Delete
//
// Messages and exit statuses follow the tools closely enough for the root scripts, which read
// only statuses and the values printed on success. Property lists go through libplist, so XML
// and binary files both read, and a file keeps its format when it is written back.

#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The attribute that stands for the BSD file flags, in decimal.
constexpr const char* kFlagsAttribute = "user.quellmark.st_flags";
constexpr std::uint64_t kHiddenFlag = 0x8000;

int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return status;
}

// ---------------------------------------------------------------- file flags

std::uint64_t fileFlags(const std::string& path, bool follow) {
    char text[32] = {};
    const ssize_t n = follow ? getxattr(path.c_str(), kFlagsAttribute, text, sizeof text - 1)
                             : lgetxattr(path.c_str(), kFlagsAttribute, text, sizeof text - 1);
    return n > 0 ? std::strtoull(text, nullptr, 10) : 0;
}

bool setFileFlags(const std::string& path, std::uint64_t flags, bool follow) {
    if (flags == 0) {
        const int rc = follow ? removexattr(path.c_str(), kFlagsAttribute)
                              : lremovexattr(path.c_str(), kFlagsAttribute);
        return rc == 0 || errno == ENODATA;
    }
    const std::string text = std::to_string(flags);
    return (follow ? setxattr(path.c_str(), kFlagsAttribute, text.data(), text.size(), 0)
                   : lsetxattr(path.c_str(), kFlagsAttribute, text.data(), text.size(), 0)) == 0;
}

// ---------------------------------------------------------------- stat -f

std::string octal(unsigned value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*o", width, value);
    return text;
}

std::optional<std::string> statLine(const std::string& format, const std::string& path,
                                    const struct stat& st, bool follow) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i >= format.size()) {
            return std::nullopt;
        }
        char sub = 0;  // H, M or L for the mode's parts
        if (format[i] == 'H' || format[i] == 'M' || format[i] == 'L') {
            sub = format[i];
            if (++i >= format.size()) {
                return std::nullopt;
            }
        }
        switch (format[i]) {
            case '%':
                out += '%';
                break;
            case 'u':
                out += std::to_string(st.st_uid);
                break;
            case 'g':
                out += std::to_string(st.st_gid);
                break;
            case 'd':
                out += std::to_string(st.st_dev);
                break;
            case 'i':
                out += std::to_string(st.st_ino);
                break;
            case 'l':
                out += std::to_string(st.st_nlink);
                break;
            case 'z':
                out += std::to_string(st.st_size);
                break;
            case 'm':
                out += std::to_string(st.st_mtim.tv_sec);
                break;
            case 'N':
                out += path;
                break;
            case 'f':
                out += std::to_string(fileFlags(path, follow));
                break;
            case 'p':
                if (sub == 'L') {
                    out += octal(st.st_mode & 0777, 3);
                } else if (sub == 'M') {
                    out += octal((st.st_mode >> 9) & 07, 1);
                } else if (sub == 'H') {
                    out += octal((st.st_mode >> 12) & 0177, 1);
                } else {
                    out += octal(st.st_mode, 1);
                }
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

int statMain(const std::vector<std::string>& args) {
    bool follow = false;
    std::optional<std::string> format;
    std::size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        if (args[i] == "-L") {
            follow = true;
        } else if (args[i] == "-f" && i + 1 < args.size()) {
            format = args[++i];
        } else {
            return fail("stat: unsupported option " + args[i]);
        }
    }
    if (!format || i == args.size()) {
        return fail("usage: stat [-L] -f format file ...");
    }
    int status = 0;
    for (; i < args.size(); ++i) {
        struct stat st {};
        if ((follow ? ::stat(args[i].c_str(), &st) : ::lstat(args[i].c_str(), &st)) != 0) {
            status = fail("stat: " + args[i] + ": stat: " + std::strerror(errno));
            continue;
        }
        const auto line = statLine(*format, args[i], st, follow);
        if (!line) {
            return fail("stat: unsupported format " + *format);
        }
        std::printf("%s\n", line->c_str());
    }
    return status;
}

// ---------------------------------------------------------------- chflags

int chflagsMain(const std::vector<std::string>& args) {
    bool recursive = false;
    bool follow = true;
    std::size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        if (args[i] == "-R") {
            recursive = true;
        } else if (args[i] == "-h") {
            follow = false;
        } else {
            return fail("chflags: unsupported option " + args[i]);
        }
    }
    if (i + 1 >= args.size()) {
        return fail("usage: chflags [-R] [-h] flags file ...");
    }
    std::uint64_t set = 0;
    std::uint64_t clear = 0;
    std::stringstream list(args[i++]);
    for (std::string flag; std::getline(list, flag, ',');) {
        if (flag == "hidden") {
            set |= kHiddenFlag;
        } else if (flag == "nohidden") {
            clear |= kHiddenFlag;
        } else {
            return fail("chflags: invalid flag: " + flag);
        }
    }
    int status = 0;
    auto apply = [&](const std::string& path, bool followThis) {
        if (!setFileFlags(path, (fileFlags(path, followThis) | set) & ~clear, followThis)) {
            status = fail("chflags: " + path + ": " + std::strerror(errno));
        }
    };
    for (; i < args.size(); ++i) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(args[i], error))) {
            status = fail("chflags: " + args[i] + ": No such file or directory");
            continue;
        }
        apply(args[i], follow);
        if (recursive && fs::is_directory(fs::symlink_status(args[i], error))) {
            for (auto it = fs::recursive_directory_iterator(args[i], error);
                 it != fs::recursive_directory_iterator(); it.increment(error)) {
                apply(it->path().string(), false);
            }
        }
    }
    return status;
}

// ---------------------------------------------------------------- xattr

std::string storedName(const std::string& macName) {
    return "user." + macName;
}

std::optional<std::vector<std::string>> attributeNames(const std::string& path, bool follow) {
    const ssize_t size =
        follow ? listxattr(path.c_str(), nullptr, 0) : llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) {
        return std::nullopt;
    }
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t n = follow ? listxattr(path.c_str(), buffer.data(), buffer.size())
                             : llistxattr(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
        const std::string name(buffer.c_str() + at);
        at += name.size() + 1;
        if (name.rfind("user.", 0) == 0 && name != kFlagsAttribute) {
            names.push_back(name.substr(5));
        }
    }
    return names;
}

std::optional<std::string> attribute(const std::string& path, const std::string& name,
                                     bool follow) {
    const std::string stored = storedName(name);
    const ssize_t size = follow ? getxattr(path.c_str(), stored.c_str(), nullptr, 0)
                                : lgetxattr(path.c_str(), stored.c_str(), nullptr, 0);
    if (size < 0) {
        return std::nullopt;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t n = follow ? getxattr(path.c_str(), stored.c_str(), value.data(), value.size())
                             : lgetxattr(path.c_str(), stored.c_str(), value.data(), value.size());
    if (n < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// Whether the tool prints a value as it is: UTF-8 text without NUL. Anything else it prints as
// the hex dump of -x, as macOS's xattr does.
bool isText(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = c == 0           ? 0
                                   : c < 0x80       ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        if (length == 0 || i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string hexDump(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(bytes[i]));
        out += pair;
        out += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
    }
    return out;
}

std::optional<std::string> fromHex(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        digits += c;
    }
    if (digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

int xattrMain(const std::vector<std::string>& args) {
    char op = 'l';  // list
    bool longList = false, recursive = false, follow = true, hex = false;
    std::size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        for (char c : args[i].substr(1)) {
            switch (c) {
                case 'p':
                case 'w':
                case 'd':
                case 'c':
                    op = c;
                    break;
                case 'l':
                    longList = true;
                    break;
                case 'r':
                    recursive = true;
                    break;
                case 's':
                    follow = false;
                    break;
                case 'x':
                    hex = true;
                    break;
                case 'v':
                    break;
                default:
                    return fail("xattr: unsupported option -" + std::string(1, c), 2);
            }
        }
    }
    std::string name, value;
    if (op == 'p' || op == 'w' || op == 'd') {
        if (i >= args.size()) {
            return fail("xattr: missing attribute name", 2);
        }
        name = args[i++];
    }
    if (op == 'w') {
        if (i >= args.size()) {
            return fail("xattr: missing attribute value", 2);
        }
        value = args[i++];
        if (hex) {
            const auto bytes = fromHex(value);
            if (!bytes) {
                return fail("xattr: [Errno 22] Invalid argument: hex value", 1);
            }
            value = *bytes;
        }
    }
    if (i >= args.size()) {
        return fail("xattr: no file given", 2);
    }
    int status = 0;
    std::vector<std::string> files;
    for (; i < args.size(); ++i) {
        files.push_back(args[i]);
        std::error_code error;
        if (recursive && fs::is_directory(follow ? fs::status(args[i], error)
                                                 : fs::symlink_status(args[i], error))) {
            for (auto it = fs::recursive_directory_iterator(args[i], error);
                 it != fs::recursive_directory_iterator(); it.increment(error)) {
                files.push_back(it->path().string());
            }
        }
    }
    const bool many = files.size() > 1;
    for (const auto& file : files) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(file, error))) {
            status = fail("xattr: No such file: " + file);
            continue;
        }
        const std::string prefix = many ? file + ": " : "";
        if (op == 'l') {
            const auto names = attributeNames(file, follow);
            if (!names) {
                status = fail("xattr: " + file + ": " + std::strerror(errno));
                continue;
            }
            for (const auto& n : *names) {
                if (!longList) {
                    std::printf("%s%s\n", prefix.c_str(), n.c_str());
                    continue;
                }
                const auto v = attribute(file, n, follow).value_or("");
                const std::string text = hex || !isText(v) ? "\n" + hexDump(v) : v + "\n";
                std::printf("%s%s: ", prefix.c_str(), n.c_str());
                std::fwrite(text.data(), 1, text.size(), stdout);
            }
        } else if (op == 'p') {
            const auto v = attribute(file, name, follow);
            if (!v) {
                status = fail("xattr: " + file + ": No such xattr: " + name);
                continue;
            }
            const std::string text = hex || !isText(*v) ? hexDump(*v) : *v + "\n";
            std::fputs(prefix.c_str(), stdout);
            std::fwrite(text.data(), 1, text.size(), stdout);
        } else if (op == 'w') {
            const std::string stored = storedName(name);
            if ((follow ? setxattr(file.c_str(), stored.c_str(), value.data(), value.size(), 0)
                        : lsetxattr(file.c_str(), stored.c_str(), value.data(), value.size(), 0)) !=
                0) {
                status = fail("xattr: " + file + ": " + std::strerror(errno));
            }
        } else if (op == 'd') {
            const std::string stored = storedName(name);
            if ((follow ? removexattr(file.c_str(), stored.c_str())
                        : lremovexattr(file.c_str(), stored.c_str())) != 0) {
                status = fail("xattr: " + file + ": No such xattr: " + name);
            }
        } else {  // -c
            for (const auto& n :
                 attributeNames(file, follow).value_or(std::vector<std::string>{})) {
                const std::string stored = storedName(n);
                follow ? removexattr(file.c_str(), stored.c_str())
                       : lremovexattr(file.c_str(), stored.c_str());
            }
        }
    }
    return status;
}

// ---------------------------------------------------------------- property lists

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

struct PlistFile {
    Plist root;
    bool binary = false;
};

std::optional<PlistFile> readPlist(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > 64 * 1024 * 1024) {
        return std::nullopt;
    }
    plist_t node = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    if (!node) {
        return std::nullopt;
    }
    return PlistFile{Plist(node),
                     plist_is_binary(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != 0};
}

std::string serialised(plist_t node, bool binary) {
    char* data = nullptr;
    std::uint32_t length = 0;
    binary ? plist_to_bin(node, &data, &length) : plist_to_xml(node, &data, &length);
    std::string out(data ? data : "", length);
    binary ? plist_to_bin_free(data) : plist_to_xml_free(data);
    return out;
}

bool writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

bool writePlist(const std::string& path, plist_t node, bool binary) {
    return writeFileBytes(path, serialised(node, binary));
}

// Splits a key path: plutil's "a.b.0" or PlistBuddy's ":a:b:0".
std::vector<std::string> keyPath(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    if (separator == ':' && !parts.empty() && parts.front().empty()) {
        parts.erase(parts.begin());
    }
    return parts;
}

std::optional<std::uint32_t> arrayIndex(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(text));
}

plist_t child(plist_t node, const std::string& key) {
    if (plist_get_node_type(node) == PLIST_DICT) {
        return plist_dict_get_item(node, key.c_str());
    }
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        const auto index = arrayIndex(key);
        if (index && *index < plist_array_get_size(node)) {
            return plist_array_get_item(node, *index);
        }
    }
    return nullptr;
}

plist_t lookUp(plist_t root, const std::vector<std::string>& path) {
    plist_t node = root;
    for (const auto& key : path) {
        if (!node || !(node = child(node, key))) {
            return nullptr;
        }
    }
    return node;
}

const char* typeName(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN:
            return "bool";
        case PLIST_UINT:
            return "integer";
        case PLIST_REAL:
            return "float";
        case PLIST_STRING:
            return "string";
        case PLIST_ARRAY:
            return "array";
        case PLIST_DICT:
            return "dictionary";
        case PLIST_DATE:
            return "date";
        case PLIST_DATA:
            return "data";
        default:
            return "unknown";
    }
}

std::string stringValue(plist_t node) {
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string value = text ? text : "";
    std::free(text);
    return value;
}

std::string integerText(plist_t node) {
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // libplist keeps integers unsigned; a negative number comes back in two's complement.
    return std::to_string(static_cast<std::int64_t>(value));
}

std::string realText(plist_t node) {
    double value = 0;
    plist_get_real_val(node, &value);
    std::ostringstream out;
    out << value;
    return out.str();
}

bool boolValue(plist_t node) {
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// JSON as plutil writes it; nothing for dates and data, which JSON cannot carry.
std::optional<std::string> toJson(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN:
            return boolValue(node) ? "true" : "false";
        case PLIST_UINT:
            return integerText(node);
        case PLIST_REAL:
            return realText(node);
        case PLIST_STRING:
            return jsonString(stringValue(node));
        case PLIST_ARRAY: {
            std::string out = "[";
            for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i) {
                const auto item = toJson(plist_array_get_item(node, i));
                if (!item) {
                    return std::nullopt;
                }
                out += (i ? "," : "") + *item;
            }
            return out + "]";
        }
        case PLIST_DICT: {
            std::string out = "{";
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            bool first = true;
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                if (!key) {
                    break;
                }
                const std::string name = key;
                std::free(key);
                const auto item = value ? toJson(value) : std::nullopt;
                if (!item) {
                    std::free(iter);
                    return std::nullopt;
                }
                out += (first ? "" : ",") + jsonString(name) + ":" + *item;
                first = false;
            }
            std::free(iter);
            return out + "}";
        }
        default:
            return std::nullopt;
    }
}

// The value as "raw" prints it: strings as they are, numbers and Booleans as text.
std::optional<std::string> rawText(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN:
            return boolValue(node) ? "true" : "false";
        case PLIST_UINT:
            return integerText(node);
        case PLIST_REAL:
            return realText(node);
        case PLIST_STRING:
            return stringValue(node);
        default:
            return std::nullopt;
    }
}

std::optional<plist_t> newValue(const std::string& type, const std::string& text) {
    if (type == "-string" || type == "string") {
        return plist_new_string(text.c_str());
    }
    if (type == "-integer" || type == "integer") {
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0) {
            return std::nullopt;
        }
        return plist_new_uint(static_cast<std::uint64_t>(value));
    }
    if (type == "-bool" || type == "bool") {
        if (text == "true" || text == "YES" || text == "1") {
            return plist_new_bool(1);
        }
        if (text == "false" || text == "NO" || text == "0") {
            return plist_new_bool(0);
        }
        return std::nullopt;
    }
    if (type == "-dictionary" || type == "dict") {
        return plist_new_dict();
    }
    if (type == "-array" || type == "array") {
        return plist_new_array();
    }
    return std::nullopt;
}

// Puts `value` at the end of `path`; `replace` allows an existing value there.
bool place(plist_t root, const std::vector<std::string>& path, plist_t value, bool replace) {
    if (path.empty()) {
        plist_free(value);
        return false;
    }
    plist_t parent = lookUp(root, {path.begin(), path.end() - 1});
    const std::string& last = path.back();
    if (parent && plist_get_node_type(parent) == PLIST_DICT) {
        if (!replace && plist_dict_get_item(parent, last.c_str())) {
            plist_free(value);
            return false;
        }
        plist_dict_set_item(parent, last.c_str(), value);
        return true;
    }
    if (parent && plist_get_node_type(parent) == PLIST_ARRAY) {
        const auto index = arrayIndex(last);
        const std::uint32_t size = plist_array_get_size(parent);
        if (index && *index < size) {
            replace ? plist_array_set_item(parent, value, *index)
                    : plist_array_insert_item(parent, value, *index);
            return true;
        }
        if (index && *index == size) {
            plist_array_append_item(parent, value);
            return true;
        }
    }
    plist_free(value);
    return false;
}

bool removeAt(plist_t root, const std::vector<std::string>& path) {
    if (path.empty() || !lookUp(root, path)) {
        return false;
    }
    plist_t parent = lookUp(root, {path.begin(), path.end() - 1});
    if (plist_get_node_type(parent) == PLIST_DICT) {
        plist_dict_remove_item(parent, path.back().c_str());
    } else {
        plist_array_remove_item(parent, *arrayIndex(path.back()));
    }
    return true;
}

int plutilMain(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return fail("usage: plutil <command> <options> <file>");
    }
    const std::string& command = args[0];
    const std::string& file = args.back();
    if (command == "-create") {
        if (args.size() != 3 || (args[1] != "xml1" && args[1] != "binary1")) {
            return fail("plutil: -create takes xml1 or binary1 and a file");
        }
        Plist root(plist_new_dict());
        return writePlist(file, root.get(), args[1] == "binary1")
                   ? 0
                   : fail(file + ": could not write the file");
    }
    auto plist = readPlist(file);
    if (!plist) {
        return fail(file + ": Property List error: cannot read the file");
    }
    if (command == "-lint") {
        std::printf("%s: OK\n", file.c_str());
        return 0;
    }
    if (command == "-extract" && args.size() >= 4) {
        plist_t node = lookUp(plist->root.get(), keyPath(args[1], '.'));
        if (!node) {
            return fail(file +
                        ": Could not extract value, error: No value at that key path or "
                        "invalid key path: " +
                        args[1]);
        }
        std::size_t i = 3;
        const std::string& format = args[2];
        if (i + 1 < args.size() && args[i] == "-expect") {
            if (args[i + 1] != typeName(node)) {
                return fail(file + ": Could not extract value, error: Value at [" + args[1] +
                            "] expected to be " + args[i + 1] + " but is " + typeName(node));
            }
            i += 2;
        }
        if (format == "raw") {
            const auto text = rawText(node);
            if (!text) {
                return fail(file +
                            ": Could not extract value, error: the value is not a "
                            "scalar");
            }
            std::printf("%s\n", text->c_str());
            return 0;
        }
        if (format == "json") {
            const auto text = toJson(node);
            if (!text) {
                return fail(file + ": invalid object in plist for destination format");
            }
            std::printf("%s\n", text->c_str());
            return 0;
        }
        return fail("plutil: unsupported -extract format " + format);
    }
    if (command == "-type" && args.size() == 3) {
        plist_t node = lookUp(plist->root.get(), keyPath(args[1], '.'));
        if (!node) {
            return fail(file +
                        ": Could not extract value, error: No value at that key path or "
                        "invalid key path: " +
                        args[1]);
        }
        std::printf("%s\n", typeName(node));
        return 0;
    }
    if ((command == "-insert" || command == "-replace") && args.size() == 5) {
        const auto value = newValue(args[2], args[3]);
        if (!value) {
            return fail("plutil: unsupported value " + args[2] + " " + args[3]);
        }
        if (!place(plist->root.get(), keyPath(args[1], '.'), *value, command == "-replace")) {
            return fail(file + ": Could not modify plist, error: cannot " + command.substr(1) +
                        " at key path " + args[1]);
        }
        return writePlist(file, plist->root.get(), plist->binary) ? 0
                                                                  : fail(file + ": not written");
    }
    if (command == "-remove" && args.size() == 3) {
        if (!removeAt(plist->root.get(), keyPath(args[1], '.'))) {
            return fail(file + ": Could not modify plist, error: No value to remove at key path " +
                        args[1]);
        }
        return writePlist(file, plist->root.get(), plist->binary) ? 0
                                                                  : fail(file + ": not written");
    }
    if (command == "-convert" && args.size() >= 3) {
        const std::string& format = args[1];
        std::optional<std::string> output;
        if (args.size() == 5 && args[2] == "-o") {
            output = args[3];
        } else if (args.size() != 3) {
            return fail("plutil: unsupported -convert options");
        }
        std::string bytes;
        if (format == "json") {
            const auto text = toJson(plist->root.get());
            if (!text) {
                return fail(file + ": invalid object in plist for destination format");
            }
            bytes = *text;
        } else if (format == "xml1" || format == "binary1") {
            bytes = serialised(plist->root.get(), format == "binary1");
        } else {
            return fail("plutil: unsupported format " + format);
        }
        if (output && *output == "-") {
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
            return 0;
        }
        return writeFileBytes(output.value_or(file), bytes) ? 0 : fail(file + ": not written");
    }
    return fail("plutil: unsupported command " + command);
}

int plistBuddyMain(const std::vector<std::string>& args) {
    std::vector<std::string> commands;
    std::size_t i = 0;
    for (; i + 1 < args.size() && args[i] == "-c"; i += 2) {
        commands.push_back(args[i + 1]);
    }
    if (i + 1 != args.size() || commands.empty()) {
        return fail("Usage: PlistBuddy [-c \"<command>\"] <file>");
    }
    const std::string& file = args[i];
    auto plist = readPlist(file);
    if (!plist) {
        std::error_code error;
        if (fs::exists(file, error)) {
            return fail("Error Reading File: " + file);
        }
        plist = PlistFile{Plist(plist_new_dict()), false};
    }
    bool changed = false;
    for (const auto& command : commands) {
        std::istringstream words(command);
        std::string verb, entry;
        words >> verb >> entry;
        std::string rest;
        std::getline(words >> std::ws, rest);
        const auto path = keyPath(entry, ':');
        plist_t node = lookUp(plist->root.get(), path);
        if (verb == "Print") {
            if (!node) {
                return fail("Print: Entry, \"" + entry + "\", Does Not Exist");
            }
            const auto text = rawText(node);
            std::printf("%s\n", text ? text->c_str() : typeName(node));
        } else if (verb == "Delete") {
            if (!removeAt(plist->root.get(), path)) {
                return fail("Delete: Entry, \"" + entry + "\", Does Not Exist");
            }
            changed = true;
        } else if (verb == "Set" || verb == "Add") {
            std::string type = "string", text = rest;
            if (verb == "Add") {
                const auto space = rest.find(' ');
                type = rest.substr(0, space);
                text = space == std::string::npos ? "" : rest.substr(space + 1);
            } else if (!node) {
                return fail("Set: Entry, \"" + entry + "\", Does Not Exist");
            } else {
                type = typeName(node);
            }
            const auto value = newValue(type, text);
            if (!value) {
                return fail(verb + ": Unrecognized Type: " + type);
            }
            if (!place(plist->root.get(), path, *value, verb == "Set")) {
                return fail(verb + ": Entry, \"" + entry + "\", Already Exists");
            }
            changed = true;
        } else {
            return fail("Unrecognized Command: " + verb);
        }
    }
    if (changed && !writePlist(file, plist->root.get(), plist->binary)) {
        return fail("Error Writing File: " + file);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return fail("usage: quellmark-sandbox-tool <tool> [arguments]", 64);
    }
    const std::string tool = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (tool == "stat") {
        return statMain(args);
    }
    if (tool == "xattr") {
        return xattrMain(args);
    }
    if (tool == "chflags") {
        return chflagsMain(args);
    }
    if (tool == "plutil") {
        return plutilMain(args);
    }
    if (tool == "PlistBuddy") {
        return plistBuddyMain(args);
    }
    return fail("quellmark-sandbox-tool: unknown tool " + tool, 64);
}
