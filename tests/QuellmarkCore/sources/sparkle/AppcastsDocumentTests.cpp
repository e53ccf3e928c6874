#include "QuellmarkCore/sources/sparkle/AppcastsDocument.hpp"

#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "tests/QuellmarkCore/sources/curated/SignedDocumentFixture.hpp"

namespace quellmark::testing {
namespace {

TEST(AppcastsDocumentTest, BothMapsOfTextAreRequired) {
    const std::pair<const char*, bool> rows[] = {
        {R"({"byToken": {"a": "https://x.example/a.xml"}, "byAppcast": {}, "note": 1})", true},
        {R"({"byToken": {}})", false},
        {R"({"byAppcast": {}})", false},
        {R"({"byToken": {"a": 1}, "byAppcast": {}})", false},
        {R"({"byToken": [["a", "b"]], "byAppcast": {}})", false},
        {R"({"byToken": {}, "byAppcast": {"x": null}})", false},
        {R"([])", false},
    };
    for (const auto& [text, readable] : rows) {
        const auto json = nlohmann::json::parse(text);
        if (readable) {
            EXPECT_EQ(json.get<AppcastsDocument>().byToken.size(), 1u) << text;
        } else {
            EXPECT_THROW(json.get<AppcastsDocument>(), JsonDecodeError) << text;
        }
    }
}

using AppcastsRecoveryMapTest = SignedDocumentFixture;

TEST_F(AppcastsRecoveryMapTest, GivesTheParsableEntriesOfAVerifiedDocument) {
    serveSigned(R"({"byToken": {"tool": "https://example.com/tool.xml", "broken": "not a url",
                    "plain": "http://example.com/plain.xml"}, "byAppcast": {}})");
    const auto appcasts = AppcastsDocument::recoveryMap(makeLoader());
    const auto map = appcasts({});
    EXPECT_EQ(map,
              (std::map<std::string, Url>{{"plain", *Url::parse("http://example.com/plain.xml")},
                                          {"tool", *Url::parse("https://example.com/tool.xml")}}));
}

TEST_F(AppcastsRecoveryMapTest, AnUnreadableDocumentGivesAnEmptyMapUntilOneLoads) {
    serveSigned(R"({"byToken": {"tool": "https://example.com/tool.xml"}})");
    const auto appcasts = AppcastsDocument::recoveryMap(makeLoader());
    EXPECT_TRUE(appcasts({}).empty());
    EXPECT_TRUE(appcasts({}).empty());
    EXPECT_EQ(documentFetches(), 1u) << "the failure is remembered";

    clock->advance(std::chrono::seconds(60));
    serveSigned();
    EXPECT_EQ(appcasts({}).size(), 1u);
}

}  // namespace
}  // namespace quellmark::testing
