#include "QuellmarkCore/sources/github/GitHubReleaseSource.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/support/Json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quellmark {
namespace {

using Source = GitHubReleaseSource;

constexpr std::string_view kGitHubReleaseList = R"json([
  {"tag_name": "v2.0", "name": "App 2.0", "draft": false, "prerelease": true,
   "html_url": "https://github.com/owner/app/releases/tag/v2.0", "body": "<p>Notes</p>",
   "published_at": "2024-05-01T10:00:00Z", "id": 17, "author": {"login": "owner"},
   "assets": [
     {"name": "App-2.0.dmg", "browser_download_url":
        "https://github.com/owner/app/releases/download/v2.0/App-2.0.dmg", "size": 1048576,
      "content_type": "application/octet-stream"},
     {"name": "App-2.0.zip", "browser_download_url":
        "https://github.com/owner/app/releases/download/v2.0/App-2.0.zip", "size": null}
   ]},
  {"tag_name": "v1.9", "name": null, "draft": true, "prerelease": false,
   "html_url": "https://github.com/owner/app/releases/tag/v1.9", "assets": []}
])json";

TEST(GitHubReleaseRecords, DecodesTheApiList) {
    const auto releases = Source::decodeReleases(kGitHubReleaseList);
    ASSERT_EQ(releases.size(), 2U);
    const auto& newest = releases[0];
    EXPECT_EQ(newest.tagName, "v2.0");
    EXPECT_EQ(newest.name, "App 2.0");
    EXPECT_FALSE(newest.draft);
    EXPECT_TRUE(newest.prerelease);
    EXPECT_EQ(newest.htmlURL, "https://github.com/owner/app/releases/tag/v2.0");
    EXPECT_EQ(newest.body, "<p>Notes</p>");
    EXPECT_EQ(newest.publishedAt, "2024-05-01T10:00:00Z");
    ASSERT_EQ(newest.assets.size(), 2U);
    EXPECT_EQ(newest.assets[0],
              (Source::Asset{"App-2.0.dmg",
                             "https://github.com/owner/app/releases/download/v2.0/App-2.0.dmg",
                             1048576}));
    EXPECT_EQ(newest.assets[1].size, std::nullopt);

    const auto& draft = releases[1];
    EXPECT_EQ(draft.name, std::nullopt);
    EXPECT_EQ(draft.body, std::nullopt);
    EXPECT_EQ(draft.publishedAt, std::nullopt);
    EXPECT_TRUE(draft.draft);
    EXPECT_TRUE(draft.assets.empty());
    EXPECT_TRUE(Source::decodeReleases("[]").empty());
}

TEST(GitHubReleaseRecords, OneBadMemberFailsTheWholeList) {
    const std::string good =
        R"({"tag_name": "v1", "draft": false, "prerelease": false, "html_url": "h", "assets": []})";
    const std::string cases[] = {
        "",
        "not json",
        R"({"message": "Not Found"})",  // an object, not a list
        "[" + good + ", 3]",
        R"([{"tag_name": "v1", "draft": false, "prerelease": false, "html_url": "h"}])",
        R"([{"draft": false, "prerelease": false, "html_url": "h", "assets": []}])",
        R"([{"tag_name": 1, "draft": false, "prerelease": false, "html_url": "h", "assets": []}])",
        R"([{"tag_name": "v1", "draft": "no", "prerelease": false, "html_url": "h", "assets": []}])",
        R"([{"tag_name": "v1", "name": 5, "draft": false, "prerelease": false, "html_url": "h",
             "assets": []}])",
        R"([{"tag_name": "v1", "draft": false, "prerelease": false, "html_url": "h",
             "assets": [{"name": "a.zip"}]}])",
        R"([{"tag_name": "v1", "draft": false, "prerelease": false, "html_url": "h",
             "assets": [{"name": "a.zip", "browser_download_url": "u", "size": "12"}]}])",
    };
    for (const auto& text : cases) {
        EXPECT_THROW(Source::decodeReleases(text), JsonDecodeError) << text;
    }
    EXPECT_EQ(Source::decodeReleases("[" + good + "]").size(), 1U);
}

TEST(GitHubReleaseRecords, ErrorsCompareByKindAndRateLimitPayload) {
    using enum GitHubSourceErrorKind;
    const GitHubSourceError tokenLimit(rateLimited, "limited", 60, GitHubCredential::token);
    EXPECT_EQ(tokenLimit,
              GitHubSourceError(rateLimited, "other words", 60, GitHubCredential::token));
    EXPECT_NE(tokenLimit,
              GitHubSourceError(rateLimited, "limited", 60, GitHubCredential::anonymous));
    EXPECT_NE(tokenLimit, GitHubSourceError(rateLimited, "limited", 61, GitHubCredential::token));
    EXPECT_NE(tokenLimit,
              GitHubSourceError(rateLimited, "limited", std::nullopt, GitHubCredential::token));
    EXPECT_EQ(GitHubSourceError(invalidResponse, "a", 5), GitHubSourceError(invalidResponse, "b"));
    EXPECT_NE(GitHubSourceError(noCompatibleAsset, "a"), GitHubSourceError(ambiguousAssets, "a"));
}

TEST(GitHubRepositoryOwner, FeedOwnerOfGitHubAddresses) {
    struct Row {
        const char* address;
        std::optional<std::string> owner;
    };
    const Row rows[] = {
        {"https://Acme.github.io/app/appcast.xml", "acme"},
        {"https://docs.acme.github.io/appcast.xml", std::nullopt},
        {"https://github.io/appcast.xml", std::nullopt},
        {"https://raw.githubusercontent.com/Acme/app/main/appcast.xml", "Acme"},
        {"https://raw.github.com/Acme/app/master/appcast.xml", "Acme"},
        {"https://github.com/Acme/app/releases", "Acme"},
        {"https://WWW.GitHub.com/Acme/app", "Acme"},
        {"https://github.com/Acme", std::nullopt},
        {"https://github.com//Acme//", std::nullopt},
        {"https://example.com/Acme/app/appcast.xml", std::nullopt},
        {"https://gist.github.com/Acme/app", std::nullopt},
        {"file:///Users/acme/app/appcast.xml", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Source::feedOwner(Url::parse(row.address)), row.owner) << row.address;
    }
    EXPECT_EQ(Source::feedOwner(std::nullopt), std::nullopt);

    GitHubHosts mirror;
    mirror.web = "git.example.org";
    mirror.pagesDomain = "pages.example.org";
    EXPECT_EQ(Source::feedOwner(Url::parse("https://git.example.org/Acme/app"), mirror), "Acme");
    EXPECT_EQ(Source::feedOwner(Url::parse("https://acme.pages.example.org/a.xml"), mirror),
              "acme");
    EXPECT_EQ(Source::feedOwner(Url::parse("https://github.com/Acme/app"), mirror), std::nullopt);
    EXPECT_EQ(GitHubHosts{}.api, "api.github.com");
}

}  // namespace
}  // namespace quellmark
