#include "QuellmarkCore/scanning/Install4jVersion.hpp"

#include <libxml/parser.h>
#include <sys/stat.h>

#include <charconv>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/CappedFileRead.hpp"
#include "QuellmarkCore/models/ReaderText.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAppPackage = "$APP_PACKAGE";
constexpr std::string_view kVersionLinePrefix = "10118=";

// The bundle path without a trailing separator, so that parent_path() leaves the bundle.
fs::path withoutTrailingSeparator(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

// Whether a path is already what withoutTrailingSeparator makes of it: absolute, with no empty,
// "." or ".." piece and no trailing separator. The scanner's bundle paths are, and for them the
// usual look-up needs no path arithmetic.
bool isPlainAbsolute(std::string_view path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view piece = path.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool isAsciiDigitStart(std::string_view text) {
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

bool isLettersOnly(std::string_view text) {
    for (const std::string& character : unicode::characters(text)) {
        const auto points = unicode::codePoints(character);
        if (points.empty() || !unicode::isLetter(points.front())) {
            return false;
        }
    }
    return true;
}

bool isReadableCandidate(std::string_view text) {
    return isAsciiDigitStart(text) && Install4jVersion::isVersionToken(text) &&
           AppVersion::isComparable(text);
}

// --- The streaming reader of the parameters file ---

struct GeneralElementReader {
    xmlParserCtxtPtr context = nullptr;
    std::optional<std::map<std::string, std::string>> attributes;
    int depth = 0;
    bool rootIsConfig = false;
};

void onStart(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
             const xmlChar**, int attributeCount, int, const xmlChar** attributeValues) {
    auto* reader = static_cast<GeneralElementReader*>(user);
    ++reader->depth;
    const std::string_view name(reinterpret_cast<const char*>(localName));
    const std::string qualified =
        prefix ? std::string(reinterpret_cast<const char*>(prefix)) + ":" + std::string(name)
               : std::string(name);
    if (reader->depth == 1) {
        reader->rootIsConfig = qualified == "config";
        if (!reader->rootIsConfig) {
            xmlStopParser(reader->context);
        }
    } else if (reader->depth == 2 && reader->rootIsConfig && qualified == "general") {
        std::map<std::string, std::string> attributes;
        for (int index = 0; index < attributeCount; ++index) {
            const xmlChar** attribute = attributeValues + index * 5;
            std::string key(reinterpret_cast<const char*>(attribute[0]));
            if (attribute[1] != nullptr) {
                key = std::string(reinterpret_cast<const char*>(attribute[1])) + ":" + key;
            }
            attributes[key] = std::string(reinterpret_cast<const char*>(attribute[3]),
                                          static_cast<std::size_t>(attribute[4] - attribute[3]));
        }
        reader->attributes = std::move(attributes);
        xmlStopParser(reader->context);
    }
}

void onEnd(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
    --static_cast<GeneralElementReader*>(user)->depth;
}

void ignoreError(void*, xmlErrorPtr) {}

}  // namespace

std::optional<std::string> Install4jVersion::recordedVersion(const fs::path& bundle) {
    const auto info = plist::readDictionary(bundle / "Contents/Info.plist");
    if (!info) {
        return std::nullopt;
    }
    return recordedVersion(bundle, *info);
}

std::optional<std::string> Install4jVersion::recordedVersion(const fs::path& bundle,
                                                             const plist::Dictionary& infoPlist) {
    const auto appIDValue = infoPlist.find("i4j.appId");
    const std::string* appIDText =
        appIDValue == infoPlist.end() ? nullptr : appIDValue->second.as<std::string>();
    if (appIDText == nullptr) {
        return std::nullopt;
    }
    const std::string appID = unicode::trimWhitespace(*appIDText);
    if (appID.empty()) {
        return std::nullopt;
    }
    const auto statedValue = infoPlist.find("CFBundleShortVersionString");
    const std::string* stated =
        statedValue == infoPlist.end() ? nullptr : statedValue->second.as<std::string>();
    if (stated == nullptr) {
        return std::nullopt;
    }
    const auto root = installationRoot(bundle, infoPlist);
    std::error_code error;
    if (!root || !fs::exists(*root, error)) {
        return std::nullopt;
    }
    const auto record = applicationRecord(*root / ".install4j/i4jparams.conf");
    if (!record || record->id != appID || isPlainNumber(record->version)) {
        return std::nullopt;
    }
    if (*stated != bundleShortVersion(record->version) && *stated != record->version) {
        return std::nullopt;
    }
    const auto readable = readableVersion(record->version);
    const auto line = versionLine(bundle);
    if (!line) {
        return readable;
    }
    const auto fromLine = readableVersionInLine(*line);
    if (!readable) {
        return fromLine;
    }
    if (!fromLine) {
        return readable;
    }
    return AppVersion::compare(*readable, *fromLine) == ComparisonResult::same ? readable
                                                                               : std::nullopt;
}

std::optional<fs::path> Install4jVersion::installationRoot(const fs::path& bundle,
                                                           const plist::Dictionary& infoPlist) {
    const fs::path bundlePath = withoutTrailingSeparator(bundle);
    const auto baseValue = infoPlist.find("i4j.baseDir");
    const std::string* base =
        baseValue == infoPlist.end() ? nullptr : baseValue->second.as<std::string>();
    if (base != nullptr) {
        const auto single = infoPlist.find("i4j.inSingleBundle");
        if (single != infoPlist.end() && single->second.as<bool>() != nullptr &&
            *single->second.as<bool>()) {
            return std::nullopt;
        }
        fs::path start = bundlePath;
        std::string_view steps = *base;
        if (steps.starts_with(kAppPackage)) {
            steps.remove_prefix(kAppPackage.size());
        } else {
            start = bundlePath.parent_path();
        }
        std::vector<std::string_view> pieces;
        std::size_t from = 0;
        while (from <= steps.size()) {
            std::size_t slash = steps.find('/', from);
            if (slash == std::string_view::npos) {
                slash = steps.size();
            }
            if (slash > from) {
                pieces.push_back(steps.substr(from, slash - from));
            }
            from = slash + 1;
        }
        for (std::string_view piece : pieces) {
            if (piece != "." && piece != "..") {
                return std::nullopt;
            }
        }
        for (std::string_view piece : pieces) {
            if (piece == "..") {
                start = start.parent_path();
            }
        }
        return start;
    }
    const auto launcher = infoPlist.find("i4j.launcherDir");
    if (launcher != infoPlist.end() && launcher->second.is<std::string>()) {
        return bundlePath / "Contents/Resources/app";
    }
    return std::nullopt;
}

std::optional<fs::path> Install4jVersion::parametersFile(const fs::path& bundle,
                                                         const plist::Dictionary& infoPlist) {
    if (!infoPlist.contains("i4j.baseDir") && !infoPlist.contains("i4j.launcherDir") &&
        isPlainAbsolute(bundle.native())) {
        // No recorded installation root: the default place, found without path arithmetic.
        std::string file = bundle.native();
        file += "/Contents/Resources/app/.install4j/i4jparams.conf";
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0) {
            return std::nullopt;
        }
        return fs::path(std::move(file));
    }
    const fs::path root =
        installationRoot(bundle, infoPlist)
            .value_or(withoutTrailingSeparator(bundle) / "Contents/Resources/app");
    const fs::path file = root / ".install4j/i4jparams.conf";
    std::error_code error;
    if (!fs::exists(file, error)) {
        return std::nullopt;
    }
    return file;
}

std::optional<Install4jVersion::ApplicationRecord> Install4jVersion::applicationRecord(
    const fs::path& file) {
    const auto bytes = capped_read::readPrefix(file, kMaxParametersBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return applicationRecordInParameters(*bytes);
}

std::optional<Install4jVersion::ApplicationRecord> Install4jVersion::applicationRecordInParameters(
    std::string_view bytes) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    if (bytes.empty() || bytes.size() > kMaxParametersBytes) {
        return std::nullopt;
    }

    // Only the two element callbacks: no entity, DTD or external-subset handlers, so nothing is
    // declared, substituted or fetched.
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStart;
    handler.endElementNs = onEnd;
    handler.serror = ignoreError;

    GeneralElementReader reader;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &reader, nullptr, 0, nullptr);
    if (context == nullptr) {
        return std::nullopt;
    }
    reader.context = context;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Whether the parse succeeds does not matter: whatever was seen before an error counts.
    xmlParseChunk(context, bytes.data(), static_cast<int>(bytes.size()), 1);
    // Without a document handler the parser keeps a declared internal subset in a document of
    // its own; it is ours to free.
    if (context->myDoc != nullptr) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    xmlFreeParserCtxt(context);

    if (!reader.attributes || reader.attributes->empty()) {
        return std::nullopt;
    }
    const auto id = reader.attributes->find("applicationId");
    const auto version = reader.attributes->find("applicationVersion");
    if (id == reader.attributes->end() || version == reader.attributes->end()) {
        return std::nullopt;
    }
    std::string trimmedID = unicode::trimWhitespace(id->second);
    if (trimmedID.empty()) {
        return std::nullopt;
    }
    return ApplicationRecord{std::move(trimmedID), version->second};
}

