#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/support/UrlResolver.hpp"

#include <curl/curl.h>

#include <array>
#include <charconv>
#include <memory>
#include <stdexcept>

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

// Schemes beyond those libcurl speaks ("macappstore", "itms-apps") are URLs too.
constexpr unsigned int kParseFlags = CURLU_NON_SUPPORT_SCHEME;

struct HandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string result(value);
    curl_free(value);
    return result;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowercased(std::string text) {
    for (auto& c : text) {
        c = lowerAscii(c);
    }
    return text;
}

constexpr bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool isSchemeText(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) {
        return false;
    }
    for (char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// Whether a reference starts with "scheme:" (before any '/', '?' or '#').
bool hasScheme(std::string_view reference) {
    const auto colon = reference.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const auto delimiter = reference.find_first_of("/?#");
    if (delimiter != std::string_view::npos && delimiter < colon) {
        return false;
    }
    return isSchemeText(reference.substr(0, colon));
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    const char l = lowerAscii(c);
    return (l >= 'a' && l <= 'f') ? l - 'a' + 10 : -1;
}

// "%41" -> "A"; a '%' not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                result.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        result.push_back(text[i]);
    }
    return result;
}

// Escapes every byte except the unreserved characters and those in `keep`.
std::string percentEncoded(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (isUnreserved(c) || keep.find(c) != std::string_view::npos) {
            result.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            result.push_back('%');
            result.push_back(kHex[byte >> 4]);
            result.push_back(kHex[byte & 0x0F]);
        }
    }
    return result;
}

// Path characters that need no escape, besides the unreserved ones.
constexpr std::string_view kPathKeep = "/!$&'()*+,;=:@";
// Query name/value characters that need no escape; '&', '=' and '+' would change the meaning.
constexpr std::string_view kQueryKeep = "!$'()*,;:@/?";

Handle handleFor(const std::string& text) {
    Handle handle(curl_url());
    if (!handle) {
        throw std::bad_alloc();
    }
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), kParseFlags) != CURLUE_OK) {
        // Only reached for text that once parsed; libcurl is deterministic.
        throw std::invalid_argument("a URL that parsed before no longer parses");
    }
    return handle;
}

}  // namespace

// Builds Url values from libcurl handles; a friend so the fields stay private.
struct UrlBuilder {
    // The handle's host, made lower-case in the handle too, and its path; false when that
    // fails. The path is read before the whole URL is written: libcurl fills in an empty path
    // ("file:///") only when asked for it, and would otherwise write "file://(nil)".
    static bool normalise(CURLU* handle, std::optional<std::string>& host,
                          std::optional<std::string>& path) {
        path = part(handle, CURLUPART_PATH);
        host = part(handle, CURLUPART_HOST);
        if (host) {
            std::string lower = lowercased(*host);
            if (lower != *host) {
                // Setting the host forgets an IPv6 zone, so it is put back.
                const auto zone = part(handle, CURLUPART_ZONEID);
                if (curl_url_set(handle, CURLUPART_HOST, lower.c_str(), 0) != CURLUE_OK) {
                    return false;
                }
                if (zone) {
                    curl_url_set(handle, CURLUPART_ZONEID, zone->c_str(), 0);
                }
                host = std::move(lower);
            }
        }
        return true;
    }

    // The text a Url built from the handle would have, without building the rest.
    static std::optional<std::string> text(CURLU* handle) {
        std::optional<std::string> host;
        std::optional<std::string> path;
        if (!normalise(handle, host, path)) {
            return std::nullopt;
        }
        return part(handle, CURLUPART_URL);
    }

