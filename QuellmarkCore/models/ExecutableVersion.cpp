#include "QuellmarkCore/models/ExecutableVersion.hpp"

#include <algorithm>
#include <vector>

#include "QuellmarkCore/models/CappedFileRead.hpp"
#include "QuellmarkCore/models/ReaderText.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

constexpr std::size_t kLookAhead = 33;

}  // namespace

std::optional<std::string> ExecutableVersion::version(std::span<const std::uint8_t> bytes,
                                                      std::string_view after) {
    std::vector<std::uint8_t> pattern;
    pattern.reserve(after.size() + 2);
    pattern.push_back(0);
    pattern.insert(pattern.end(), after.begin(), after.end());
    pattern.push_back(0);

    auto from = bytes.begin();
    for (;;) {
        const auto match = std::search(from, bytes.end(), pattern.begin(), pattern.end());
        if (match == bytes.end()) {
            return std::nullopt;
        }
        const auto candidateStart = match + static_cast<std::ptrdiff_t>(pattern.size());
        const auto window = std::min<std::ptrdiff_t>(kLookAhead, bytes.end() - candidateStart);
        const auto zero = std::find(candidateStart, candidateStart + window, std::uint8_t{0});
        if (zero != candidateStart + window) {
            const std::string candidate = unicode::sanitizedUtf8(
                std::string_view(reinterpret_cast<const char*>(&*candidateStart),
                                 static_cast<std::size_t>(zero - candidateStart)));
            if (scanning_detail::isDottedNumber(candidate)) {
                return candidate;
            }
        }
        // Go on from the match's trailing NUL: a string right after it may itself be a match.
        from = candidateStart - 1;
    }
}

std::optional<std::string> ExecutableVersion::version(const std::filesystem::path& file,
                                                      std::string_view after) {
    const auto bytes = capped_read::readWithinLimit(file, {true, kMaxBytes});
    if (!bytes) {
        return std::nullopt;
    }
    return version(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                   after);
}

std::optional<std::string> ExecutableVersion::ofBundle(const std::filesystem::path& bundle,
                                                       const ExecutableVersionRule& rule,
                                                       std::string_view statedVersion) {
    if (!unicode::trimWhitespaceAndNewlines(statedVersion).empty()) {
        return std::nullopt;
    }
    return version(bundle / rule.path, rule.marker);
}

}  // namespace quellmark
