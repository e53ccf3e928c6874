#include "QuellmarkCore/models/SoftwareUpdateListParser.hpp"

#include <algorithm>

#include <charconv>
#include <limits>

namespace quellmark::SoftwareUpdateListParser {

namespace {

constexpr std::string_view kEntryPrefix = "* Label:";
constexpr std::size_t kLongestSafeLabel = 80;

bool isListDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isListUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isListLetter(char c) {
    return isListUpper(c) || (c >= 'a' && c <= 'z');
}

std::string_view trimmedOf(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::string_view trimmedLine(std::string_view text) {
    return trimmedOf(text, " \t");
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (isListUpper(c))
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string uppered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// One lower-case letter between parentheses: how a rapid security response is marked.
bool holdsResponseLetter(std::string_view text) {
    for (std::size_t at = 0; at + 2 < text.size(); ++at) {
        if (text[at] == '(' && text[at + 1] >= 'a' && text[at + 1] <= 'z' && text[at + 2] == ')')
            return true;
    }
    return false;
}

// Whether a capitalised field name and ":" start at `at`.
bool fieldNameStartsAt(std::string_view line, std::size_t at) {
    if (at >= line.size() || !isListUpper(line[at]))
        return false;
    ++at;
    while (at < line.size() && isListLetter(line[at]))
        ++at;
    return at < line.size() && line[at] == ':';
}

}  // namespace

bool isListableLabel(std::string_view label) {
    return !label.empty() && label.size() <= 200 &&
           std::none_of(label.begin(), label.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool isSafeLabel(std::string_view label) {
    if (label.empty() || label.size() > kLongestSafeLabel)
        return false;
    for (char c : label) {
        if (!(isListLetter(c) || isListDigit(c) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

std::vector<std::string> splitOnFieldBoundary(std::string_view line) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = 0; at + 1 < line.size(); ++at) {
        if (line[at] == ',' && line[at + 1] == ' ' && fieldNameStartsAt(line, at + 2)) {
            pieces.emplace_back(line.substr(start, at - start));
            start = at + 2;
            at = start - 1;
        }
    }
    pieces.emplace_back(line.substr(start));
    return pieces;
}

std::map<std::string, std::string> fields(std::string_view line) {
    std::map<std::string, std::string> found;
    for (const std::string& piece : splitOnFieldBoundary(line)) {
        const std::string_view trimmed = trimmedOf(piece, ", \t");
        const auto colon = trimmed.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = trimmedLine(trimmed.substr(0, colon));
        if (key.empty())
            continue;
        found.emplace(std::string(key), std::string(trimmedLine(trimmed.substr(colon + 1))));
    }
    return found;
}

std::string titleFromLabel(std::string_view label) {
    const auto hyphen = label.rfind('-');
    if (hyphen == std::string_view::npos)
        return std::string(label);
    const std::string_view after = label.substr(hyphen + 1);
    const std::string_view before = trimmedLine(label.substr(0, hyphen));
    if (after.empty() || after.find(' ') != std::string_view::npos || before.empty())
        return std::string(label);
    return std::string(before);
}

std::optional<std::int64_t> bytes(std::string_view size) {
    std::size_t digits = 0;
    while (digits < size.size() && isListDigit(size[digits]))
        ++digits;
    if (digits == 0)
        return std::nullopt;
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + digits, count);
    if (error != std::errc() || end != size.data() + digits || count == 0)
        return std::nullopt;
    const std::string unit = lowered(trimmedLine(size.substr(digits)));
    struct SizeUnit {
        std::string_view name;
        std::int64_t factor;
        std::int64_t below;  // the count must be below this for the product to fit
    };
    static constexpr SizeUnit units[] = {
        {"", 1, std::numeric_limits<std::int64_t>::max()},
        {"b", 1, std::numeric_limits<std::int64_t>::max()},
        {"k", 1'024, 9'007'199'254'740'992},
        {"kb", 1'024, 9'007'199'254'740'992},
        {"kib", 1'024, 9'007'199'254'740'992},
        {"m", 1'048'576, 8'796'093'022'208},
        {"mb", 1'048'576, 8'796'093'022'208},
        {"mib", 1'048'576, 8'796'093'022'208},
        {"g", 1'073'741'824, 8'589'934'592},
        {"gb", 1'073'741'824, 8'589'934'592},
        {"gib", 1'073'741'824, 8'589'934'592},
    };
    for (const SizeUnit& each : units) {
        if (each.name != unit)
            continue;
        if (each.factor != 1 && count >= each.below)
            return std::nullopt;
        return count * each.factor;
    }
    return std::nullopt;
}

std::optional<int> firstMajor(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && !isListDigit(text[at]))
        ++at;
    if (at == text.size())
        return std::nullopt;
    std::size_t end = at;
    while (end < text.size() && isListDigit(text[end]))
        ++end;
    int major = 0;
    const auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, major);
    if (error != std::errc() || stop != text.data() + end)
        return std::nullopt;
    return major;
}

SystemUpdate::Kind kind(std::string_view title, std::string_view label, std::string_view version,
                        int currentMajor) {
    const std::string lowerTitle = lowered(title);
    if (lowerTitle.starts_with("macos") || lowered(label).starts_with("macos")) {
        if (holdsResponseLetter(title) || holdsResponseLetter(version))
            return SystemUpdate::Kind::securityResponse;
        const auto major = firstMajor(version.empty() ? title : version);
        return major && *major > currentMajor ? SystemUpdate::Kind::majorUpgrade
                                              : SystemUpdate::Kind::macOSUpdate;
    }
    if (lowerTitle.find("command line tools") != std::string::npos)
        return SystemUpdate::Kind::commandLineTools;
    if (lowerTitle.starts_with("safari"))
        return SystemUpdate::Kind::safari;
    return SystemUpdate::Kind::other;
}

SystemUpdate row(const std::string& label, const std::map<std::string, std::string>& fields,
                 int currentMajor) {
    const auto value = [&](const char* key) -> const std::string* {
        const auto found = fields.find(key);
        return found == fields.end() ? nullptr : &found->second;
    };
    SystemUpdate update;
    update.label = label;
    const std::string* title = value("Title");
    update.title = title && !title->empty() ? *title : titleFromLabel(label);
    if (const std::string* version = value("Version"))
        update.version = *version;
    if (const std::string* size = value("Size"))
        update.sizeBytes = bytes(*size);
    if (const std::string* recommended = value("Recommended"))
        update.recommended = uppered(*recommended) == "YES";
    if (const std::string* action = value("Action")) {
        const std::string lower = lowered(*action);
        update.needsRestart =
            lower.find("restart") != std::string::npos || lower.find("shut") != std::string::npos;
    }
    update.kind = kind(update.title, label, update.version, currentMajor);
    return update;
}

std::vector<SystemUpdate> parse(std::string_view output, int currentMajor) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= output.size()) {
        const auto end = output.find('\n', start);
        std::string_view line = output.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // "\r\n" ends a line as "\n" does.
        if (!line.empty() && line.back() == '\r' && end != std::string_view::npos)
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }

    std::vector<SystemUpdate> updates;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = trimmedLine(lines[index]);
        if (!line.starts_with(kEntryPrefix))
            continue;
        const std::string label(trimmedLine(line.substr(kEntryPrefix.size())));
        if (label.empty())
            continue;
        std::map<std::string, std::string> entryFields;
        if (index + 1 < lines.size()) {
            const std::string_view next = trimmedLine(lines[index + 1]);
            if (next.starts_with("Title:")) {
                entryFields = fields(next);
                ++index;
            }
        }
        // Only labels that are one printable line; the field line is consumed either way.
        if (!isListableLabel(label))
            continue;
        updates.push_back(row(label, entryFields, currentMajor));
    }
    return updates;
}

}  // namespace quellmark::SoftwareUpdateListParser