bool Install4jVersion::isPlainNumber(std::string_view text) {
    return scanning_detail::isDottedNumber(text, 1);
}

std::string Install4jVersion::bundleShortVersion(std::string_view applicationVersion) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (pieces.size() < 3) {
        const std::size_t dot = applicationVersion.find('.', from);
        const std::string_view piece = applicationVersion.substr(
            from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
        std::int64_t value = 0;
        if (scanning_detail::isAsciiDigits(piece)) {
            const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (result.ec != std::errc{}) {
                value = 0;  // too large for a 64-bit signed integer
            }
        }
        pieces.push_back(std::to_string(value));
        if (dot == std::string_view::npos) {
            break;
        }
        from = dot + 1;
    }
    while (pieces.size() < 3) {
        pieces.push_back("0");
    }
    return pieces[0] + "." + pieces[1] + "." + pieces[2];
}

std::optional<std::string> Install4jVersion::readableVersion(std::string_view applicationVersion) {
    const std::string t = unicode::trimWhitespace(applicationVersion);
    if (isReadableCandidate(t)) {
        return t;
    }
    const std::size_t open = t.find('(');
    if (open == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t close = t.find(')', open + 1);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::size_t parentheses = 0;
    for (char c : t) {
        parentheses += (c == '(' || c == ')') ? 1 : 0;
    }
    if (parentheses != 2) {
        return std::nullopt;
    }
    const std::string before = unicode::trimWhitespace(std::string_view(t).substr(0, open));
    if (before.empty() || !isLettersOnly(before)) {
        return std::nullopt;
    }
    const std::string candidate = t.substr(open + 1, close - open - 1);
    if (!isReadableCandidate(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<std::string> Install4jVersion::versionLine(const fs::path& bundle) {
    const auto bytes = capped_read::readWithinLimit(
        bundle / "Contents/Resources/i4jlauncher.config", {false, kMaxLauncherConfigBytes});
    if (!bytes) {
        return std::nullopt;
    }
    // ISO Latin 1: every byte is the code point of the same value.
    std::size_t from = 0;
    const std::string& text = *bytes;
    while (from < text.size()) {
        std::size_t end = from;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\v' &&
               text[end] != '\f' && static_cast<unsigned char>(text[end]) != 0x85) {
            ++end;
        }
        const std::string_view line = std::string_view(text).substr(from, end - from);
        if (line.starts_with(kVersionLinePrefix)) {
            std::vector<char32_t> points;
            for (char c : line.substr(kVersionLinePrefix.size())) {
                points.push_back(static_cast<unsigned char>(c));
            }
            return unicode::fromCodePoints(points);
        }
        from = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> Install4jVersion::readableVersionInLine(std::string_view line) {
    std::vector<std::string> pieces;
    std::string current;
    for (const char32_t point : unicode::codePoints(line)) {
        if (unicode::isWhitespace(point) || unicode::isNewline(point)) {
            if (!current.empty()) {
                pieces.push_back(std::move(current));
                current.clear();
            }
        } else {
            const char32_t one[] = {point};
            current += unicode::fromCodePoints(one);
        }
    }
    if (!current.empty()) {
        pieces.push_back(std::move(current));
    }
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    const std::string first = unicode::lowercased(pieces[0]);
    if (first != "version" && first != "build") {
        return std::nullopt;
    }
    if (!isReadableCandidate(pieces[1])) {
        return std::nullopt;
    }
    return pieces[1];
}

bool Install4jVersion::isVersionToken(std::string_view text) {
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace quellmark
