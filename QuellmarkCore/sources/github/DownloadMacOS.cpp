#include "QuellmarkCore/sources/github/DownloadMacOS.hpp"

#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace quellmark {
namespace {

// Groups: 1 the two-digit major, 2 a dotted tail (".15", "_6"; may be empty), 3 the upper end
// of a range after "-", 4 an open end "+". None when the pattern cannot be built.
const std::optional<Regex>& numberedMacOSPattern() {
    static const std::optional<Regex> pattern = Regex::compile(
        R"re((?<![a-z0-9])(?:macos|osx)[-_ .]?(\d{2})(?!\d)((?:[._]\d{1,2})*)(?:-(\d{2})(?![\d._]))?(\+)?)re");
    return pattern;
}

std::optional<int> macOSMajorNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    int value = 0;
    const auto* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc{} || rest != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

const std::map<std::string, int, std::less<>>& DownloadMacOS::releaseNames() {
    static const std::map<std::string, int, std::less<>> names{
        {"bigsur", 11}, {"monterey", 12}, {"ventura", 13},
        {"sonoma", 14}, {"sequoia", 15},  {"tahoe", 26},
    };
    return names;
}

std::optional<DownloadMacOS::MajorRange> DownloadMacOS::target(std::string_view stem, int asking) {
    const std::string lowered = unicode::lowercased(stem);
    const int ceiling = std::max(asking, 27) + 2;
    const auto plausible = [ceiling](int major) {
        return (major >= 10 && major <= 15) || (major >= 26 && major <= ceiling);
    };
    std::vector<MajorRange> ranges;
    bool definite = false;

    if (const auto& pattern = numberedMacOSPattern()) {
        for (const auto& match : pattern->allMatches(lowered)) {
            const auto major = macOSMajorNumber(match.groups[1]);
            if (!major || !plausible(*major)) {
                return std::nullopt;
            }
            if (match.groups[4]) {
                return std::nullopt;  // open-ended
            }
            if (!match.groups[3]) {
                ranges.push_back({*major, *major});
                continue;
            }
            if (const auto upper = macOSMajorNumber(match.groups[3])) {
                const bool dottedTail = match.groups[2] && !match.groups[2]->empty();
                if (dottedTail || *major == 10 || !plausible(*upper) || *upper <= *major) {
                    return std::nullopt;
                }
                ranges.push_back({*major, *upper});
                definite = true;
            }
        }
    }

    const auto words = download_architecture::words(lowered);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (const auto named = releaseNames().find(words[i]); named != releaseNames().end()) {
            ranges.push_back({named->second, named->second});
            definite = true;
        } else if (words[i] == "big" && i + 1 < words.size() && words[i + 1] == "sur") {
            ranges.push_back({11, 11});
            definite = true;
        }
    }

    if (!definite || ranges.empty()) {
        return std::nullopt;
    }
    MajorRange stated = ranges.front();
    for (const auto& range : ranges) {
        stated.lower = std::max(stated.lower, range.lower);
        stated.upper = std::min(stated.upper, range.upper);
        if (stated.lower > stated.upper) {
            return std::nullopt;
        }
    }
    return stated;
}

int DownloadMacOS::majorToChooseFor(std::optional<int> statedMajor) {
    if (statedMajor) {
        return *statedMajor;
    }
    const auto facts = MachineFacts::current();
    const auto version = facts ? facts->operatingSystemVersion() : std::nullopt;
    return version ? version->major : 0;
}

}  // namespace quellmark
