#include "QuellmarkCore/plugins/AIPluginGitHub.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "QuellmarkCore/networking/GitHubAPI.hpp"
#include "QuellmarkCore/security/SignedFile.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

namespace {

constexpr std::size_t kMaxTextLength = 200;
constexpr std::size_t kMaxPathLength = 500;
constexpr std::size_t kFullCommitLength = 40;

const char* lookupErrorText(AIPluginLookupError::Kind kind) {
    switch (kind) {
        case AIPluginLookupError::Kind::unreadable:
            return "the answer from GitHub could not be read";
        case AIPluginLookupError::Kind::tooLarge:
            return "the answer from GitHub is too large";
        case AIPluginLookupError::Kind::noRelease:
            return "the repository publishes no release";
        case AIPluginLookupError::Kind::marketplaceMissing:
            return "the marketplace file is not in its repository";
        case AIPluginLookupError::Kind::keptForAppChecks:
            return "GitHub requests are kept for application checks";
    }
    return "the plug-in lookup failed";
}

[[noreturn]] void failLookup(AIPluginLookupError::Kind kind) {
    throw AIPluginLookupError(kind);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           startsWithIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool isHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

/// A full commit hash: 40 hexadecimal digits, given back lower-cased.
std::optional<std::string> fullCommit(std::string_view text) {
    if (text.size() != kFullCommitLength || !isHexDigits(text)) {
        return std::nullopt;
    }
    return lowerAscii(text);
}

/// Trimmed of white space and line breaks, 1 to 200 characters.
std::optional<std::string> shortText(std::string_view text) {
    auto trimmed = unicode::trimWhitespaceAndNewlines(text);
    if (trimmed.empty() || trimmed.size() > kMaxTextLength) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<nlohmann::json> parsedJson(std::string_view bytes) {
    auto parsed = nlohmann::json::parse(bytes, nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<Url> address(const std::string& text) {
    return Url::parse(text);
}

std::string webBase(const GitHubRepository& repository) {
    return "https://" + std::string(gitHubAPI::webHost) + "/" +
           ai_plugin_github::encoded(repository.owner) + "/" +
           ai_plugin_github::encoded(repository.name);
}

}  // namespace

AIPluginLookupError::AIPluginLookupError(Kind kind)
    : std::runtime_error(lookupErrorText(kind)), kind_(kind) {}

std::string AIPluginVerdict::basisOf(const std::optional<std::string>& version,
                                     const std::optional<std::string>& commit) {
    return version.value_or("") + "|" + commit.value_or("");
}

namespace ai_plugin_github {

std::optional<GitHubRepository> repository(std::string_view text) {
    auto trimmed = unicode::trimWhitespace(text);
    std::string location;
    const std::string shorthand = "git@" + std::string(gitHubAPI::webHost) + ":";
    if (startsWithIgnoringCase(trimmed, shorthand)) {
        location = trimmed.substr(shorthand.size());
    } else if (const auto url = Url::parse(trimmed); url && !url->scheme().empty()) {
        static const std::vector<std::string_view> schemes = {"https", "http", "ssh", "git"};
        const auto scheme = lowerAscii(url->scheme());
        const auto host = lowerAscii(url->host());
        if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end() ||
            (host != gitHubAPI::webHost && host != gitHubAPI::wwwWebHost)) {
            return std::nullopt;
        }
        location = url->path();
    } else {
        if (trimmed.empty() || trimmed.front() == '/' || trimmed.front() == '.' ||
            trimmed.front() == '~' || trimmed.find(':') != std::string::npos) {
            return std::nullopt;
        }
        location = trimmed;
    }
    const auto first = location.find_first_not_of('/');
    location = first == std::string::npos ? std::string() : location.substr(first);
    while (!location.empty() && location.back() == '/') {
        location.pop_back();
    }
    if (endsWithIgnoringCase(location, ".git")) {
        location.resize(location.size() - 4);
    }
    return GitHubRepository::parse(location);
}

std::optional<std::string> ref(std::string_view text) {
    auto trimmed = unicode::trimWhitespace(text);
    if (trimmed.empty() || trimmed.size() > kMaxTextLength ||
        trimmed.find("..") != std::string::npos || trimmed.front() == '/' ||
        trimmed.back() == '/') {
        return std::nullopt;
    }
    const bool allowed = std::all_of(trimmed.begin(), trimmed.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '/' || c == '+' || c == '-';
    });
    return allowed ? std::optional<std::string>(trimmed) : std::nullopt;
}

std::optional<std::string> relativePath(std::string_view text) {
    if (text.size() > kMaxPathLength || (!text.empty() && text.front() == '/') ||
        text.find('\\') != std::string_view::npos ||
        std::any_of(text.begin(), text.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    std::string joined;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            return std::nullopt;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += part;
    }
    return joined;
}

std::string encoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (unreserved.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

std::string encodePath(std::string_view path) {
    std::string joined;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const auto part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += encoded(part);
    }
    return joined;
}

std::string repoBase(const GitHubRepository& repository) {
    return "https://" + std::string(gitHubAPI::host) + "/repos/" + encoded(repository.owner) + "/" +
           encoded(repository.name);
}

std::optional<Url> commits(const GitHubRepository& repository,
                           const std::optional<std::string>& ref) {
    auto text = repoBase(repository) + "/commits?per_page=1";
    if (ref) {
        text += "&sha=" + encoded(*ref);
    }
    return address(text);
}

std::optional<Url> taggedRelease(const GitHubRepository& repository, std::string_view tag) {
    return address(repoBase(repository) + "/releases/tags/" + encoded(tag));
}

std::optional<Url> tree(const GitHubRepository& repository, std::string_view commit,
                        std::string_view path) {
    auto text = webBase(repository) + "/tree/" + encoded(commit);
    if (!path.empty()) {
        text += "/" + encodePath(path);
    }
    return address(text);
}

std::optional<Url> releasePage(const GitHubRepository& repository, std::string_view tag) {
    return address(webBase(repository) + "/releases/tag/" + encoded(tag));
}

}  // namespace ai_plugin_github

namespace ai_marketplace_manifest {

namespace {

AIMarketplaceEntry::Source sourceOf(const nlohmann::json* value,
                                    const std::optional<std::string>& pluginRoot) {
    using Entry = AIMarketplaceEntry;
    const Entry::Unreadable entryUnreadable{std::string(kEntryUnreadable)};
    if (value && value->is_string()) {
        const auto text = value->get<std::string>();
        if (text == "." || text.starts_with("./")) {
            if (const auto path = ai_plugin_github::relativePath(text)) {
                return Entry::Relative{*path};
            }
            return entryUnreadable;
        }
        if (!pluginRoot || text.find('/') != std::string::npos) {
            return entryUnreadable;
        }
        const auto path = ai_plugin_github::relativePath(text);
        if (!path || path->empty()) {
            return entryUnreadable;
        }
        return Entry::Relative{pluginRoot->empty() ? *path : *pluginRoot + "/" + *path};
    }
    if (!value || !value->is_object()) {
        return entryUnreadable;
    }
    std::optional<std::string> ref;
    if (const auto text = textMember(*value, "ref")) {
        ref = ai_plugin_github::ref(*text);
    }
    std::optional<std::string> sha;
    if (const auto text = textMember(*value, "sha")) {
        sha = fullCommit(*text);
    }
    const auto kind = textMember(*value, "source");
    if (!kind) {
        return Entry::Unreadable{std::string(kSourceKindUnread)};
    }
    const auto onGitHub = [&]() -> std::optional<GitHubRepository> {
        const auto url = textMember(*value, "url");
        return url ? ai_plugin_github::repository(*url) : std::nullopt;
    };
    if (*kind == "github") {
        const auto repo = textMember(*value, "repo");
        const auto repository = repo ? GitHubRepository::parse(*repo) : std::nullopt;
        if (!repository) {
            return entryUnreadable;
        }
        return Entry::Repository{*repository, ref, sha, ""};
    }
    if (*kind == "url" || *kind == "git-subdir") {
        const auto repository = onGitHub();
        if (!repository) {
            return Entry::Unreadable{std::string(kNotOnGitHub)};
        }
        if (*kind == "url") {
            return Entry::Repository{*repository, ref, sha, ""};
        }
        const auto pathText = textMember(*value, "path");
        const auto path = pathText ? ai_plugin_github::relativePath(*pathText) : std::nullopt;
        if (!path) {
            return entryUnreadable;
        }
        return Entry::Repository{*repository, ref, sha, *path};
    }
    return Entry::Unreadable{std::string(kSourceKindUnread)};
}

}  // namespace

std::map<std::string, AIMarketplaceEntry> entries(std::string_view bytes) {
    const auto document = parsedJson(bytes);
    const auto* plugins = document ? member(*document, "plugins") : nullptr;
    if (!plugins || !plugins->is_array()) {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    std::optional<std::string> pluginRoot;
    if (const auto* metadata = member(*document, "metadata")) {
        if (const auto root = textMember(*metadata, "pluginRoot")) {
            pluginRoot = ai_plugin_github::relativePath(*root);
        }
    }
    std::map<std::string, AIMarketplaceEntry> result;
    for (const auto& element : *plugins) {
        const auto name = textMember(element, "name");
        if (!name || result.contains(*name)) {
            continue;
        }
        AIMarketplaceEntry entry;
        entry.source = sourceOf(member(element, "source"), pluginRoot);
        if (const auto version = textMember(element, "version")) {
            entry.version = shortText(*version);
        }
        result.emplace(*name, std::move(entry));
    }
    return result;
}

AIMarketplaceEntry::Source source(std::string_view sourceJson,
                                  const std::optional<std::string>& pluginRoot) {
    if (sourceJson.empty()) {
        return sourceOf(nullptr, pluginRoot);
    }
    const auto value = parsedJson(sourceJson);
    return sourceOf(value ? &*value : nullptr, pluginRoot);
}

std::optional<std::string> pluginVersion(std::string_view bytes) {
    const auto document = parsedJson(bytes);
    if (!document || !document->is_object()) {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    const auto version = textMember(*document, "version");
    return version ? shortText(*version) : std::nullopt;
}

std::string tag(std::string_view bytes) {
    const auto document = parsedJson(bytes);
    if (!document) {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    const nlohmann::json* release = nullptr;
    if (document->is_array()) {
        if (document->empty()) {
            failLookup(AIPluginLookupError::Kind::noRelease);
        }
        if (!std::all_of(document->begin(), document->end(),
                         [](const auto& element) { return element.is_object(); })) {
            failLookup(AIPluginLookupError::Kind::unreadable);
        }
        release = &document->front();
    } else if (document->is_object()) {
        release = &*document;
    } else {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    const auto name = textMember(*release, "tag_name");
    const auto tagText = name ? shortText(*name) : std::nullopt;
    if (!tagText) {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    return *tagText;
}

std::string firstCommit(std::string_view bytes) {
    const auto document = parsedJson(bytes);
    if (!document || !document->is_array() || document->empty() ||
        !std::all_of(document->begin(), document->end(),
                     [](const auto& element) { return element.is_object(); })) {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    const auto sha = textMember(document->front(), "sha");
    const auto commit = sha ? fullCommit(*sha) : std::nullopt;
    if (!commit) {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    return *commit;
}

std::string fileContents(std::string_view bytes) {
    const auto document = parsedJson(bytes);
    if (!document || !document->is_object() || textMember(*document, "type") != "file") {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    const auto encoding = textMember(*document, "encoding");
    if (encoding == "none") {
        failLookup(AIPluginLookupError::Kind::tooLarge);
    }
    if (encoding != "base64") {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    const auto content = textMember(*document, "content");
    if (!content) {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    // GitHub breaks the text into lines; only the alphabet counts.
    std::string alphabet;
    alphabet.reserve(content->size());
    for (const unsigned char c : *content) {
        if (std::isalnum(c) || c == '+' || c == '/' || c == '=') {
            alphabet += static_cast<char>(c);
        }
    }
    const auto decoded = signed_file::decodeBase64(alphabet);
    if (!decoded) {
        failLookup(AIPluginLookupError::Kind::unreadable);
    }
    return std::string(decoded->begin(), decoded->end());
}

}  // namespace ai_marketplace_manifest

namespace ai_plugin_versions {

bool isCommit(std::string_view text) {
    if (text.size() < 12) {
        return false;
    }
    const bool shortHash = std::all_of(text.begin(), text.begin() + 12, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    return shortHash && (text.size() == 12 || text[12] == '-');
}

}  // namespace ai_plugin_versions

}  // namespace quellmark
