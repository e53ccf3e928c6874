// Reading repositories, refs and paths; GitHub addresses; the marketplace, manifest, release,
// commit and contents readers.
#include "QuellmarkCore/plugins/AIPluginGitHub.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

namespace paths = ai_plugin_github;
namespace manifest = ai_marketplace_manifest;
using Entry = AIMarketplaceEntry;
using Kind = AIPluginLookupError::Kind;

TEST(AIPluginGitHubPaths, ReadsRepositoriesRefsAndPaths) {
    struct RepositoryCase {
        const char* text;
        std::optional<GitHubRepository> repository;
    };
    const std::vector<RepositoryCase> repositories = {
        {"git@github.com:Owner/Repo.git", GitHubRepository{"Owner", "Repo"}},
        {"GIT@GITHUB.COM:Owner/Repo", GitHubRepository{"Owner", "Repo"}},
        {"HTTPS://GITHUB.COM/Owner/Repo/", GitHubRepository{"Owner", "Repo"}},
        {"https://www.github.com/o/r.git", GitHubRepository{"o", "r"}},
        {"ssh://git@github.com/o/r.git", GitHubRepository{"o", "r"}},
        {"  owner/repo ", GitHubRepository{"owner", "repo"}},
        {"https://github.com/o/r/tree/main", std::nullopt},
        {"https://gitlab.com/o/r", std::nullopt},
        {"ftp://github.com/o/r", std::nullopt},
        {"~/o/r", std::nullopt},
        {"./o/r", std::nullopt},
        {"/o/r", std::nullopt},
        {"C:/o/r", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : repositories) {
        EXPECT_EQ(paths::repository(c.text), c.repository) << c.text;
    }

    for (const char* accepted : {"v1.2.3", "release/2.0", "main", " main "}) {
        EXPECT_TRUE(paths::ref(accepted)) << accepted;
    }
    EXPECT_EQ(paths::ref(" main "), "main");
    for (const std::string& rejected :
         {std::string(), std::string("a..b"), std::string("/main"), std::string("main/"),
          std::string("my branch"), std::string(201, 'a')}) {
        EXPECT_FALSE(paths::ref(rejected)) << rejected;
    }

    EXPECT_EQ(paths::relativePath("./plugins//foo/."), "plugins/foo");
    EXPECT_EQ(paths::relativePath("."), "");
    EXPECT_EQ(paths::relativePath("./"), "");
    for (const std::string& rejected :
         {std::string("a/../b"), std::string("/abs"), std::string("a\\b"), std::string("a\tb"),
          std::string(501, 'a')}) {
        EXPECT_FALSE(paths::relativePath(rejected)) << rejected;
    }
}

TEST(AIPluginGitHubPaths, BuildsEncodedAddresses) {
    const GitHubRepository repo{"o", "r"};
    EXPECT_EQ(paths::commits(repo, std::nullopt)->string(),
              "https://api.github.com/repos/o/r/commits?per_page=1");
    EXPECT_EQ(paths::commits(repo, "release/2.0")->string(),
              "https://api.github.com/repos/o/r/commits?per_page=1&sha=release%2F2.0");
    EXPECT_EQ(paths::taggedRelease(repo, "v1+2")->string(),
              "https://api.github.com/repos/o/r/releases/tags/v1%2B2");
    EXPECT_EQ(paths::tree(repo, "abc", "")->string(), "https://github.com/o/r/tree/abc");
    EXPECT_EQ(paths::tree(repo, "abc", "my dir//x")->string(),
              "https://github.com/o/r/tree/abc/my%20dir/x");
    EXPECT_EQ(paths::releasePage(repo, "v1")->string(), "https://github.com/o/r/releases/tag/v1");
}

TEST(AIMarketplaceManifest, ReadsEntriesAndTheirSources) {
    const auto read = manifest::entries(R"({
        "metadata": {"pluginRoot": "./plugins"},
        "plugins": [
            {"name": "a", "source": "foo", "version": " 1.0 \n"},
            {"name": "a", "source": "./other"},
            {"name": "b", "source": "./foo"},
            {"name": "c", "source": "sub/foo"},
            {"name": "d", "source": {"source": "github", "repo": "o/r", "ref": "v2",
                                     "sha": "ABCDEF0123456789ABCDEF0123456789ABCDEF01"}},
            {"name": "e", "source": {"source": "url", "url": "https://gitlab.com/o/r"}},
            {"name": "f", "source": {"source": "git-subdir", "url": "git@github.com:o/r.git",
                                     "path": "./tools/x", "sha": "abc"}},
            {"name": "g", "source": {"source": "npm"}},
            {"name": "h", "source": 3, "version": "   "},
            {"source": "./nameless"},
            {"name": "i", "source": {"source": "git-subdir", "url": "o/r", "path": "../x"}}
        ]})");
    ASSERT_EQ(read.size(), 9U);
    EXPECT_EQ(read.at("a"), (Entry{Entry::Relative{"plugins/foo"}, "1.0"}));
    EXPECT_EQ(read.at("b").source, Entry::Source(Entry::Relative{"foo"}));
    const Entry::Source entryUnreadable =
        Entry::Unreadable{std::string(manifest::kEntryUnreadable)};
    EXPECT_EQ(read.at("c").source, entryUnreadable);
    EXPECT_EQ(read.at("d").source,
              Entry::Source(Entry::Repository{
                  {"o", "r"}, "v2", "abcdef0123456789abcdef0123456789abcdef01", ""}));
    EXPECT_EQ(read.at("e").source,
              Entry::Source(Entry::Unreadable{std::string(manifest::kNotOnGitHub)}));
    EXPECT_EQ(read.at("f").source,
              Entry::Source(Entry::Repository{{"o", "r"}, std::nullopt, std::nullopt, "tools/x"}));
    EXPECT_EQ(read.at("g").source,
              Entry::Source(Entry::Unreadable{std::string(manifest::kSourceKindUnread)}));
    EXPECT_EQ(read.at("h"), (Entry{entryUnreadable, std::nullopt}));
    EXPECT_EQ(read.at("i").source, entryUnreadable);

    // Without a plug-in root a bare name cannot be placed.
    EXPECT_EQ(manifest::source(R"("foo")", std::nullopt), entryUnreadable);
    EXPECT_EQ(manifest::source("", std::nullopt), entryUnreadable);
}

