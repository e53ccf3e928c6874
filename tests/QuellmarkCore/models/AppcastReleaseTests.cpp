#include "QuellmarkCore/models/AppcastRelease.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(AppcastRelease, JsonRoundTripAndStrictReading) {
    const AppcastRelease release{"2.4", "2410"};
    const nlohmann::json encoded = release;
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"version":"2.4","build":"2410"})"));
    EXPECT_EQ(encoded.get<AppcastRelease>(), release);

    for (const char* bad :
         {R"({"version":"2.4"})", R"({"build":"2410"})", R"({"version":"2.4","build":2410})",
          R"({"version":null,"build":"1"})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(nlohmann::json::parse(bad).get<AppcastRelease>(), JsonDecodeError);
    }
}

}  // namespace
}  // namespace quellmark
