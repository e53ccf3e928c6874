#include "QuellmarkCore/models/GeckoBuildID.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <vector>

namespace quellmark {
namespace {

// Lines split at every line break (LF, VT, FF, CR, NEL, LS, PS; CR LF counts as one), empty
// lines dropped. The text is well-formed UTF-8, so the multi-byte breaks are found bytewise.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    const auto cut = [&](std::size_t end, std::size_t next) {
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = next;
        i = next;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            cut(i, i + 2);
        } else if (c >= 0x0A && c <= 0x0D) {
            cut(i, i + 1);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x85) {
            cut(i, i + 2);
        } else if (c == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            cut(i, i + 3);
        } else {
            ++i;
        }
    }
    cut(text.size(), text.size());
    return lines;
}

}  // namespace

std::optional<std::string> GeckoBuildID::read(const std::filesystem::path& bundle) {
    const auto bytes =
        readFileIfSmall(bundle / "Contents/Resources/application.ini", kMaxFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(unicode::sanitizedUtf8(*bytes));
}

std::optional<std::string> GeckoBuildID::parse(std::string_view iniText) {
    const std::string text = unicode::sanitizedUtf8(iniText);
    constexpr std::string_view kKey = "BuildID=";
    std::optional<std::string> section;
    for (const std::string_view raw : nonEmptyLines(text)) {
        const std::string line = unicode::trimWhitespace(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = unicode::lowercased(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        if (section == "app" && line.starts_with(kKey)) {
            std::string value = unicode::trimWhitespace(std::string_view(line).substr(kKey.size()));
            return hasShape(value) ? std::optional(std::move(value)) : std::nullopt;
        }
    }
    return std::nullopt;
}

bool GeckoBuildID::hasShape(std::string_view text) {
    return text.size() == 14 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string GeckoBuildID::installedBuild(std::string_view plist,
                                         const std::function<std::optional<std::string>()>& stated,
                                         std::optional<std::string_view> besides) {
    if (besides && hasShape(unicode::trimWhitespace(*besides)) && stated) {
        if (auto build = stated(); build && hasShape(*build)) {
            return std::move(*build);
        }
    }
    return std::string(plist);
}

}  // namespace quellmark
