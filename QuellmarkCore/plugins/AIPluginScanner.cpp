#include "QuellmarkCore/plugins/AIPluginScanner.hpp"

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/models/CappedFileRead.hpp"
#include "QuellmarkCore/plugins/AIPluginGitHub.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPluginText = 200;
constexpr std::string_view kDefaultCataloguePath = ".claude-plugin/marketplace.json";

std::optional<nlohmann::json> parsedObject(std::string_view bytes) {
    auto parsed = nlohmann::json::parse(bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

AIPluginSource unreadableSource(std::string_view clause) {
    return {AIPluginSource::Unreadable{tr(clause)}};
}

/// `path` with every link resolved, as text; none when it cannot be resolved.
std::optional<std::string> realPath(const fs::path& path) {
    std::error_code error;
    auto resolved = fs::canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    return resolved.lexically_normal().string();
}

std::string withTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

std::optional<std::string> fullCommitOf(std::string_view text) {
    if (text.size() != 40 || !std::all_of(text.begin(), text.end(),
                                          [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        return std::nullopt;
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

AIPlugin plainPlugin(std::string id, AIPluginTool tool, std::string name) {
    AIPlugin plugin;
    plugin.id = std::move(id);
    plugin.tool = tool;
    plugin.name = std::move(name);
    plugin.source = {AIPluginSource::Local{}};
    return plugin;
}

}  // namespace

std::string_view rawValue(AIPluginTool tool) {
    return tool == AIPluginTool::claudeCode ? "claudeCode" : "geminiCLI";
}

std::optional<AIPluginTool> aiPluginToolFromRawValue(std::string_view text) {
    if (text == "claudeCode") {
        return AIPluginTool::claudeCode;
    }
    if (text == "geminiCLI") {
        return AIPluginTool::geminiCLI;
    }
    return std::nullopt;
}

std::string_view displayName(AIPluginTool tool) {
    return tool == AIPluginTool::claudeCode ? "Claude Code" : "Gemini CLI";
}

std::optional<std::string> AIPlugin::projectName() const {
    if (!project || project->empty()) {
        return std::nullopt;
    }
    auto last = fs::path(*project).lexically_normal();
    if (!last.has_filename()) {
        last = last.parent_path();
    }
    return last.filename().string();
}

bool AIPluginRecord::isInside(const fs::path& path, std::string_view realRoot) {
    const auto resolved = realPath(path);
    if (!resolved) {
        return false;
    }
    return resolved->starts_with(withTrailingSlash(std::string(realRoot)));
}

AIPluginRecord::Outcome AIPluginRecord::read(const fs::path& file, const fs::path& within,
                                             std::uintmax_t limit) {
    struct stat followed {};
    if (::stat(file.c_str(), &followed) != 0) {
        return Missing{};
    }
    const auto root = realPath(within);
    if (!root || !isInside(file, *root)) {
        return Unusable{};
    }
    // The attributes of the path itself: a final link is not a regular file.
    auto bytes = capped_read::readWithinLimit(file, {true, limit});
    if (!bytes || bytes->empty()) {
        return Unusable{};
    }
    return Contents{std::move(*bytes)};
}

namespace ai_plugin_scanner {

std::optional<std::string> nonEmpty(std::string_view text) {
    auto trimmed = unicode::trimWhitespaceAndNewlines(text);
    if (trimmed.empty() || trimmed.size() > kMaxPluginText) {
        return std::nullopt;
    }
    return trimmed;
}

AIPluginSource marketplaceSource(std::string_view sourceObjectJson) {
    const auto source = parsedObject(sourceObjectJson);
    if (!source) {
        return unreadableSource("its marketplace's source could not be read");
    }
    std::optional<std::string> ref;
    if (const auto text = stringMember(*source, "ref")) {
        ref = ai_plugin_github::ref(*text);
    }
    const auto pathText =
        stringMember(*source, "path").value_or(std::string(kDefaultCataloguePath));
    const auto kind = stringMember(*source, "source");
    if (!kind) {
        return unreadableSource("Quellmark does not read this kind of marketplace yet");
    }
    std::optional<GitHubRepository> repository;
    if (*kind == "github") {
        const auto repo = stringMember(*source, "repo");
        repository = repo ? GitHubRepository::parse(*repo) : std::nullopt;
        if (!repository) {
            return unreadableSource("its marketplace's repository could not be read");
        }
    } else if (*kind == "git") {
        const auto url = stringMember(*source, "url");
        repository = url ? ai_plugin_github::repository(*url) : std::nullopt;
        if (!repository) {
            return unreadableSource(
                "its marketplace is not on GitHub, which is the only place Quellmark reads");
        }
    } else if (*kind == "url") {
        return unreadableSource(
            "its marketplace is not on GitHub, which is the only place Quellmark reads");
    } else if (*kind == "directory" || *kind == "file") {
        return {AIPluginSource::Local{}};
    } else {
        return unreadableSource("Quellmark does not read this kind of marketplace yet");
    }
    const auto path = ai_plugin_github::relativePath(pathText);
    if (!path) {
        return unreadableSource("its marketplace's source could not be read");
    }
    return {AIPluginSource::Marketplace{*repository, ref, *path}};
}

std::map<std::string, AIPluginSource> claudeMarketplaces(const fs::path& root) {
    std::map<std::string, AIPluginSource> result;
    const auto outcome = AIPluginRecord::read(root / "known_marketplaces.json", root, kListLimit);
    const auto* contents = std::get_if<AIPluginRecord::Contents>(&outcome);
    const auto document = contents ? parsedObject(contents->bytes) : std::nullopt;
    if (!document) {
        return result;
    }
    for (const auto& [name, value] : document->items()) {
        const auto source = value.is_object() ? value.find("source") : value.end();
        if (value.is_object() && source != value.end() && source->is_object()) {
            result.emplace(name, marketplaceSource(source->dump()));
        } else {
            result.emplace(name, unreadableSource("its marketplace's source could not be read"));
        }
    }
    return result;
}

std::vector<AIPlugin> claudeCode(const fs::path& home) {
    const auto root = home / ".claude" / "plugins";
    const auto outcome = AIPluginRecord::read(root / "installed_plugins.json", root, kListLimit);
    if (std::holds_alternative<AIPluginRecord::Missing>(outcome)) {
        return {};
    }
    const auto* contents = std::get_if<AIPluginRecord::Contents>(&outcome);
    const auto document = contents ? parsedObject(contents->bytes) : std::nullopt;
    const auto plugins = document ? document->find("plugins") : nlohmann::json::const_iterator{};
    if (!document || plugins == document->end() || !plugins->is_object()) {
        auto placeholder = plainPlugin("claudeCode:list", AIPluginTool::claudeCode,
                                       std::string(displayName(AIPluginTool::claudeCode)));
        placeholder.problem = tr("Claude Code's list of installed plug-ins could not be read");
        return {placeholder};
    }

    const auto marketplaces = claudeMarketplaces(root);
    // nlohmann keeps object members sorted by key in code-point order.
    std::vector<AIPlugin> result;
    for (const auto& [key, value] : plugins->items()) {
        std::vector<const nlohmann::json*> installations;
        if (value.is_object()) {
            installations.push_back(&value);
        } else if (value.is_array() &&
                   std::all_of(value.begin(), value.end(),
                               [](const auto& element) { return element.is_object(); })) {
            for (const auto& element : value) {
                installations.push_back(&element);
            }
        } else {
            continue;
        }
        std::string name = key;
        std::optional<std::string> marketplace;
        if (const auto at = key.rfind('@'); at != std::string::npos && at != 0) {
            name = key.substr(0, at);
            if (at + 1 < key.size()) {
                marketplace = key.substr(at + 1);
            }
        }
        AIPluginSource source =
            unreadableSource("its marketplace is not in Claude Code's list of marketplaces");
        if (marketplace) {
            if (const auto known = marketplaces.find(*marketplace); known != marketplaces.end()) {
                source = known->second;
            }
        }
        for (const auto* installation : installations) {
            AIPlugin plugin;
            plugin.tool = AIPluginTool::claudeCode;
            plugin.name = name;
            plugin.marketplace = marketplace;
            plugin.scope = stringMember(*installation, "scope").value_or("user");
            plugin.project = stringMember(*installation, "projectPath");
            if (const auto version = stringMember(*installation, "version")) {
                plugin.version = nonEmpty(*version);
            }
            if (const auto sha = stringMember(*installation, "gitCommitSha")) {
                plugin.commit = fullCommitOf(*sha);
            }
            plugin.source = source;
            plugin.id =
                "claudeCode:" + key + ":" + *plugin.scope + ":" + plugin.project.value_or("");
            result.push_back(std::move(plugin));
        }
    }
    return result;
}

GeminiSource geminiSource(const std::optional<std::string>& installJson, const fs::path& folder,
                          const fs::path& root, const std::optional<std::string>& manifestVersion) {
    GeminiSource result{{AIPluginSource::Local{}}, manifestVersion, std::nullopt};
    if (!installJson) {
        return result;
    }
    const auto install = parsedObject(*installJson);
    const auto type = install ? stringMember(*install, "type") : std::nullopt;
    if (!type) {
        result.source = unreadableSource("Quellmark does not read this kind of source yet");
        return result;
    }
    if (*type == "local" || *type == "link") {
        return result;
    }
    if (*type != "github-release" && *type != "git") {
        result.source = unreadableSource("Quellmark does not read this kind of source yet");
        return result;
    }
    const auto sourceText = stringMember(*install, "source");
    const auto repository = sourceText ? ai_plugin_github::repository(*sourceText) : std::nullopt;
    if (!repository) {
        result.source = unreadableSource(
            "its source is not on GitHub, which is the only place Quellmark reads");
        return result;
    }
    std::optional<std::string> ref;
    if (const auto text = stringMember(*install, "ref")) {
        ref = ai_plugin_github::ref(*text);
    }
    if (*type == "github-release") {
        const auto tagText = stringMember(*install, "releaseTag");
        const auto tag = tagText ? nonEmpty(*tagText) : std::nullopt;
        if (!tag) {
            result.source = unreadableSource("its install record names no release");
            return result;
        }
        const auto allow = install->find("allowPreRelease");
        const bool preReleases =
            allow != install->end() && allow->is_boolean() && allow->get<bool>();
        result.source = {AIPluginSource::Release{*repository, ref, preReleases}};
        result.version = *tag;
        return result;
    }
    const auto head = AIPluginRecord::read(folder / ".git" / "HEAD", root, kHeadLimit);
    const auto* contents = std::get_if<AIPluginRecord::Contents>(&head);
    const auto commit =
        contents ? fullCommitOf(unicode::trimWhitespaceAndNewlines(contents->bytes)) : std::nullopt;
    if (!commit) {
        result.source = unreadableSource("the commit it was installed from could not be read");
        return result;
    }
    result.source = {AIPluginSource::Commit{*repository, ref}};
    result.commit = commit;
    return result;
}

std::vector<AIPlugin> geminiCLI(const fs::path& home) {
    const auto root = home / ".gemini" / "extensions";
    std::vector<std::string> names;
    {
        std::error_code error;
        fs::directory_iterator entries(root, error);
        if (error) {
            return {};
        }
        for (const auto& entry : entries) {
            auto name = entry.path().filename().string();
            if (!name.starts_with(".")) {
                names.push_back(std::move(name));
            }
        }
    }
    std::sort(names.begin(), names.end());
    if (names.size() > kMaxExtensionFolders) {
        names.resize(kMaxExtensionFolders);
    }
    const auto realRoot = realPath(root);
    if (!realRoot) {
        return {};
    }
    const auto rootPrefix = withTrailingSlash(*realRoot);

    std::vector<AIPlugin> result;
    for (const auto& folderName : names) {
        const auto folder = root / folderName;
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            continue;
        }
        auto plugin = plainPlugin("geminiCLI:" + folderName, AIPluginTool::geminiCLI, folderName);
        const auto realFolder = realPath(folder);
        if (!realFolder || !realFolder->starts_with(rootPrefix)) {
            // A link out of the extensions folder: listed, nothing inside it read.
            result.push_back(std::move(plugin));
            continue;
        }
        const auto manifestRead =
            AIPluginRecord::read(folder / "gemini-extension.json", root, kListLimit);
        const auto* manifestBytes = std::get_if<AIPluginRecord::Contents>(&manifestRead);
        const auto manifest = manifestBytes ? parsedObject(manifestBytes->bytes) : std::nullopt;
        if (!manifest) {
            plugin.problem = tr("its gemini-extension.json could not be read");
            result.push_back(std::move(plugin));
            continue;
        }
        if (const auto name = stringMember(*manifest, "name")) {
            if (auto shown = nonEmpty(*name)) {
                plugin.name = std::move(*shown);
            }
        }
        std::optional<std::string> manifestVersion;
        if (const auto version = stringMember(*manifest, "version")) {
            manifestVersion = nonEmpty(*version);
        }
        const auto installRead =
            AIPluginRecord::read(folder / ".gemini-extension-install.json", root, kListLimit);
        std::optional<std::string> installJson;
        if (const auto* installBytes = std::get_if<AIPluginRecord::Contents>(&installRead)) {
            if (parsedObject(installBytes->bytes)) {
                installJson = installBytes->bytes;
            }
        }
        if (!std::holds_alternative<AIPluginRecord::Missing>(installRead) && !installJson) {
            plugin.version = manifestVersion;
            plugin.problem = tr("its install record could not be read");
            result.push_back(std::move(plugin));
            continue;
        }
        auto found = geminiSource(installJson, folder, root, manifestVersion);
        plugin.source = std::move(found.source);
        plugin.version = std::move(found.version);
        plugin.commit = std::move(found.commit);
        result.push_back(std::move(plugin));
    }
    return result;
}

std::vector<AIPlugin> scan(const fs::path& home) {
    auto plugins = claudeCode(home);
    auto gemini = geminiCLI(home);
    plugins.insert(plugins.end(), std::make_move_iterator(gemini.begin()),
                   std::make_move_iterator(gemini.end()));
    std::stable_sort(plugins.begin(), plugins.end(), [](const AIPlugin& a, const AIPlugin& b) {
        // Names that differ only in letter case count as the same name.
        const bool sameName =
            a.name.size() == b.name.size() &&
            std::equal(a.name.begin(), a.name.end(), b.name.begin(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) ==
                       std::tolower(static_cast<unsigned char>(y));
            });
        if (!sameName) {
            const auto byName = AppNameOrder::compare(a.name, b.name);
            if (byName != ComparisonResult::same) {
                return byName == ComparisonResult::ascending;
            }
        }
        if (rawValue(a.tool) != rawValue(b.tool)) {
            return rawValue(a.tool) < rawValue(b.tool);
        }
        return a.id < b.id;
    });
    return plugins;
}

}  // namespace ai_plugin_scanner

}  // namespace quellmark
