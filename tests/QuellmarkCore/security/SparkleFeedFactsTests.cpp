#include "QuellmarkCore/security/ReleasePublicationDate.hpp"
#include "QuellmarkCore/security/SparkleCriticalUpdate.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmark {
namespace {

using namespace std::chrono;

TEST(SparkleCriticalUpdate, ValidVersion) {
    for (const std::string& good :
         std::vector<std::string>{"1", "2.5.1", "10.0.0.0", std::string(80, '1')}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(SparkleCriticalUpdate::validVersion(good));
    }
    for (const std::string& bad :
         std::vector<std::string>{"", "2.5b", "2..5", ".2", "2.", " 2", "2 ", "v2", "2-1", "\u0662",
                                  std::string(81, '1')}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SparkleCriticalUpdate::validVersion(bad));
    }
}

TEST(SparkleCriticalUpdate, Json) {
    EXPECT_EQ(nlohmann::json(SparkleCriticalUpdate{}).dump(), "{}");
    EXPECT_EQ(nlohmann::json(SparkleCriticalUpdate{"2.0"}).dump(), R"({"beforeVersion":"2.0"})");
    EXPECT_EQ(nlohmann::json::parse(R"({"beforeVersion":"2.0"})").get<SparkleCriticalUpdate>(),
              SparkleCriticalUpdate{"2.0"});
}

TEST(ReleasePublicationDate, Parse) {
    const Date may = sys_days{year{2024} / 5 / 1} + 12h;
    struct Case {
        std::string text;
        std::optional<Date> expected;
    } cases[] = {
        {"2024-05-01T12:00:00Z", may},
        {"2024-05-01T14:00:00.500+02:00", may + 500ms},
        {"Wed, 01 May 2024 12:00:00 +0000", may},
        {"01 May 2024 14:00:00 +0200", may},
        {"2024-02-30T12:00:00Z", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"yesterday", std::nullopt},
        {"Wed, 01 May 2024 12:00:00 +0000" + std::string(70, ' '), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReleasePublicationDate::parse(c.text), c.expected);
    }
}

}  // namespace
}  // namespace quellmark
