#include "QuellmarkCore/models/GitHubRepository.hpp"
#include "QuellmarkCore/support/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>

namespace quellmark {
namespace {

TEST(GitHubRepositoryIdentity, ParsesExactlyOwnerSlashName) {
    struct Row {
        std::string location;
        std::optional<GitHubRepository> repository;
    };
    const Row rows[] = {
        {"owner/name", GitHubRepository{"owner", "name"}},
        {"/owner/name/", GitHubRepository{"owner", "name"}},
        {"owner//name", GitHubRepository{"owner", "name"}},
        {"Owner/Name.git", GitHubRepository{"Owner", "Name.git"}},
        {"a_b-c.d/x", GitHubRepository{"a_b-c.d", "x"}},
        {std::string(100, 'o') + "/n", GitHubRepository{std::string(100, 'o'), "n"}},
        {std::string(101, 'o') + "/n", std::nullopt},
        {"owner", std::nullopt},
        {"owner/name/extra", std::nullopt},
        {"https://github.com/owner/name", std::nullopt},
        {" owner/name", std::nullopt},
        {"own er/name", std::nullopt},
        {"owner/na+me", std::nullopt},
        {"ownér/name", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GitHubRepository::parse(row.location), row.repository) << row.location;
    }
}

TEST(GitHubRepositoryIdentity, LocationHashAndJsonForm) {
    const GitHubRepository repository{"A", "b"};
    EXPECT_EQ(repository.location(), "A/b");
    EXPECT_NE(repository, (GitHubRepository{"a", "b"}));
    const std::unordered_set<GitHubRepository> set{repository, {"a", "b"}, {"A", "b"}};
    EXPECT_EQ(set.size(), 2U);

    const nlohmann::json encoded = repository;
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"owner": "A", "name": "b"})"));
    EXPECT_EQ(encoded.get<GitHubRepository>(), repository);
    // Decoding does not apply the character rule.
    EXPECT_EQ(nlohmann::json::parse(R"({"owner": "an owner", "name": ""})").get<GitHubRepository>(),
              (GitHubRepository{"an owner", ""}));
    for (const char* wrong : {R"({"owner": "a"})", R"({"owner": "a", "name": 2})",
                              R"({"owner": null, "name": "b"})", R"(["a", "b"])"}) {
        EXPECT_THROW(nlohmann::json::parse(wrong).get<GitHubRepository>(), JsonDecodeError)
            << wrong;
    }
}

}  // namespace
}  // namespace quellmark
