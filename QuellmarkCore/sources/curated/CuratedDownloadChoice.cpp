// The download choice: which address this Mac downloads a found version from.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

constexpr std::string_view kIntelChip = "x86_64";
constexpr std::string_view kAppleSiliconChip = "arm64";
constexpr std::string_view kRegexCheckType = "regex";
constexpr std::string_view kJsonCheckType = "json";
constexpr std::string_view kVersionSlot = "{version}";
constexpr std::string_view kDisplayVersionSlot = "{displayVersion}";
constexpr std::array<std::string_view, 5> kIntelMarkers{"x86_64", "x86-64", "amd64", "intel",
                                                        "x64"};
constexpr std::string_view kUniversalMarker = "universal";

struct DownloadCandidate {
    std::optional<Url> url;
    bool fromTemplate = false;
};

std::string_view trimmedDownloadText(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string replacingEvery(std::string text, std::string_view slot, std::string_view value) {
    for (auto at = text.find(slot); at != std::string::npos;
         at = text.find(slot, at + value.size())) {
        text.replace(at, slot.size(), value);
    }
    return text;
}


std::optional<std::string> downloadPatternGroup(std::string_view pattern, std::string_view data) {
    const auto text = CuratedRule::pageText(data);
    if (!text) {
        return std::nullopt;
    }
    Regex::Options options;
    options.maxInputBytes = CuratedRule::kMaxPatternInputBytes;
    const auto regex = Regex::compile(pattern, options);
    if (!regex) {
        return std::nullopt;
    }
    auto match = regex->firstMatch(*text);
    if (!match || match->groups.size() < 2 || !match->groups[1]) {
        return std::nullopt;
    }
    return std::move(*match->groups[1]);
}

// The ordinary parse of an absolute address, repairing the characters an address may not hold
// as the target platform's parser does.
std::optional<Url> parsedDownloadAddress(std::string_view text) {
    return Url::parse(CuratedRule::encodingInvalidCharacters(text));
}

std::optional<Url> filledDownloadTemplate(std::string_view templateText, std::string_view version,
                                          const std::optional<std::string>& displayVersion,
                                          const std::optional<std::string>& macOSMajor) {
    auto text = replacingEvery(std::string(templateText), kVersionSlot, version);
    if (text.find(kDisplayVersionSlot) != std::string::npos) {
        if (!displayVersion) {
            return std::nullopt;
        }
        text = replacingEvery(std::move(text), kDisplayVersionSlot, *displayVersion);
    }
    if (text.find(CuratedRule::macOSMajorPlaceholder) != std::string::npos) {
        if (!macOSMajor) {
            return std::nullopt;
        }
        text = replacingEvery(std::move(text), CuratedRule::macOSMajorPlaceholder, *macOSMajor);
    }
    return parsedDownloadAddress(text);
}

const std::string* chipValue(const std::optional<CuratedFeed::ChipMap>& map,
                             std::string_view chip) {
    if (!map) {
        return nullptr;
    }
    const auto it = map->find(std::string(chip));
    return it == map->end() ? nullptr : &it->second;
}

// On an Intel Mac, a file name that names Apple silicon and neither Intel nor both.
bool namesAppleSiliconOnly(const Url& url) {
    const auto name = unicode::lowercased(url.lastPathComponent());
    for (auto marker : kIntelMarkers) {
        if (name.find(marker) != std::string::npos) {
            return false;
        }
    }
    return download_architecture::namesAppleSilicon(name) &&
           name.find(kUniversalMarker) == std::string::npos;
}

void appendPercentEncoded(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        out += escaped;
    }
}

bool isHexDigitChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

