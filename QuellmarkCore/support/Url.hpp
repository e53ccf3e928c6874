#pragma once
// An absolute URL as an immutable value, parsed by libcurl's URL API.
//
// What is normalised: the scheme and the host are lower-cased (ASCII only; an international host
// is kept as written, not converted to punycode); dot segments are removed from the path; an
// empty path of a URL with a host becomes "/"; an empty query ("?") or fragment ("#") is dropped;
// "file://localhost/x" becomes "file:///x". What is kept as written: percent-escapes (their case
// and whether an unreserved character was escaped), an explicit port, even the default one, and
// user information. Equality, ordering and hashing use `string()`, so two URLs that differ only in
// what is kept compare unequal.
//
// URLs without an authority ("mailto:a@b", "urn:x") and relative references cannot be held: they
// parse to nullopt. Text with spaces or control characters is refused, not encoded.
// Thread contract: an immutable value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark {

class Url {
  public:
    using QueryItem = std::pair<std::string, std::optional<std::string>>;

    /// The empty URL, only so that records holding a Url can be built before they are filled;
    /// `empty()` tells it apart. Every other Url is absolute.
    Url() = default;

    /// An absolute URL ("https://example.com/a", "file:///tmp/x"); anything else -> nullopt.
    static std::optional<Url> parse(std::string_view text);
    /// "file://" and the path percent-encoded. A relative path is made absolute first.
    static Url fileUrl(const std::filesystem::path& absolutePath);

    /// The reference resolved against this URL as a base, as RFC 3986 section 5 describes: an
    /// absolute reference stands alone, "#f" replaces only the fragment, "" drops the fragment,
    /// "?q", "/p", "//host/p" and relative paths with "." and ".." segments. Spaces in a relative
    /// reference are percent-encoded, as browsers do with links. nullopt if the result is not a
    /// URL this type can hold (for example "mailto:x").
    std::optional<Url> resolving(std::string_view reference) const;

    bool empty() const noexcept { return text_.empty(); }
    /// The whole URL as libcurl writes it after the normalisation described above.
    const std::string& string() const noexcept { return text_; }
    /// Lower-case, without ":".
    const std::string& scheme() const noexcept { return scheme_; }
    /// Lower-case; an IPv6 address without its brackets ("::1"); empty for "file:///x".
    const std::string& host() const noexcept { return host_; }
    /// Only a port written in the URL; nullopt when the scheme's default applies.
    std::optional<int> port() const noexcept { return port_; }
    /// The path with percent-escapes decoded ("/a b" for "/a%20b").
    std::string path() const;
    /// The path as written in the URL ("/a%20b").
    const std::string& percentEncodedPath() const noexcept { return path_; }
    /// As written (still percent-encoded), without "?"; nullopt when there is none.
    const std::optional<std::string>& query() const noexcept { return query_; }
    /// As written, without "#"; nullopt when there is none.
    const std::optional<std::string>& fragment() const noexcept { return fragment_; }
    /// The query split at "&" into name and value at the first "=", each percent-decoded. A
    /// name without "=" has no value (nullopt); "name=" has an empty one. '+' stays '+': only
    /// HTML form encoding means a space by it, and URLs here are not form posts. Empty pieces
    /// ("a&&b") are skipped.
    std::vector<QueryItem> queryItems() const;

    bool isFileUrl() const noexcept { return scheme_ == "file"; }
    /// The decoded path of a file URL as a file-system path.
    std::filesystem::path filePath() const;
    /// The decoded last path segment, ignoring a trailing "/"; "/" for the root, "" for no path.
    std::string lastPathComponent() const;
    /// What follows the last "." of lastPathComponent(); "" when there is none, and for names
    /// that only start with a dot (".profile").
    std::string pathExtension() const;

    /// This URL with one more path segment (percent-encoded; "/" inside it separates segments).
    /// The query and fragment are kept.
    Url appendingPathComponent(std::string_view component) const;
    /// This URL under another scheme (lower-cased). Throws std::invalid_argument for a scheme
    /// that is not RFC 3986 syntax or a result that is not a URL (a "file:///x" made "https").
    Url withScheme(std::string_view scheme) const;
    /// This URL with its query built from `items` (each percent-encoded); no items drop the query.
    Url withQueryItems(const std::vector<QueryItem>& items) const;

    friend bool operator==(const Url& a, const Url& b) noexcept { return a.text_ == b.text_; }
    friend std::strong_ordering operator<=>(const Url& a, const Url& b) noexcept {
        return a.text_ <=> b.text_;
    }

  private:
    friend struct UrlBuilder;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

/// JSON: the URL's text; decoding text that is not an absolute URL throws JsonDecodeError.
void to_json(nlohmann::json& j, const Url& url);
void from_json(const nlohmann::json& j, Url& url);

}  // namespace quellmark

template <>
struct std::hash<quellmark::Url> {
    std::size_t operator()(const quellmark::Url& url) const noexcept {
        return std::hash<std::string>{}(url.string());
    }
};
