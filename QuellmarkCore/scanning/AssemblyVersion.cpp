#include "QuellmarkCore/scanning/AssemblyVersion.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/CappedFileRead.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

constexpr std::size_t kMaxUnits = 64;

// UTF-16 units to code points, an unpaired surrogate replaced by U+FFFD.
std::vector<char32_t> decodeUtf16(const std::vector<char16_t>& units) {
    std::vector<char32_t> points;
    for (std::size_t index = 0; index < units.size(); ++index) {
        const char16_t unit = units[index];
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < units.size() &&
            units[index + 1] >= 0xDC00 && units[index + 1] <= 0xDFFF) {
            points.push_back(0x10000 + ((char32_t{unit} - 0xD800) << 10) +
                             (char32_t{units[index + 1]} - 0xDC00));
            ++index;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            points.push_back(0xFFFD);
        } else {
            points.push_back(unit);
        }
    }
    return points;
}

}  // namespace

std::optional<std::string> AssemblyVersion::fileVersion(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kKey[] = {'F', 0,   'i', 0,   'l', 0,   'e', 0,   'V', 0,   'e',
                                            0,   'r', 0,   's', 0,   'i', 0,   'o', 0,   'n', 0};
    const auto match = std::search(bytes.begin(), bytes.end(), std::begin(kKey), std::end(kKey));
    if (match == bytes.end()) {
        return std::nullopt;
    }
    std::size_t position = static_cast<std::size_t>(match - bytes.begin()) + sizeof kKey;
    // The key's terminator and the padding that aligns the value.
    while (position + 1 < bytes.size() && bytes[position] == 0 && bytes[position + 1] == 0) {
        position += 2;
    }
    std::vector<char16_t> units;
    while (position + 1 < bytes.size()) {
        const char16_t unit = static_cast<char16_t>(
            bytes[position] | (static_cast<unsigned>(bytes[position + 1]) << 8));
        if (unit == 0) {
            break;
        }
        if (units.size() == kMaxUnits) {
            return std::nullopt;
        }
        units.push_back(unit);
        position += 2;
    }
    const auto points = decodeUtf16(units);
    std::string value = unicode::trimWhitespace(unicode::fromCodePoints(points));
    if (!AppVersion::isComparable(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> AssemblyVersion::fileVersion(const std::filesystem::path& file) {
    const auto bytes = capped_read::readWithinLimit(file, {false, kMaxBytes});
    if (!bytes) {
        return std::nullopt;
    }
    return fileVersion(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

}  // namespace quellmark