CuratedRule::ChosenDownload CuratedRule::chosenDownload(
    const CuratedFeed::Entry& entry, std::string_view version,
    const std::optional<std::string>& displayVersion, const std::optional<std::string>& macOSMajor,
    std::string_view document, const Url& documentURL, const std::optional<std::string>& page,
    const std::optional<Url>& pageURL, std::string_view architecture) {
    const auto& check = entry.check;
    const auto fromDocument = download(check, document);

    // A check that names a download page reads its addresses there or nowhere: an unreadable
    // page never falls back to the check document.
    const bool namesPage = check.downloadPage.has_value() ||
                           std::find(check.unreadableKeys.begin(), check.unreadableKeys.end(),
                                     "downloadPage") != check.unreadableKeys.end();
    std::optional<std::pair<std::string_view, const Url*>> source;
    if (!namesPage) {
        source.emplace(document, &documentURL);
    } else if (page && pageURL) {
        source.emplace(*page, &*pageURL);
    }

    std::vector<DownloadCandidate> candidates;
    if (source) {
        const auto& [bytes, base] = *source;
        if (const auto* path = chipValue(check.downloadPaths, architecture)) {
            candidates.push_back({address(*path, bytes, *base), false});
        }
        if (const auto* pattern = chipValue(check.downloadPatterns, architecture)) {
            const auto filled =
                replacingEvery(*pattern, kVersionSlot, CuratedRule::literalPattern(version));
            const auto found = downloadPatternGroup(filled, bytes);
            candidates.push_back({found ? httpsDownload(*found, *base) : std::nullopt, false});
        }
        if (check.downloadPath) {
            candidates.push_back({address(*check.downloadPath, bytes, *base), false});
        }
    }
    candidates.push_back({fromDocument, false});
    if (check.type == kJsonCheckType && check.downloadPattern) {
        const auto found = downloadPatternGroup(*check.downloadPattern, document);
        candidates.push_back({found ? httpsDownload(*found, documentURL) : std::nullopt, false});
    }
    if (const auto* templ = chipValue(entry.downloads, architecture)) {
        candidates.push_back(
            {filledDownloadTemplate(*templ, version, displayVersion, macOSMajor), true});
    }
    if (entry.download) {
        candidates.push_back(
            {filledDownloadTemplate(*entry.download, version, displayVersion, macOSMajor), true});
    }

    const bool intel = architecture == kIntelChip;
    bool refused = false;
    for (auto& candidate : candidates) {
        if (!candidate.url) {
            continue;
        }
        if (intel && namesAppleSiliconOnly(*candidate.url)) {
            refused = true;
            continue;
        }
        return {std::move(candidate.url), refused, candidate.fromTemplate};
    }
    return {std::nullopt, refused || (intel && namesAppleSiliconAlone(entry)), false};
}

std::optional<Url> CuratedRule::download(const CuratedFeed::Check& check, std::string_view body) {
    if (check.type != kRegexCheckType || !check.downloadPattern) {
        return std::nullopt;
    }
    const auto found = downloadPatternGroup(*check.downloadPattern, body);
    if (!found) {
        throw CuratedFeedError::badRule("the download pattern no longer finds an address");
    }
    const auto text = trimmedDownloadText(*found);
    // The scheme as written: the pattern must still find the vendor's https address.
    const auto colon = text.find(':');
    const auto url = parsedDownloadAddress(text);
    if (colon == std::string_view::npos || text.substr(0, colon) != "https" || !url) {
        throw CuratedFeedError::badRule("the download pattern no longer finds an https address");
    }
    return url;
}

std::optional<Url> CuratedRule::address(std::string_view path, std::string_view json,
                                        const Url& base) {
    const auto parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    const nlohmann::json* current = &parsed;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('.', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            const auto piece = path.substr(start, end - start);
            if (!current->is_object()) {
                return std::nullopt;
            }
            const auto it = current->find(piece);
            if (it == current->end()) {
                return std::nullopt;
            }
            current = &*it;
        }
        start = end + 1;
    }
    if (!current->is_string()) {
        return std::nullopt;
    }
    return httpsDownload(current->get_ref<const std::string&>(), base);
}

std::optional<Url> CuratedRule::httpsDownload(std::string_view text, const Url& base) {
    auto unescaped = replacingEvery(std::string(trimmedDownloadText(text)), "&amp;", "&");
    const auto encoded = encodingInvalidCharacters(unescaped);
    if (encoded.empty()) {
        return std::nullopt;
    }
    auto url = base.resolving(encoded);
    if (!url || url->scheme() != "https" || url->host().empty()) {
        return std::nullopt;
    }
    return url;
}

std::string CuratedRule::encodingInvalidCharacters(std::string_view text) {
    static constexpr std::string_view kEncoded = "\"<>\\^`{|}[]";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (c == '%') {
            if (i + 2 < text.size() && isHexDigitChar(text[i + 1]) && isHexDigitChar(text[i + 2])) {
                out.push_back(c);
            } else {
                appendPercentEncoded(out, text.substr(i, 1));
            }
        } else if (b >= 0x21 && b <= 0x7E && kEncoded.find(c) == std::string_view::npos) {
            out.push_back(c);
        } else {
            // Bytes of a scalar beyond ASCII are each encoded, which writes its UTF-8 form.
            appendPercentEncoded(out, text.substr(i, 1));
        }
    }
    return out;
}

bool CuratedRule::namesAppleSiliconAlone(const CuratedFeed::Entry& entry) {
    const auto& check = entry.check;
    if (entry.download || check.downloadPath || check.downloadPattern) {
        return false;
    }
    bool appleSilicon = false;
    bool intel = false;
    for (const auto* map : {&check.downloadPaths, &check.downloadPatterns, &entry.downloads}) {
        appleSilicon = appleSilicon || chipValue(*map, kAppleSiliconChip) != nullptr;
        intel = intel || chipValue(*map, kIntelChip) != nullptr;
    }
    return appleSilicon && !intel;
}

}  // namespace quellmark
