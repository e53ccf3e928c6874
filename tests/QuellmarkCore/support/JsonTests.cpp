#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {
namespace {

using json::Json;

// A record in the usual shape: a required name, a lenient count.
struct Entry {
    std::string name;
    int count = 0;
};

void from_json(const Json& j, Entry& e) {
    e.name = json::required<std::string>(j, "name");
    e.count = json::valueOr(j, "count", 0);
}

const Json& sample() {
    static const Json doc = Json::parse(R"({
        "int": 5, "negative": -3, "string": "text", "null": null, "bool": true,
        "whole": 3.0, "fraction": 3.5, "huge": 1e20, "big": 5000000000,
        "list": [1, 2], "object": {"a": 1}
    })");
    return doc;
}

TEST(Json, LenientIntegerReads) {
    struct Case {
        const char* key;
        std::optional<int> expected;
    };
    const std::vector<Case> cases = {
        {"int", 5},   {"negative", -3}, {"whole", 3}, {"missing", {}}, {"null", {}}, {"string", {}},
        {"bool", {}}, {"fraction", {}}, {"huge", {}}, {"big", {}},  // does not fit an int
        {"list", {}}, {"object", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::optional<int>(sample(), c.key), c.expected) << "key " << c.key;
        EXPECT_EQ(json::valueOr(sample(), c.key, 42), c.expected.value_or(42)) << "key " << c.key;
    }
    EXPECT_EQ(json::optional<std::int64_t>(sample(), "big"), 5000000000);
    EXPECT_EQ(json::optional<std::uint32_t>(sample(), "negative"), std::nullopt);
    EXPECT_EQ(json::optional<std::uint64_t>(sample(), "huge"), std::nullopt);
}

TEST(Json, LenientReadsOfOtherTypes) {
    EXPECT_EQ(json::optional<std::string>(sample(), "string"), "text");
    EXPECT_EQ(json::optional<std::string>(sample(), "int"), std::nullopt);
    EXPECT_EQ(json::optional<bool>(sample(), "bool"), true);
    EXPECT_EQ(json::optional<bool>(sample(), "int"), std::nullopt);
    EXPECT_EQ(json::optional<bool>(sample(), "string"), std::nullopt);
    EXPECT_EQ(json::optional<double>(sample(), "fraction"), 3.5);
    EXPECT_EQ(json::optional<double>(sample(), "int"), 5.0);
    EXPECT_EQ(json::optional<double>(sample(), "bool"), std::nullopt);
    EXPECT_EQ((json::optional<std::vector<int>>(sample(), "list")), (std::vector<int>{1, 2}));
    EXPECT_EQ(json::optional<std::vector<int>>(sample(), "string"), std::nullopt);
    EXPECT_EQ(json::optional<Entry>(sample(), "object"), std::nullopt);  // has no "name"
    // Not an object at all.
    EXPECT_EQ(json::valueOr(Json::array({1}), "int", 7), 7);
    EXPECT_EQ(json::optional<int>(Json(), "int"), std::nullopt);
}

TEST(Json, RequiredThrowsNamingTheKey) {
    EXPECT_EQ(json::required<int>(sample(), "int"), 5);
    EXPECT_EQ(json::required<std::string>(sample(), "string"), "text");
    for (const char* key : {"missing", "null", "string", "fraction"}) {
        try {
            (void)json::required<int>(sample(), key);
            ADD_FAILURE() << "no error for " << key;
        } catch (const JsonDecodeError& error) {
            EXPECT_EQ(error.key(), key);
            EXPECT_NE(std::string(error.what()).find(key), std::string::npos) << error.what();
        }
    }
    // A record that fails inside is reported under the key that held it.
    try {
        (void)json::required<Entry>(sample(), "object");
        ADD_FAILURE() << "no error";
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.key(), "object");
    }
}

