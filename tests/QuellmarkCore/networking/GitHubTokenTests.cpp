#include "LoopbackFixture.hpp"

#include "QuellmarkCore/networking/GitHubAPI.hpp"
#include "QuellmarkCore/networking/GitHubTokenForm.hpp"
#include "QuellmarkCore/networking/GitHubTokenSetting.hpp"
#include "QuellmarkCore/networking/KeychainGitHubTokenStore.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "tests/support/InMemorySecretStore.hpp"

#include <ctime>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::InMemorySecretStore;
using testing::RecordedRequest;

struct GitHubTokenTest : testing::LoopbackFixture {
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<KeychainGitHubTokenStore> store =
        std::make_shared<KeychainGitHubTokenStore>(secrets);
    GitHubTokenSetting setting{store, client};

    static std::string rateLimitBody(int limit, int remaining) {
        return R"({"resources":{"core":{"limit":)" + std::to_string(limit) + R"(,"remaining":)" +
               std::to_string(remaining) + R"(,"reset":1}},"rate":{}})";
    }
    std::optional<std::string> stored() const {
        auto item =
            secrets->item(KeychainGitHubTokenStore::service, KeychainGitHubTokenStore::account);
        if (!item)
            return std::nullopt;
        return std::string(item->begin(), item->end());
    }
};

TEST(GitHubTokenAdmission, OnlyHttpsToTheAPIHostWithoutAPort) {
    struct Row {
        const char* address;
        bool admitted;
    };
    const Row rows[] = {
        {"https://api.github.com/repos/a/b/releases", true},
        {"https://api.github.com", true},
        {"https://api.github.com/?x=1", true},
        {"https://api.github.com:443/repos", false},
        {"http://api.github.com/repos", false},
        {"https://github.com/repos", false},
        {"https://api.github.com.evil.example/repos", false},
        {"https://user@api.github.com/repos", false},
        {"https://uploads.github.com/", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CachingHTTPClient::admitsGitHubToken(*Url::parse(row.address)), row.admitted)
            << row.address;
    }
}