    static std::optional<Url> fromHandle(CURLU* handle) {
        std::optional<std::string> host;
        std::optional<std::string> path;
        if (!normalise(handle, host, path)) {
            return std::nullopt;
        }
        auto text = part(handle, CURLUPART_URL);
        // libcurl writes the scheme first, as it holds it.
        const auto colon = text ? text->find(':') : std::string::npos;
        if (colon == std::string::npos) {
            return std::nullopt;
        }
        Url url;
        url.scheme_ = lowercased(text->substr(0, colon));
        url.text_ = std::move(*text);
        if (host) {
            std::string h = std::move(*host);
            if (h.size() >= 2 && h.front() == '[' && h.back() == ']') {
                h = h.substr(1, h.size() - 2);
            }
            url.host_ = std::move(h);
        }
        if (auto port = part(handle, CURLUPART_PORT)) {
            int value = 0;
            const auto [end, error] =
                std::from_chars(port->data(), port->data() + port->size(), value);
            if (error == std::errc() && end == port->data() + port->size()) {
                url.port_ = value;
            }
        }
        url.path_ = std::move(path).value_or("");
        url.query_ = part(handle, CURLUPART_QUERY);
        if (url.query_ && url.query_->empty()) {
            url.query_.reset();
        }
        if (url.query_ && url.isFileUrl()) {
            // libcurl writes a file URL without its query: its text would not read back to it.
            return std::nullopt;
        }
        url.fragment_ = part(handle, CURLUPART_FRAGMENT);
        if (url.fragment_ && url.fragment_->empty()) {
            url.fragment_.reset();
        }
        return url;
    }

    static Handle handle(const Url& url) { return handleFor(url.text_); }

    // The Url of text already in the form libcurl writes, split without libcurl; none when the
    // text is not plainly so (see `plainHttpParts`).
    static std::optional<Url> plain(std::string_view text);
};

namespace {

// Which bytes are plain host and plain path characters, looked up rather than searched for:
// every address of a feed is checked byte by byte.
constexpr unsigned char kHostByte = 1;
constexpr unsigned char kPlainByte = 2;

constexpr std::array<unsigned char, 256> plainByteTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const bool lowerOrDigit = (ch >= 'a' && ch <= 'z') || isDigit(ch);
        if (lowerOrDigit || ch == '-' || ch == '.') {
            table[static_cast<std::size_t>(c)] |= kHostByte;
        }
        if (isUnreserved(ch) ||
            std::string_view("/!$&'()*+,;=:@?").find(ch) != std::string_view::npos) {
            table[static_cast<std::size_t>(c)] |= kPlainByte;
        }
    }
    return table;
}

constexpr std::array<unsigned char, 256> kPlainBytes = plainByteTable();

bool isHostCharacter(char c) {
    return (kPlainBytes[static_cast<unsigned char>(c)] & kHostByte) != 0;
}

// Characters that libcurl keeps as written in a path, query or fragment, besides "%XX".
bool isPlainCharacter(char c) {
    return (kPlainBytes[static_cast<unsigned char>(c)] & kPlainByte) != 0;
}

// Host names only: labels of lower-case letters, digits and '-', the last starting with a letter
// (libcurl rewrites hosts that read as numbers, such as "127.1").
bool isPlainHost(std::string_view host) {
    if (host.empty() || host.front() == '.' || host.back() == '.' ||
        host.find("..") != std::string_view::npos) {
        return false;
    }
    for (char c : host) {
        if (!isHostCharacter(c)) {
            return false;
        }
    }
    const auto lastDot = host.rfind('.');
    const char lastLabel = host[lastDot == std::string_view::npos ? 0 : lastDot + 1];
    return lastLabel >= 'a' && lastLabel <= 'z';
}