TEST(Json, OptionalStrictTreatsNullAsMissingButAWrongTypeAsAnError) {
    EXPECT_EQ(json::optionalStrict<int>(sample(), "int"), 5);
    EXPECT_EQ(json::optionalStrict<int>(sample(), "missing"), std::nullopt);
    EXPECT_EQ(json::optionalStrict<int>(sample(), "null"), std::nullopt);
    for (const char* key : {"string", "fraction", "bool"}) {
        try {
            (void)json::optionalStrict<int>(sample(), key);
            ADD_FAILURE() << "no error for " << key;
        } catch (const JsonDecodeError& error) {
            EXPECT_EQ(error.key(), key);
        }
    }
    EXPECT_THROW((void)json::optionalStrict<std::vector<std::string>>(sample(), "list"),
                 JsonDecodeError);
}

TEST(Json, OneBadElementIsDroppedNotTheWholeList) {
    const Json doc = Json::parse(R"({
        "entries": [{"name": "a", "count": 1}, {"count": 2}, null, 7, {"name": "c", "count": "x"}],
        "byName": {"a": {"name": "a"}, "b": {"name": 3}, "c": null},
        "numbers": [1, "2", 3.5, 4],
        "notAList": {"name": "a"}
    })");
    const auto entries = json::lenientArray<Entry>(doc, "entries");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].count, 1);
    EXPECT_EQ(entries[1].name, "c");
    EXPECT_EQ(entries[1].count, 0);  // a bad field of a good entry takes its default

    const auto byName = json::lenientMap<Entry>(doc, "byName");
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName.at("a").name, "a");

    EXPECT_EQ(json::lenientArray<int>(doc, "numbers"), (std::vector<int>{1, 4}));
    EXPECT_TRUE(json::lenientArray<Entry>(doc, "notAList").empty());
    EXPECT_TRUE(json::lenientArray<Entry>(doc, "missing").empty());
    EXPECT_TRUE(json::lenientMap<int>(doc, "numbers").empty());
    // A document whose top level is the list.
    EXPECT_EQ(json::lenientArray<std::string>(Json::parse(R"(["a", 1, "b"])")),
              (std::vector<std::string>{"a", "b"}));
}

TEST(Json, SetOptionalNeverWritesNull) {
    Json obj = Json::object();
    json::setOptional(obj, "present", std::optional<std::string>("x"));
    json::setOptional(obj, "absent", std::optional<int>());
    EXPECT_EQ(json::dump(obj), R"({"present":"x"})");
    // Clearing a value removes the key it had.
    json::setOptional(obj, "present", std::optional<std::string>());
    EXPECT_EQ(json::dump(obj), "{}");
}

TEST(Json, DatesAreSecondsSinceTheReferenceDate) {
    const Date may1 = Date{std::chrono::seconds{1714564800}};
    EXPECT_EQ(json::encodeReferenceDate(may1), Json(736257600.0));

    Json obj;
    obj["when"] = may1;  // the default date form
    json::setOptional(obj, "also", std::optional<Date>(may1 + std::chrono::milliseconds{500}));
    const auto text = json::dump(obj);
    EXPECT_EQ(text, R"({"also":736257600.5,"when":736257600.0})");
    const auto back = json::parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(json::optional<Date>(*back, "when"), may1);
    EXPECT_EQ(json::optional<Date>(*back, "also"), may1 + std::chrono::milliseconds{500});

    struct Case {
        const char* text;
        std::optional<Date> expected;
    };
    const std::vector<Case> cases = {
        {"0", Date{std::chrono::seconds{978307200}}},
        {"-978307200", Date{}},
        {"736257600", may1},
        {"1e300", std::nullopt},
        {"\"2024-05-01T12:00:00Z\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::decodeReferenceDate(Json::parse(c.text)), c.expected) << c.text;
    }
}

TEST(Json, ParseAndDumpNeverThrow) {
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{} trailing", "nul", "\"\xff\""}) {
        EXPECT_EQ(json::parse(bad), std::nullopt) << bad;
    }
    const auto good = json::parse(R"( {"a": [1, {"b": null}]} )");
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["a"][0], 1);
    // Invalid UTF-8 put in by code is replaced on output rather than throwing.
    const Json withBadText = {{"name", std::string("caf\xe9")}};
    EXPECT_EQ(json::dump(withBadText), "{\"name\":\"caf\xef\xbf\xbd\"}");
    EXPECT_EQ(json::dumpPretty(Json{{"a", 1}}), "{\n  \"a\": 1\n}\n");
}

}  // namespace
}  // namespace quellmark
