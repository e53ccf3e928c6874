#include "QuellmarkCore/support/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {
namespace {

TEST(Uuid, RandomIsVersion4AndUnique) {
    std::set<Uuid> seen;
    std::unordered_set<Uuid> hashed;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = Uuid::random();
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] >> 6, 2);
        const std::string text = id.string();
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(text, Uuid::parse(text)->string());
        seen.insert(id);
        hashed.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(hashed.size(), 1000u);
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid().string(), "00000000-0000-0000-0000-000000000000");

    for (const char* bad :
         {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
          "E621E1F8-C36C-495A-93FC+0C247A3E6E5F", " E621E1F8-C36C-495A-93FC-0C247A3E6E5"}) {
        EXPECT_EQ(Uuid::parse(bad), std::nullopt) << bad;
    }
}

TEST(Uuid, JsonFormIsTheText) {
    const auto id = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const nlohmann::json j = {{"id", id}, {"bad", "not-a-uuid"}, {"ids", {id, 3, "x"}}};
    EXPECT_EQ(j["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(json::optional<Uuid>(j, "id"), id);
    EXPECT_EQ(json::optional<Uuid>(j, "bad"), std::nullopt);
    EXPECT_EQ(json::lenientArray<Uuid>(j, "ids"), std::vector<Uuid>{id});
    EXPECT_THROW((void)json::required<Uuid>(j, "bad"), JsonDecodeError);
}

}  // namespace
}  // namespace quellmark