// A path, query or fragment that libcurl takes as written: plain characters, percent-escapes
// other than "%00", and no "/." (a dot segment, which libcurl would remove).
bool isPlainPart(std::string_view part) {
    if (part.find("/.") != std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '%') {
            if (i + 2 >= part.size() || hexValue(part[i + 1]) < 0 || hexValue(part[i + 2]) < 0 ||
                (part[i + 1] == '0' && part[i + 2] == '0')) {
                return false;
            }
            i += 2;
        } else if (!isPlainCharacter(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An "http" or "https" URL with a plain host, no port or user information, a path, and a
// non-empty query and fragment when present, all of plain characters: libcurl parses such text
// to itself, so splitting it here gives the same URL without the cost of libcurl.
std::optional<Url> UrlBuilder::plain(std::string_view text) {
    std::string_view scheme;
    if (text.starts_with("https://")) {
        scheme = "https";
    } else if (text.starts_with("http://")) {
        scheme = "http";
    } else {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(scheme.size() + 3);
    const auto pathStart = rest.find_first_of("/?#");
    if (pathStart == std::string_view::npos || rest[pathStart] != '/') {
        return std::nullopt;
    }
    const std::string_view host = rest.substr(0, pathStart);
    if (!isPlainHost(host)) {
        return std::nullopt;
    }
    std::string_view path = rest.substr(pathStart);
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
    if (const auto hash = path.find('#'); hash != std::string_view::npos) {
        fragment = path.substr(hash + 1);
        path = path.substr(0, hash);
    }
    if (const auto question = path.find('?'); question != std::string_view::npos) {
        query = path.substr(question + 1);
        path = path.substr(0, question);
    }
    if (!isPlainPart(path) || (query && (query->empty() || !isPlainPart(*query))) ||
        (fragment && (fragment->empty() || !isPlainPart(*fragment)))) {
        return std::nullopt;
    }
    Url url;
    url.text_ = std::string(text);
    url.scheme_ = std::string(scheme);
    url.host_ = std::string(host);
    url.path_ = std::string(path);
    if (query) {
        url.query_ = std::string(*query);
    }
    if (fragment) {
        url.fragment_ = std::string(*fragment);
    }
    return url;
}

namespace {

// The URL's text with another path and query. Written out and parsed whole, because libcurl
// rewrites percent-escapes in parts that are set one by one.
std::string composed(const Url& url, const std::string& path,
                     const std::optional<std::string>& query) {
    const std::string& text = url.string();
    // The path is the first '/' after "scheme://"; an authority never holds one.
    const auto pathStart = text.find('/', url.scheme().size() + 3);
    std::string result = text.substr(0, pathStart) + path;
    if (query) {
        result += "?" + *query;
    }
    if (url.fragment()) {
        result += "#" + *url.fragment();
    }
    return result;
}

// The URL when its own text parses again to the same text, nullopt otherwise. libcurl accepts
// some text it then writes out in a form it refuses ("file:op", a non-ASCII byte after "file:",
// an escaped control character in a host); such a URL could not be stored and read back, nor
// built upon, so it is refused where it is first read. Text libcurl gave back unchanged is stable
// by construction and is not parsed twice.
std::optional<Url> stable(std::optional<Url> url, std::string_view source) {
    // libcurl takes a reference such as "..x:/y" for a URL of scheme "..x", which no text here
    // parses to.
    if (!url || !hasScheme(url->string())) {
        return std::nullopt;
    }
    // Stored URLs are JSON strings: text that is not UTF-8 (an escape libcurl wrote out as its raw
    // byte) could be read once but never written back.
    if (!unicode::isValidUtf8(url->string())) {
        return std::nullopt;
    }
    if (url->string() == source) {
        return url;
    }
    Handle again(curl_url());
    if (!again || curl_url_set(again.get(), CURLUPART_URL, url->string().c_str(), kParseFlags) !=
                      CURLUE_OK) {
        return std::nullopt;
    }
    if (UrlBuilder::text(again.get()) != url->string()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    // libcurl would take a reference relative to nothing as a host name; require "scheme:".
    if (!hasScheme(text)) {
        return std::nullopt;
    }
    Handle handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string copy(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), kParseFlags) != CURLUE_OK) {
        return std::nullopt;
    }
    return stable(UrlBuilder::fromHandle(handle.get()), text);
}

namespace {

// An encoded absolute path that libcurl writes back unchanged in a file URL: plain characters
// (see `isPlainPart`), no empty segment, and no ':' in the first segment, which libcurl may take
// for a drive letter.
bool isPlainFilePath(std::string_view encoded) {
    if (encoded.empty() || encoded.front() != '/' || encoded.find("//") != std::string_view::npos) {
        return false;
    }
    const auto firstEnd = encoded.find('/', 1);
    if (encoded.substr(0, firstEnd).find(':') != std::string_view::npos) {
        return false;
    }
    return isPlainPart(encoded);
}

}  // namespace

Url Url::fileUrl(const std::filesystem::path& absolutePath) {
    const auto absolute =
        absolutePath.is_absolute() ? absolutePath : std::filesystem::absolute(absolutePath);
    std::string encoded = percentEncoded(absolute.string(), kPathKeep);
    // Every scanned bundle gets one: the usual path is split here rather than by libcurl.
    if (isPlainFilePath(encoded)) {
        Url url;
        url.text_ = "file://" + encoded;
        url.scheme_ = "file";
        url.path_ = std::move(encoded);
        return url;
    }
    auto url = parse("file://" + encoded);
    if (!url) {
        throw std::invalid_argument("no file URL for " + absolute.string());
    }
    return *url;
}

namespace {

// `base` resolving `reference`; `parsedBase` is the base already parsed, or null.
std::optional<Url> resolved(const Url& base, CURLU* parsedBase, std::string_view reference) {
    if (base.empty()) {
        return std::nullopt;
    }
    if (hasScheme(reference)) {
        return Url::parse(reference);
    }
    // libcurl resolves "" and "#f" against the folder, not the document; RFC 3986 keeps the
    // whole base and only sets the fragment.
    if (reference.empty() || reference.front() == '#') {
        const std::string& text = base.string();
        const std::string withoutFragment = text.substr(0, text.find('#'));
        return Url::parse(reference.size() > 1 ? withoutFragment + std::string(reference)
                                               : withoutFragment);
    }
    if (reference.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    Handle handle = parsedBase != nullptr ? Handle(curl_url_dup(parsedBase))
                                          : UrlBuilder::handle(base);
    if (!handle) {
        throw std::bad_alloc();
    }
    const std::string copy(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), kParseFlags) != CURLUE_OK) {
        return std::nullopt;
    }
    return stable(UrlBuilder::fromHandle(handle.get()), {});
}

}  // namespace

std::optional<Url> Url::resolving(std::string_view reference) const {
    return resolved(*this, nullptr, reference);
}

struct UrlResolver::Parsed {
    Handle handle;
    // For a plain base (see `UrlBuilder::plain`), what plain references are joined to: its text
    // up to the path, up to the last '/' of the path, and up to the query. Empty otherwise.
    std::string origin;
    std::string directory;
    std::string document;
};

UrlResolver::UrlResolver(Url base) : base_(std::move(base)) {
    if (base_.empty()) {
        return;
    }
    parsed_ = std::make_unique<Parsed>(Parsed{UrlBuilder::handle(base_), {}, {}, {}});
    if (UrlBuilder::plain(base_.string())) {
        const std::string& text = base_.string();
        const auto pathStart = text.find('/', base_.scheme().size() + 3);
        parsed_->origin = text.substr(0, pathStart);
        parsed_->document = text.substr(0, text.find_first_of("?#"));
        parsed_->directory = parsed_->document.substr(0, parsed_->document.rfind('/') + 1);
    }
}

std::optional<Url> UrlResolver::parse(std::string_view text) {
    if (auto url = UrlBuilder::plain(text)) {
        return url;
    }
    return Url::parse(text);
}

UrlResolver::~UrlResolver() = default;
UrlResolver::UrlResolver(UrlResolver&&) noexcept = default;
UrlResolver& UrlResolver::operator=(UrlResolver&&) noexcept = default;

std::optional<Url> UrlResolver::resolving(std::string_view reference) const {
    if (parsed_ && !parsed_->origin.empty()) {
        // A plain reference against a plain base joins to plain text, which needs no libcurl;
        // anything else (dot segments, spaces, "//host", a fragment alone) goes the long way.
        std::optional<Url> joined;
        if (hasScheme(reference)) {
            joined = UrlBuilder::plain(reference);
        } else if (reference.empty() || reference.front() == '#' || reference.front() == '.' ||
                   reference.starts_with("//")) {
            joined = std::nullopt;
        } else if (reference.front() == '/') {
            joined = UrlBuilder::plain(parsed_->origin + std::string(reference));
        } else if (reference.front() == '?') {
            joined = UrlBuilder::plain(parsed_->document + std::string(reference));
        } else if (reference.substr(0, reference.find('/')).find(':') == std::string_view::npos) {
            joined = UrlBuilder::plain(parsed_->directory + std::string(reference));
        }
        if (joined) {
            return joined;
        }
    }
    return resolved(base_, parsed_ ? parsed_->handle.get() : nullptr, reference);
}

std::string Url::path() const {
    return percentDecoded(path_);
}

std::vector<Url::QueryItem> Url::queryItems() const {
    std::vector<QueryItem> items;
    if (!query_) {
        return items;
    }
    std::string_view rest = *query_;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            items.emplace_back(percentDecoded(piece), std::nullopt);
        } else {
            items.emplace_back(percentDecoded(piece.substr(0, eq)),
                               percentDecoded(piece.substr(eq + 1)));
        }
    }
    return items;
}

std::filesystem::path Url::filePath() const {
    return std::filesystem::path(path());
}

std::string Url::lastPathComponent() const {
    std::string decoded = path();
    if (decoded.empty()) {
        return {};
    }
    while (decoded.size() > 1 && decoded.back() == '/') {
        decoded.pop_back();
    }
    if (decoded == "/") {
        return decoded;
    }
    const auto slash = decoded.rfind('/');
    return slash == std::string::npos ? decoded : decoded.substr(slash + 1);
}

std::string Url::pathExtension() const {
    const std::string name = lastPathComponent();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

Url Url::appendingPathComponent(std::string_view component) const {
    std::string newPath = path_;
    if (newPath.empty() || newPath.back() != '/') {
        newPath.push_back('/');
    }
    while (!component.empty() && component.front() == '/') {
        component.remove_prefix(1);
    }
    newPath += percentEncoded(component, kPathKeep);
    auto url = parse(composed(*this, newPath, query_));
    if (!url) {
        throw std::invalid_argument("cannot append a path component to " + text_);
    }
    return *url;
}

Url Url::withScheme(std::string_view scheme) const {
    if (!isSchemeText(scheme) || empty()) {
        throw std::invalid_argument("not a URL scheme: " + std::string(scheme));
    }
    const std::string lower = lowercased(std::string(scheme));
    auto handle = UrlBuilder::handle(*this);
    std::optional<Url> url;
    if (curl_url_set(handle.get(), CURLUPART_SCHEME, lower.c_str(), kParseFlags) == CURLUE_OK) {
        url = UrlBuilder::fromHandle(handle.get());
    }
    // Parsed again so the result obeys the new scheme's rules (a file URL has no host, an https
    // URL needs one).
    if (url) {
        auto reparsed = parse(url->string());
        url = reparsed && reparsed->string() == url->string() ? reparsed : std::nullopt;
    }
    if (!url) {
        throw std::invalid_argument("no URL with scheme " + std::string(scheme) + " for " + text_);
    }
    return *url;
}

Url Url::withQueryItems(const std::vector<QueryItem>& items) const {
    std::string query;
    for (const auto& [name, value] : items) {
        if (!query.empty()) {
            query.push_back('&');
        }
        query += percentEncoded(name, kQueryKeep);
        if (value) {
            query.push_back('=');
            query += percentEncoded(*value, kQueryKeep);
        }
    }
    auto url = parse(
        composed(*this, path_, query.empty() ? std::nullopt : std::optional<std::string>(query)));
    if (!url) {
        throw std::invalid_argument("cannot set the query of " + text_);
    }
    return *url;
}

void to_json(nlohmann::json& j, const Url& url) {
    j = url.string();
}

void from_json(const nlohmann::json& j, Url& url) {
    std::optional<Url> parsed;
    if (j.is_string()) {
        parsed = Url::parse(j.get_ref<const std::string&>());
    }
    if (!parsed) {
        throw JsonDecodeError({}, "The value is not a valid URL.");
    }
    url = std::move(*parsed);
}

}  // namespace quellmark