void expectLookupError(const std::function<void()>& read, Kind kind, const char* what) {
    try {
        read();
        ADD_FAILURE() << what << ": nothing thrown";
    } catch (const AIPluginLookupError& error) {
        EXPECT_EQ(error.kind(), kind) << what;
    }
}

TEST(AIMarketplaceManifest, ReadsAnswersOrSaysWhy) {
    EXPECT_EQ(manifest::pluginVersion(R"({"version":" 2.1 "})"), "2.1");
    EXPECT_FALSE(manifest::pluginVersion(R"({"version":1.0})"));
    EXPECT_EQ(manifest::tag(R"({"tag_name":"v3"})"), "v3");
    EXPECT_EQ(manifest::tag(R"([{"tag_name":"v4"},{"tag_name":"v3"}])"), "v4");
    EXPECT_EQ(manifest::firstCommit(R"([{"sha":"ABCDEF0123456789ABCDEF0123456789ABCDEF01"}])"),
              "abcdef0123456789abcdef0123456789abcdef01");
    EXPECT_EQ(manifest::fileContents(
                  R"({"type":"file","encoding":"base64","content":"eyJu\nYW1lIjoi\neCJ9\n"})"),
              R"({"name":"x"})");

    const std::vector<std::tuple<const char*, std::function<void()>, Kind>> failures = {
        {"entries not json", [] { manifest::entries("{"); }, Kind::unreadable},
        {"entries without a list", [] { manifest::entries(R"({"plugins":{}})"); },
         Kind::unreadable},
        {"manifest not an object", [] { manifest::pluginVersion("[]"); }, Kind::unreadable},
        {"empty release list", [] { manifest::tag("[]"); }, Kind::noRelease},
        {"blank tag", [] { manifest::tag(R"({"tag_name":"  "})"); }, Kind::unreadable},
        {"release not an object", [] { manifest::tag("3"); }, Kind::unreadable},
        {"short sha", [] { manifest::firstCommit(R"([{"sha":"abc"}])"); }, Kind::unreadable},
        {"no commits", [] { manifest::firstCommit("[]"); }, Kind::unreadable},
        {"a folder", [] { manifest::fileContents(R"({"type":"dir"})"); }, Kind::unreadable},
        {"too large",
         [] { manifest::fileContents(R"({"type":"file","encoding":"none","content":""})"); },
         Kind::tooLarge},
        {"bad base64",
         [] { manifest::fileContents(R"({"type":"file","encoding":"base64","content":"a"})"); },
         Kind::unreadable},
        {"no encoding", [] { manifest::fileContents(R"({"type":"file"})"); }, Kind::unreadable},
    };
    for (const auto& [what, read, kind] : failures) {
        expectLookupError(read, kind, what);
    }
}

TEST(AIPluginVersions, TellsShortCommits) {
    EXPECT_TRUE(ai_plugin_versions::isCommit("0123456789ab"));
    EXPECT_TRUE(ai_plugin_versions::isCommit("0123456789ab-dirty"));
    EXPECT_FALSE(ai_plugin_versions::isCommit("0123456789AB"));
    EXPECT_FALSE(ai_plugin_versions::isCommit("0123456789abc"));
    EXPECT_FALSE(ai_plugin_versions::isCommit("0123456789abcdef0123456789abcdef01234567"));
    EXPECT_FALSE(ai_plugin_versions::isCommit("1.2.3"));
    EXPECT_EQ(AIPluginVerdict::basisOf("1.0", std::nullopt), "1.0|");
}

}  // namespace
}  // namespace quellmark
