#pragma once
// The plug-ins installed into two outside AI coding tools, read from the tools' own bookkeeping
// below the home folder (nothing else is opened, neither tool is asked): Claude Code's
// ".claude/plugins/installed_plugins.json" with its "known_marketplaces.json", and Gemini CLI's
// extension folders in ".gemini/extensions". Every file is read through `AIPluginRecord::read`:
// inside its tool's folder (a link out of it is refused), a regular file (a final link is not
// followed), within its size limit.
//
// The scan never fails as a whole: an absent list means the tool is not in use; any other
// problem is listed, as a plug-in whose `problem` names it or whose source says why its updates
// cannot be looked up.
//
// Thread contract: no state; any thread. Reads block: run it off the main thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "QuellmarkCore/models/GitHubRepository.hpp"

namespace quellmark {

enum class AIPluginTool { claudeCode, geminiCLI };

std::string_view rawValue(AIPluginTool tool);
std::optional<AIPluginTool> aiPluginToolFromRawValue(std::string_view text);
/// "Claude Code", "Gemini CLI".
std::string_view displayName(AIPluginTool tool);

/// Where a plug-in's newest version is looked up.
struct AIPluginSource {
    /// A Claude Code marketplace whose catalogue is the file at `path` in the repository.
    struct Marketplace {
        GitHubRepository repository;
        std::optional<std::string> ref;
        std::string path;
        friend bool operator==(const Marketplace&, const Marketplace&) = default;
    };
    /// Installed from a GitHub release of the repository.
    struct Release {
        GitHubRepository repository;
        std::optional<std::string> ref;
        bool preReleases = false;
        friend bool operator==(const Release&, const Release&) = default;
    };
    /// A git checkout of the repository; the installed commit is the plug-in's `commit`.
    struct Commit {
        GitHubRepository repository;
        std::optional<std::string> ref;
        friend bool operator==(const Commit&, const Commit&) = default;
    };
    /// Cannot be determined; a clause in lower case says why.
    struct Unreadable {
        std::string reason;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    /// Installed from a folder or file on this computer: nothing to look up.
    struct Local {
        friend bool operator==(const Local&, const Local&) = default;
    };

    std::variant<Marketplace, Release, Commit, Unreadable, Local> value = Local{};

    friend bool operator==(const AIPluginSource&, const AIPluginSource&) = default;
};

struct AIPlugin {
    /// Stable within one scan.
    std::string id;
    AIPluginTool tool = AIPluginTool::claudeCode;
    /// Shown, and the name update commands use.
    std::string name;
    /// Claude Code only.
    std::optional<std::string> marketplace;
    /// Trimmed, 1 to 200 characters.
    std::optional<std::string> version;
    /// 40 lower-case hexadecimal digits.
    std::optional<std::string> commit;
    /// Claude Code only: as the tool wrote it, "user" when it wrote none.
    std::optional<std::string> scope;
    /// Claude Code only: the project folder of a project or local installation.
    std::optional<std::string> project;
    AIPluginSource source;
    /// Set when the plug-in's own bookkeeping cannot be read; the plug-in is still listed.
    std::optional<std::string> problem;

    /// The last component of `project`; none without one.
    std::optional<std::string> projectName() const;

    friend bool operator==(const AIPlugin&, const AIPlugin&) = default;
};

/// The guarded read of the tools' files.
struct AIPluginRecord {
    struct Contents {
        std::string bytes;
        friend bool operator==(const Contents&, const Contents&) = default;
    };
    /// Nothing exists at the path (links followed).
    struct Missing {
        friend bool operator==(const Missing&, const Missing&) = default;
    };
    /// Outside the root, not a regular file, too large, unreadable or empty.
    struct Unusable {
        friend bool operator==(const Unusable&, const Unusable&) = default;
    };
    using Outcome = std::variant<Contents, Missing, Unusable>;

    static Outcome read(const std::filesystem::path& file, const std::filesystem::path& within,
                        std::uintmax_t limit);
    /// Whether `path`, links resolved, lies below `realRoot` (the root itself does not).
    static bool isInside(const std::filesystem::path& path, std::string_view realRoot);
};

namespace ai_plugin_scanner {

/// The tools' JSON files' limit.
inline constexpr std::uintmax_t kListLimit = 4 * 1024 * 1024;
/// ".git/HEAD"'s limit.
inline constexpr std::uintmax_t kHeadLimit = 256;
/// The most extension folders looked at.
inline constexpr std::size_t kMaxExtensionFolders = 1000;

/// Both tools' plug-ins, sorted by name (the people's order), then tool, then id.
std::vector<AIPlugin> scan(const std::filesystem::path& home);
std::vector<AIPlugin> claudeCode(const std::filesystem::path& home);
std::vector<AIPlugin> geminiCLI(const std::filesystem::path& home);
/// Claude Code's marketplaces by name, from the ".claude/plugins" folder.
std::map<std::string, AIPluginSource> claudeMarketplaces(const std::filesystem::path& root);
/// One marketplace's "source" object (JSON text).
AIPluginSource marketplaceSource(std::string_view sourceObjectJson);

struct GeminiSource {
    AIPluginSource source;
    std::optional<std::string> version;
    std::optional<std::string> commit;
    friend bool operator==(const GeminiSource&, const GeminiSource&) = default;
};
/// An extension's source from its install record (JSON object text; none: no record).
GeminiSource geminiSource(const std::optional<std::string>& installJson,
                          const std::filesystem::path& folder, const std::filesystem::path& root,
                          const std::optional<std::string>& manifestVersion);
/// Trimmed of white space and line breaks; none when empty or longer than 200 characters.
std::optional<std::string> nonEmpty(std::string_view text);

}  // namespace ai_plugin_scanner

}  // namespace quellmark