TEST_F(GitHubTokenTest, SavePaths) {
    struct Row {
        const char* name;
        const char* entered;
        int status;  // 0: no request may be made
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool storeRefuses;
        GitHubTokenCheck expected;
        std::optional<std::string> storedAfter;
    };
    const Row rows[] = {
        {"empty", " \n\t", 0, {}, "", false, GitHubTokenCheck::refused(), "previous"},
        {"space inside", "ghp_abc def", 0, {}, "", false, GitHubTokenCheck::refused(), "previous"},
        {"non-ASCII", "ghp_t\xc3\xb6k", 0, {}, "", false, GitHubTokenCheck::refused(), "previous"},
        {"control character",
         "ghp_a\x01",
         0,
         {},
         "",
         false,
         GitHubTokenCheck::refused(),
         "previous"},
        {"accepted, trimmed",
         "  ghp_good \r\n",
         200,
         {},
         rateLimitBody(5000, 4999),
         false,
         GitHubTokenCheck::accepted(5000, 4999),
         "ghp_good"},
        {"refused 401", "ghp_bad", 401, {}, "{}", false, GitHubTokenCheck::refused(), "previous"},
        {"refused 403", "ghp_bad", 403, {}, "{}", false, GitHubTokenCheck::refused(), "previous"},
        {"rate-limited 403 is no verdict on the token",
         "ghp_good",
         403,
         {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "9999999999"}},
         "{}",
         false,
         GitHubTokenCheck::unreachable(),
         "previous"},
        {"429",
         "ghp_good",
         429,
         {{"Retry-After", "60"}},
         "{}",
         false,
         GitHubTokenCheck::unreachable(),
         "previous"},
        {"server error",
         "ghp_good",
         500,
         {},
         "",
         false,
         GitHubTokenCheck::unreachable(),
         "previous"},
        {"body without remaining",
         "ghp_good",
         200,
         {},
         R"({"resources":{"core":{"limit":60}}})",
         false,
         GitHubTokenCheck::unreachable(),
         "previous"},
        {"store refuses",
         "ghp_good",
         200,
         {},
         rateLimitBody(5000, 5000),
         true,
         GitHubTokenCheck::notKept(),
         "previous"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        secrets->setItem(KeychainGitHubTokenStore::service, KeychainGitHubTokenStore::account,
                         {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'});
        secrets->refuse(InMemorySecretStore::Operation::update,
                        row.storeRefuses ? std::optional<SecretStatus>(-25293) : std::nullopt);
        const auto before = server.requestsTo("GET", "/rate_limit").size();
        if (row.status) {
            auto& route = server.get("/rate_limit").status(row.status).body(row.body);
            for (const auto& [name, value] : row.headers)
                route.header(name, value);
        }
        EXPECT_EQ(setting.save(row.entered), row.expected);
        EXPECT_EQ(stored(), row.storedAfter);
        const auto requests = server.requestsTo("GET", "/rate_limit");
        ASSERT_EQ(requests.size(), before + (row.status ? 1 : 0));
        if (row.status) {
            const std::string trimmed = unicode::trimWhitespaceAndNewlines(row.entered);
            EXPECT_EQ(requests.back().header("Authorization"), "Bearer " + trimmed);
            EXPECT_EQ(requests.back().header("Host"), "api.github.com");
        }
    }
}

TEST_F(GitHubTokenTest, RefusedTokenIsDroppedForTheLaunchAndForgivenWhenAcceptedAgain) {
    token = "ghp_revoked";
    EXPECT_EQ(client->gitHubCredential(), GitHubCredential::token);
    server.get("/repos/o/r/releases").handler([](const RecordedRequest& request, HttpReply& reply) {
        if (request.header("Authorization")) {
            reply.status = 401;
            return;
        }
        reply.body = "[]";
        reply.setHeader("X-RateLimit-Remaining", "59");
        reply.setHeader("X-RateLimit-Limit", "60");
        reply.setHeader("X-RateLimit-Reset", std::to_string(std::time(nullptr) + 3600));
    });
    RequestContext afresh;
    afresh.asksGitHubAfresh = true;
    EXPECT_EQ(text(client->get(url("https://api.github.com/repos/o/r/releases"), {}, afresh)),
              "[]");
    EXPECT_EQ(client->gitHubCredential(), GitHubCredential::refused);
    EXPECT_EQ(text(client->get(url("https://api.github.com/repos/o/r/releases"), {}, afresh)),
              "[]");

    auto requests = server.requestsTo("GET", "/repos/o/r/releases");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].header("Authorization"));
    EXPECT_FALSE(requests[1].header("Authorization"));  // the anonymous resend
    EXPECT_FALSE(requests[2].header("Authorization"));  // and no token afterwards
    // The anonymous answers fed the shared allowance.
    ASSERT_TRUE(allowance->window());
    EXPECT_EQ(allowance->window()->remaining, 59);

    // GitHub accepts the same token again: the check forgives the refusal.
    server.get("/rate_limit").body(rateLimitBody(5000, 4990));
    EXPECT_EQ(setting.save("ghp_revoked"), GitHubTokenCheck::accepted(5000, 4990));
    EXPECT_EQ(client->gitHubCredential(), GitHubCredential::token);

    token = "";  // an empty stored token is no token
    EXPECT_EQ(client->gitHubCredential(), GitHubCredential::anonymous);
}

TEST_F(GitHubTokenTest, TokenNeverLeavesTheAPIHostOnRedirects) {
    token = "ghp_secret";
    server.get("/repos/o/r/releases/assets/1").redirect("https://example.com/download/asset.zip");
    server.get("/download/asset.zip").body("zip");
    server.get("/repos/o/moved").redirect("https://api.github.com/repositories/42", 301);
    server.get("/repositories/42").body("{}");

    EXPECT_EQ(text(client->get(url("https://api.github.com/repos/o/r/releases/assets/1"))), "zip");
    EXPECT_EQ(text(client->get(url("https://api.github.com/repos/o/moved"))), "{}");

    EXPECT_EQ(
        server.requestsTo("GET", "/repos/o/r/releases/assets/1").at(0).header("Authorization"),
        "Bearer ghp_secret");
    const auto download = server.requestsTo("GET", "/download/asset.zip").at(0);
    EXPECT_EQ(download.header("Host"), "example.com");
    EXPECT_EQ(download.header("Authorization"), std::nullopt);
    EXPECT_EQ(server.requestsTo("GET", "/repositories/42").at(0).header("Authorization"),
              "Bearer ghp_secret");

    // The token check treats a redirect away from the API as no answer.
    server.get("/rate_limit").redirect("https://example.com/elsewhere");
    server.get("/elsewhere").body(rateLimitBody(5000, 5000));
    EXPECT_EQ(client->checkGitHubToken("ghp_other"), GitHubTokenCheck::unreachable());
    EXPECT_EQ(server.requestsTo("GET", "/elsewhere").at(0).header("Authorization"), std::nullopt);
}

