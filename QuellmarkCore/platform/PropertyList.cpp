#include "QuellmarkCore/platform/PropertyList.hpp"

#include <plist/plist.h>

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
            char* raw = nullptr;
            plist_get_string_val(node, &raw);
            std::unique_ptr<char, Freed> owned(raw);
            return Value(Value::Storage(std::string(raw ? raw : "")));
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
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (root == nullptr) {
        return std::nullopt;
    }
    auto value = convert(root, 0);
    plist_free(root);
    return value;
}

std::optional<Value> readFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    const auto bytes = readFileIfSmall(path, maxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes);
}

std::optional<Dictionary> readDictionary(const std::filesystem::path& path,
                                         std::uintmax_t maxBytes) {
    auto value = readFile(path, maxBytes);
    if (!value || !value->is<Dictionary>()) {
        return std::nullopt;
    }
    return *value->as<Dictionary>();
}

}  // namespace quellmark::plist
