// The AI tools' bookkeeping read into plug-in records: the guarded reader, Claude Code's list and
// marketplaces, Gemini CLI's extension folders, and the order of the whole list.
#include "QuellmarkCore/plugins/AIPluginScanner.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
namespace scanner = ai_plugin_scanner;
using testing::TempDir;
using Source = AIPluginSource;

constexpr const char* kCommit = "0123456789abcdef0123456789abcdef01234567";

void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, text, Durability::rebuildable);
}

Source unreadable(const char* reason) {
    return {Source::Unreadable{reason}};
}

const AIPlugin& pluginWithId(const std::vector<AIPlugin>& plugins, std::string_view id) {
    for (const auto& plugin : plugins) {
        if (plugin.id == id) {
            return plugin;
        }
    }
    throw std::runtime_error("no plug-in " + std::string(id));
}

struct AIPluginHome : ::testing::Test {
    TempDir home;
    fs::path claude() const { return home / ".claude/plugins"; }
    fs::path gemini() const { return home / ".gemini/extensions"; }
};

TEST_F(AIPluginHome, TheGuardedReadKeepsInsideItsFolderAndLimit) {
    const auto root = claude();
    write(root / "ok.json", "{}");
    write(home / "outside.json", "{}");
    fs::create_symlink(home / "outside.json", root / "out.json");
    fs::create_symlink(root / "ok.json", root / "inner-link.json");
    write(root / "empty.json", "");
    { std::ofstream big(root / "big.json"); }
    fs::resize_file(root / "big.json", scanner::kListLimit + 1);
    fs::create_symlink(root / "gone.json", root / "dangling.json");

    using Record = AIPluginRecord;
    EXPECT_EQ(Record::read(root / "ok.json", root, scanner::kListLimit),
              Record::Outcome(Record::Contents{"{}"}));
    EXPECT_EQ(Record::read(root / "absent.json", root, 10), Record::Outcome(Record::Missing{}));
    EXPECT_EQ(Record::read(root / "dangling.json", root, 10), Record::Outcome(Record::Missing{}));
    for (const char* name : {"out.json", "inner-link.json", "empty.json", "big.json"}) {
        EXPECT_EQ(Record::read(root / name, root, scanner::kListLimit),
                  Record::Outcome(Record::Unusable{}))
            << name;
    }
    EXPECT_EQ(Record::read(root, root, 10), Record::Outcome(Record::Unusable{}));  // the root
}

TEST_F(AIPluginHome, ReadsClaudeCodesPluginsWithTheirMarketplaces) {
    write(claude() / "installed_plugins.json",
          R"({"version": 2, "plugins": {
        "foo@bar@market": [{"version": " 1.2.0\n", "gitCommitSha": ")" +
              std::string("0123456789ABCDEF0123456789ABCDEF01234567") +
              R"("},
                           {"scope": "project", "projectPath": "/Users/a/app", "version": 3},
                           {"scope": "local", "projectPath": "/Users/a/other/",
                            "gitCommitSha": "0123456789abcdef0123456789abcdef0123456 "}],
        "@market": {"version": ")" +
              std::string(201, 'x') + R"("},
        "lonely@": {},
        "dir@local": {},
        "skipped@market": [1, {}],
        "gh@market": {}
    }})");
    write(claude() / "known_marketplaces.json", R"({
        "market": {"source": {"source": "github", "repo": "owner/name"}},
        "local": {"source": {"source": "directory", "path": "/x"}}
    })");
    const auto plugins = scanner::claudeCode(home.path());
    ASSERT_EQ(plugins.size(), 7U);

    const auto& user = pluginWithId(plugins, "claudeCode:foo@bar@market:user:");
    EXPECT_EQ(user.name, "foo@bar");
    EXPECT_EQ(user.marketplace, "market");
    EXPECT_EQ(user.version, "1.2.0");
    EXPECT_EQ(user.commit, "0123456789abcdef0123456789abcdef01234567");
    const Source listed{
        Source::Marketplace{{"owner", "name"}, std::nullopt, ".claude-plugin/marketplace.json"}};
    EXPECT_EQ(user.source, listed);
    const auto& project = pluginWithId(plugins, "claudeCode:foo@bar@market:project:/Users/a/app");
    EXPECT_EQ(project.projectName(), "app");
    EXPECT_FALSE(project.version);
    const auto& local = pluginWithId(plugins, "claudeCode:foo@bar@market:local:/Users/a/other/");
    EXPECT_EQ(local.projectName(), "other");
    EXPECT_FALSE(local.commit);

    const Source notListed =
        unreadable("its marketplace is not in Claude Code's list of marketplaces");
    const auto& atOnly = pluginWithId(plugins, "claudeCode:@market:user:");
    EXPECT_EQ(atOnly.name, "@market");
    EXPECT_FALSE(atOnly.marketplace);
    EXPECT_FALSE(atOnly.version);
    EXPECT_EQ(atOnly.source, notListed);
    const auto& lonely = pluginWithId(plugins, "claudeCode:lonely@:user:");
    EXPECT_EQ(lonely.name, "lonely");
    EXPECT_EQ(lonely.source, notListed);
    EXPECT_EQ(pluginWithId(plugins, "claudeCode:dir@local:user:").source, Source{Source::Local{}});
}

