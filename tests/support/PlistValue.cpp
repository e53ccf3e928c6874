#include "tests/support/PlistValue.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace quellmark::testing {

namespace {

// Property-list dates count from 2001-01-01T00:00:00Z.
constexpr std::int64_t kReferenceDateUnixSeconds = 978307200;

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using Node = std::unique_ptr<void, PlistFree>;

plist_t toNode(const PlistValue& value) {
    return std::visit(
        [](const auto& v) -> plist_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return plist_new_string(v.c_str());
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return plist_new_uint(static_cast<std::uint64_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return plist_new_real(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return plist_new_bool(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, PlistValue::Date>) {
                auto micros =
                    std::chrono::duration_cast<std::chrono::microseconds>(v.time_since_epoch())
                        .count() -
                    kReferenceDateUnixSeconds * 1'000'000;
                auto seconds = micros / 1'000'000;
                auto rest = micros % 1'000'000;
                if (rest < 0) {
                    rest += 1'000'000;
                    seconds -= 1;
                }
                return plist_new_date(static_cast<std::int32_t>(seconds),
                                      static_cast<std::int32_t>(rest));
            } else if constexpr (std::is_same_v<T, PlistValue::Data>) {
                return plist_new_data(v.bytes.data(), v.bytes.size());
            } else if constexpr (std::is_same_v<T, PlistValue::Array>) {
                plist_t array = plist_new_array();
                for (const auto& item : v) {
                    plist_array_append_item(array, toNode(item));
                }
                return array;
            } else {
                plist_t dict = plist_new_dict();
                for (const auto& [key, item] : v) {
                    plist_dict_set_item(dict, key.c_str(), toNode(item));
                }
                return dict;
            }
        },
        value.storage());
}

PlistValue fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            std::string result = s ? s : "";
            std::free(s);
            return result;
        }
        case PLIST_UINT: {
            std::uint64_t n = 0;
            plist_get_uint_val(node, &n);
            return static_cast<std::int64_t>(n);
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return d;
        }
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return b != 0;
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            return PlistValue::Date(std::chrono::duration_cast<PlistValue::Date::duration>(
                std::chrono::seconds(kReferenceDateUnixSeconds + seconds) +
                std::chrono::microseconds(micros)));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            PlistValue::Data data{std::string(bytes ? bytes : "", bytes ? length : 0)};
            std::free(bytes);
            return data;
        }
        case PLIST_ARRAY: {
            PlistValue::Array array;
            for (std::uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i) {
                array.push_back(fromNode(plist_array_get_item(node, i)));
            }
            return array;
        }
        case PLIST_DICT: {
            PlistValue::Dict dict;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            while (true) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iter, &key, &item);
                if (!key) {
                    break;
                }
                dict.emplace(key, fromNode(item));
                std::free(key);
            }
            std::free(iter);
            return dict;
        }
        default:
            throw std::runtime_error("unsupported property-list node type");
    }
}

}  // namespace

std::string encodePlist(const PlistValue& root, PlistFormat format) {
    Node node(toNode(root));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PlistFormat::xml) {
        plist_to_xml(node.get(), &bytes, &length);
    } else {
        plist_to_bin(node.get(), &bytes, &length);
    }
    if (!bytes) {
        throw std::runtime_error("libplist could not encode the property list");
    }
    std::string result(bytes, length);
    if (format == PlistFormat::xml) {
        plist_to_xml_free(bytes);
    } else {
        plist_to_bin_free(bytes);
    }
    return result;
}

void writePlistFile(const std::filesystem::path& path, const PlistValue& root, PlistFormat format) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    auto bytes = encodePlist(root, format);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

PlistValue decodePlist(std::string_view bytes) {
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    if (!raw) {
        throw std::runtime_error("not a property list");
    }
    Node node(raw);
    return fromNode(node.get());
}

PlistValue readPlistFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream s;
    s << in.rdbuf();
    return decodePlist(s.str());
}

}  // namespace quellmark::testing