TEST_F(GitHubTokenTest, APIShortcutServesRecentAnswersWithoutAsking) {
    struct Row {
        const char* name;
        std::optional<std::string> token;
        std::chrono::seconds age;
        bool afresh;
        bool asked;
    };
    const Row rows[] = {
        {"token, 500 s", "ghp_t", 500s, false, false},
        {"token, 700 s", "ghp_t", 700s, false, true},
        {"anonymous, 2,000 s", std::nullopt, 2000s, false, false},
        {"anonymous, 2,500 s", std::nullopt, 2500s, false, true},
        {"asked afresh", std::nullopt, 10s, true, true},
        {"dated in the future", std::nullopt, -600s, false, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        token = row.token;
        const std::string path = "/repos/o/r" + std::to_string(++n);
        const std::string address = "https://api.github.com" + path;
        storeAnswer(address, "cached", row.age);
        server.get(path).body("network").times(row.asked ? 1 : 0);
        RequestContext context;
        context.asksGitHubAfresh = row.afresh;
        auto response = client->getResponse(url(address), {}, context);
        EXPECT_EQ(text(response->data), row.asked ? "network" : "cached");
    }
}

TEST_F(GitHubTokenTest, KeychainStoreKeepsOnlyUTF8Tokens) {
    secrets->setItem(KeychainGitHubTokenStore::service, KeychainGitHubTokenStore::account,
                     {0xff, 0xfe, 'a'});
    EXPECT_EQ(store->load(), std::nullopt);
    EXPECT_FALSE(setting.isSaved());
    store->save("ghp_x");
    EXPECT_EQ(store->load(), "ghp_x");
    EXPECT_TRUE(setting.isSaved());
    EXPECT_EQ(KeychainGitHubTokenStore::service, "com.quellmark.Quellmark.github-token");
    EXPECT_EQ(KeychainGitHubTokenStore::account, "api.github.com");
    setting.clear();
    EXPECT_FALSE(setting.isSaved());
    EXPECT_NO_THROW(setting.clear());
}

TEST(GitHubTokenForm, WhatTheSectionShows) {
    using Status = GitHubTokenForm::Status;
    struct Row {
        bool available, saved;
        const char* draft;
        bool checking;
        GitHubTokenForm::Status status;
        bool canEdit, canSave, showsClear;
    };
    const Row rows[] = {
        {false, false, "ghp_x", false, Status::unavailable, false, false, false},
        {true, false, "  \t", false, Status::notSaved, true, false, false},
        {true, false, " ghp_x ", false, Status::notSaved, true, true, false},
        {true, true, "ghp_x", true, Status::saved, false, false, true},
        {true, true, "", false, Status::saved, true, false, true},
    };
    for (const auto& row : rows) {
        const GitHubTokenForm form(row.available, row.saved, row.draft, row.checking);
        EXPECT_EQ(form.status, row.status) << row.draft;
        EXPECT_EQ(form.canEdit, row.canEdit) << row.draft;
        EXPECT_EQ(form.canSave, row.canSave) << row.draft;
        EXPECT_EQ(form.showsClear, row.showsClear) << row.draft;
    }
    EXPECT_EQ(GitHubTokenForm::pasted(std::nullopt), std::nullopt);
    EXPECT_EQ(GitHubTokenForm::pasted("\n\r\n"), std::nullopt);
    EXPECT_EQ(GitHubTokenForm::pasted(" ghp_abc\n"), "ghp_abc");
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

TEST_F(GitHubTokenTest, ABlockEarnedWithTheTokenLeavesAnonymousRequestsAlone) {
    server.get("/repos/o/limited").handler([](const RecordedRequest& request, HttpReply& reply) {
        if (request.header("Authorization")) {
            reply.status = 429;
            reply.setHeader("Retry-After", "300");
            return;
        }
        reply.body = "anonymous answer";
    });
    RequestContext afresh;
    afresh.asksGitHubAfresh = true;
    const auto address = url("https://api.github.com/repos/o/limited");

    token = "ghp_t";
    EXPECT_THROW(client->get(address, {}, afresh), HTTPError);
    token.reset();
    EXPECT_EQ(text(client->get(address, {}, afresh)), "anonymous answer");
    token = "ghp_t";
    EXPECT_THROW(client->get(address, {}, afresh), HTTPError);  // still blocked, without traffic
    EXPECT_EQ(server.requestsTo("GET", "/repos/o/limited").size(), 2u);
}

}  // namespace
}  // namespace quellmark