TEST_F(AIPluginHome, ClaudeCodesListThatCannotBeReadLeavesAPlaceholder) {
    EXPECT_TRUE(scanner::claudeCode(home.path()).empty());  // not in use

    write(home / "elsewhere.json", R"({"plugins": {"a@m": {}}})");
    fs::create_directories(claude());
    fs::create_symlink(home / "elsewhere.json", claude() / "installed_plugins.json");
    const auto linked = scanner::claudeCode(home.path());
    ASSERT_EQ(linked.size(), 1U);
    EXPECT_EQ(linked[0].id, "claudeCode:list");
    EXPECT_EQ(linked[0].problem, "Claude Code's list of installed plug-ins could not be read");

    fs::remove(claude() / "installed_plugins.json");
    write(claude() / "installed_plugins.json", R"({"plugins": {}})");
    EXPECT_TRUE(scanner::claudeCode(home.path()).empty());

    // A ".claude" that is itself a link is followed: the folder resolves through it too.
    TempDir real;
    write(real / "plugins/installed_plugins.json", R"({"plugins": {"a@m": {}}})");
    fs::remove_all(home / ".claude");
    fs::create_symlink(real.path(), home / ".claude");
    ASSERT_EQ(scanner::claudeCode(home.path()).size(), 1U);
    EXPECT_EQ(scanner::claudeCode(home.path())[0].name, "a");
}

TEST(AIPluginScanner, ReadsEachKindOfMarketplace) {
    struct Case {
        const char* json;
        Source source;
    };
    const std::vector<Case> cases = {
        {R"({"source":"github","repo":"o/r","ref":"v1","path":"./cat/m.json"})",
         {Source::Marketplace{{"o", "r"}, "v1", "cat/m.json"}}},
        {R"({"source":"github","repo":"o/r","path":"../x"})",
         unreadable("its marketplace's source could not be read")},
        {R"({"source":"github","repo":"not a repo"})",
         unreadable("its marketplace's repository could not be read")},
        {R"({"source":"git","url":"https://github.com/o/r.git","ref":"bad ref"})",
         {Source::Marketplace{{"o", "r"}, std::nullopt, ".claude-plugin/marketplace.json"}}},
        {R"({"source":"git","url":"https://example.com/o/r.git"})",
         unreadable("its marketplace is not on GitHub, which is the only place Quellmark reads")},
        {R"({"source":"url","url":"https://github.com/o/r"})",
         unreadable("its marketplace is not on GitHub, which is the only place Quellmark reads")},
        {R"({"source":"file"})", {Source::Local{}}},
        {R"({"source":"GitHub","repo":"o/r"})",
         unreadable("Quellmark does not read this kind of marketplace yet")},
        {R"({"repo":"o/r"})", unreadable("Quellmark does not read this kind of marketplace yet")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanner::marketplaceSource(c.json), c.source) << c.json;
    }
}

