#include "QuellmarkCore/models/MozillaChannel.hpp"

#include "QuellmarkCore/models/MachOCStrings.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <cstdlib>

namespace quellmark {
namespace {

const Regex& prefsPattern() {
    static const Regex pattern = [] {
        auto compiled =
            Regex::compile(R"re(app\.update\.channel"\s*,\s*"([A-Za-z][A-Za-z0-9._-]*)")re");
        if (!compiled) {
            std::abort();  // a constant pattern
        }
        return std::move(*compiled);
    }();
    return pattern;
}

}  // namespace

const std::set<std::string, std::less<>>& MozillaChannel::words() {
    static const std::set<std::string, std::less<>> set = {"release", "beta", "esr", "aurora",
                                                           "nightly"};
    return set;
}

std::optional<std::string> MozillaChannel::declared(const std::filesystem::path& bundle) {
    if (const auto binary = readFileIfSmall(
            bundle / "Contents/Frameworks/ChannelPrefs.framework/ChannelPrefs", kMaxBinaryBytes)) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(binary->data());
        if (auto found = channelInPrefsBinary(std::span(data, binary->size()))) {
            return found;
        }
    }
    if (const auto prefs = readFileIfSmall(
            bundle / "Contents/Resources/defaults/pref/channel-prefs.js", kMaxPrefsFileBytes)) {
        return channelInPrefsFile(unicode::sanitizedUtf8(*prefs));
    }
    return std::nullopt;
}

std::optional<std::string> MozillaChannel::channelInPrefsBinary(
    std::span<const std::uint8_t> channelPrefsBinary) {
    const auto slices = MachOCStrings::sections(channelPrefsBinary);
    if (!slices || slices->empty()) {
        return std::nullopt;
    }
    std::optional<std::string> agreed;
    for (const auto& strings : *slices) {
        std::set<std::string_view> found;
        for (const auto& s : strings) {
            if (words().contains(s)) {
                found.insert(s);
            }
        }
        if (found.size() != 1) {
            return std::nullopt;
        }
        if (agreed && *agreed != *found.begin()) {
            return std::nullopt;
        }
        agreed = std::string(*found.begin());
    }
    return agreed;
}

std::optional<std::string> MozillaChannel::channelInPrefsFile(std::string_view text) {
    const auto match = prefsPattern().firstMatch(text);
    if (!match || match->groups.size() < 2 || !match->groups[1]) {
        return std::nullopt;
    }
    return unicode::lowercased(*match->groups[1]);
}

}  // namespace quellmark
