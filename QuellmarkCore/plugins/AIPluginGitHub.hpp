#pragma once
// What an AI coding tool's plug-in needs of GitHub, without touching the network: reading a
// repository, a git ref and a path inside a repository out of the texts plug-in records and
// marketplaces hold; the addresses of GitHub's REST API and web pages for plug-ins; the readers
// of the answers and documents fetched from them (a marketplace's plug-in list, a plug-in
// manifest, a release, a commit list, a file's contents); and the records a lookup produces.
//
// Thread contract: pure functions and values; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuellmarkCore/models/GitHubRepository.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

/// One plug-in as a marketplace lists it.
struct AIMarketplaceEntry {
    /// A folder inside the marketplace's own repository (normalised; empty: its root).
    struct Relative {
        std::string path;
        friend bool operator==(const Relative&, const Relative&) = default;
    };
    /// A folder in another GitHub repository, optionally pinned to a ref or a commit.
    struct Repository {
        GitHubRepository repository;
        std::optional<std::string> ref;
        /// 40 lower-case hexadecimal digits.
        std::optional<std::string> sha;
        std::string path;
        friend bool operator==(const Repository&, const Repository&) = default;
    };
    /// The entry cannot be followed; the clause says why.
    struct Unreadable {
        std::string reason;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    using Source = std::variant<Relative, Repository, Unreadable>;

    Source source;
    /// Trimmed, 1 to 200 characters.
    std::optional<std::string> version;

    friend bool operator==(const AIMarketplaceEntry&, const AIMarketplaceEntry&) = default;
};

enum class AIPluginState { upToDate, updateAvailable, cannotCheck, noSource };

/// The answer for one installed plug-in.
struct AIPluginVerdict {
    AIPluginState state = AIPluginState::noSource;
    /// As shown: for a plug-in followed by commit, the first 12 characters of its commit.
    std::optional<std::string> installed;
    std::optional<std::string> newest;
    /// For `cannotCheck`: why.
    std::optional<std::string> reason;
    /// The GitHub page of what was found.
    std::optional<Url> sourcePage;
    /// "<installed version>|<installed commit>": what the verdict was made for.
    std::string basis;

    static std::string basisOf(const std::optional<std::string>& version,
                               const std::optional<std::string>& commit);

    friend bool operator==(const AIPluginVerdict&, const AIPluginVerdict&) = default;
};

/// What was learnt from GitHub at one commit: a marketplace's entries, or a manifest's version.
struct AIPluginFact {
    using Marketplace = std::map<std::string, AIMarketplaceEntry>;
    struct ManifestVersion {
        std::optional<std::string> version;
        friend bool operator==(const ManifestVersion&, const ManifestVersion&) = default;
    };
    std::variant<Marketplace, ManifestVersion> value;
    friend bool operator==(const AIPluginFact&, const AIPluginFact&) = default;
};

class AIPluginLookupError : public std::runtime_error {
  public:
    enum class Kind { unreadable, tooLarge, noRelease, marketplaceMissing, keptForAppChecks };
    explicit AIPluginLookupError(Kind kind);
    Kind kind() const noexcept { return kind_; }

  private:
    Kind kind_;
};

namespace ai_plugin_github {

/// RFC 3986's unreserved characters: what goes into an address unescaped.
inline constexpr std::string_view unreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

/// The repository an address names: "owner/name" (spaces around it trimmed), an http(s), ssh or
/// git address on GitHub's web host (with or without ".git"), or the SSH shorthand. An address
/// with more path parts (a tree page) names none.
std::optional<GitHubRepository> repository(std::string_view text);
/// A branch or tag name: 1 to 200 of letters, digits and "._/+-", no "..", no "/" at either end.
std::optional<std::string> ref(std::string_view text);
/// A path inside a repository, normalised ("./a//b/." gives "a/b", "." gives ""); none for an
/// absolute path, one that climbs with "..", holds a backslash or a control character, or is
/// longer than 500 characters.
std::optional<std::string> relativePath(std::string_view text);

/// The REST address of a repository: "https://api.github.com/repos/<owner>/<name>".
std::string repoBase(const GitHubRepository& repository);
/// The path's parts, each percent-encoded, joined with "/" (empty parts dropped).
std::string encodePath(std::string_view path);
/// `text` percent-encoded with `unreserved`.
std::string encoded(std::string_view text);

std::optional<Url> commits(const GitHubRepository& repository,
                           const std::optional<std::string>& ref);
std::optional<Url> taggedRelease(const GitHubRepository& repository, std::string_view tag);
std::optional<Url> tree(const GitHubRepository& repository, std::string_view commit,
                        std::string_view path);
std::optional<Url> releasePage(const GitHubRepository& repository, std::string_view tag);

}  // namespace ai_plugin_github

namespace ai_marketplace_manifest {

/// Why an entry cannot be followed, as shown.
inline constexpr std::string_view kNotOnGitHub =
    "its source is not on GitHub, which is the only place Quellmark reads";
inline constexpr std::string_view kEntryUnreadable = "its marketplace entry could not be read";
inline constexpr std::string_view kSourceKindUnread =
    "Quellmark does not read this kind of source yet";

/// A marketplace's plug-ins by name (the first entry of a name wins). Throws
/// AIPluginLookupError (unreadable).
std::map<std::string, AIMarketplaceEntry> entries(std::string_view bytes);
/// One entry's "source" member (JSON text; empty: no member). Never throws.
AIMarketplaceEntry::Source source(std::string_view sourceJson,
                                  const std::optional<std::string>& pluginRoot);
/// A plug-in manifest's version; none when it has no usable one. Throws (unreadable) when the
/// document is not a JSON object.
std::optional<std::string> pluginVersion(std::string_view bytes);
/// The tag of a release answer (one release, or a list whose first is taken). Throws noRelease
/// for an empty list, unreadable otherwise.
std::string tag(std::string_view bytes);
/// The newest commit of a commit list, lower-cased. Throws unreadable.
std::string firstCommit(std::string_view bytes);
/// The bytes of the file a contents answer carries. Throws tooLarge for the encoding "none",
/// unreadable otherwise.
std::string fileContents(std::string_view bytes);

}  // namespace ai_marketplace_manifest

namespace ai_plugin_versions {

/// A 12-digit lower-case short commit, alone or followed by "-" and more.
bool isCommit(std::string_view text);

}  // namespace ai_plugin_versions

}  // namespace quellmark