TEST_F(AIPluginHome, ReadsGeminiExtensionsAndTheirInstallRecords) {
    const auto extension = [&](const std::string& name, const std::string& manifest,
                               std::optional<std::string> install) {
        write(gemini() / name / "gemini-extension.json", manifest);
        if (install) {
            write(gemini() / name / ".gemini-extension-install.json", *install);
        }
    };
    extension("plain", R"({"name":" Plain Tool ","version":"0.3"})", std::nullopt);
    extension("release", R"({"version":"0.3"})",
              R"({"type":"github-release","source":"https://github.com/o/r","releaseTag":"v1.4",
                  "allowPreRelease":"yes"})");
    extension("notag", "{}", R"({"type":"github-release","source":"o/r","releaseTag":""})");
    extension("checkout", R"({"version":"2"})", R"({"type":"git","source":"o/r","ref":"main"})");
    write(gemini() / "checkout/.git/HEAD", std::string(kCommit) + "\n");
    extension("branch", "{}", R"({"type":"git","source":"o/r"})");
    write(gemini() / "branch/.git/HEAD", "ref: refs/heads/main\n");
    extension("elsewhere", "{}", R"({"type":"git","source":"https://gitlab.com/o/r"})");
    extension("odd", "{}", R"({"type":"npm"})");
    extension("badrecord", R"({"version":"5"})", "[]");
    write(gemini() / "nomanifest/readme.txt", "x");
    write(gemini() / ".hidden/gemini-extension.json", "{}");
    write(gemini() / "afile", "x");
    TempDir outside;
    write(outside / "gemini-extension.json", R"({"name":"Outside"})");
    fs::create_symlink(outside.path(), gemini() / "linked");

    const auto plugins = scanner::geminiCLI(home.path());
    ASSERT_EQ(plugins.size(), 10U);
    const auto& plain = pluginWithId(plugins, "geminiCLI:plain");
    EXPECT_EQ(plain.name, "Plain Tool");
    EXPECT_EQ(plain.version, "0.3");
    EXPECT_EQ(plain.source, Source{Source::Local{}});
    const auto& release = pluginWithId(plugins, "geminiCLI:release");
    EXPECT_EQ(release.version, "v1.4");
    EXPECT_EQ(release.source, (Source{Source::Release{{"o", "r"}, std::nullopt, false}}));
    EXPECT_EQ(pluginWithId(plugins, "geminiCLI:notag").source,
              unreadable("its install record names no release"));
    const auto& checkout = pluginWithId(plugins, "geminiCLI:checkout");
    EXPECT_EQ(checkout.commit, kCommit);
    EXPECT_EQ(checkout.version, "2");
    EXPECT_EQ(checkout.source, (Source{Source::Commit{{"o", "r"}, "main"}}));
    EXPECT_EQ(pluginWithId(plugins, "geminiCLI:branch").source,
              unreadable("the commit it was installed from could not be read"));
    EXPECT_EQ(pluginWithId(plugins, "geminiCLI:elsewhere").source,
              unreadable("its source is not on GitHub, which is the only place Quellmark reads"));
    EXPECT_EQ(pluginWithId(plugins, "geminiCLI:odd").source,
              unreadable("Quellmark does not read this kind of source yet"));
    const auto& badRecord = pluginWithId(plugins, "geminiCLI:badrecord");
    EXPECT_EQ(badRecord.problem, "its install record could not be read");
    EXPECT_EQ(badRecord.version, "5");
    EXPECT_EQ(pluginWithId(plugins, "geminiCLI:nomanifest").problem,
              "its gemini-extension.json could not be read");
    const auto& linked = pluginWithId(plugins, "geminiCLI:linked");
    EXPECT_EQ(linked.name, "linked");  // nothing inside a link out of the folder is read
    EXPECT_FALSE(linked.problem);
}

TEST_F(AIPluginHome, LooksAtTheFirstThousandExtensionFoldersOnly) {
    for (int i = 0; i <= 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ext%04d", i);
        fs::create_directories(gemini() / name);
    }
    const auto plugins = scanner::geminiCLI(home.path());
    EXPECT_EQ(plugins.size(), 1000U);
    EXPECT_EQ(plugins.back().id, "geminiCLI:ext0999");
}

TEST_F(AIPluginHome, ListsBothToolsByNameThenTool) {
    write(claude() / "installed_plugins.json",
          R"({"plugins": {"plugin10@m": {}, "plugin9@m": {}, "Shared@m": {}}})");
    write(gemini() / "shared/gemini-extension.json", R"({"name":"Shared"})");
    std::vector<std::string> order;
    for (const auto& plugin : scanner::scan(home.path())) {
        order.push_back(plugin.id);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"claudeCode:plugin9@m:user:", "claudeCode:plugin10@m:user:",
                                        "claudeCode:Shared@m:user:", "geminiCLI:shared"}));
}

}  // namespace
}  // namespace quellmark
