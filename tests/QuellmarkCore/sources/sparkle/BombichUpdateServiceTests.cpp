#include "QuellmarkCore/sources/sparkle/BombichUpdateService.hpp"

#include "QuellmarkCore/sources/AppcastError.hpp"
#include "tests/QuellmarkCore/sources/sparkle/Printing.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

Url bombichUrl(std::string_view text) {
    return *Url::parse(text);
}

TEST(BombichUpdateService, HandlesOnlyItsHttpsUpdatePaths) {
    struct Case {
        std::string address;
        bool handled;
    } cases[] = {
        // The feed address the vendor's application names.
        {"https://api.bombich.com/updates/ccc", true},
        {"https://api.bombich.com/UPDATES/ccc?x=1", true},
        {"HTTPS://API.BOMBICH.COM/updates/ccc", true},
        {"http://api.bombich.com/updates/ccc", false},
        // The vendor's web site and its older update script are no JSON service addresses.
        {"https://bombich.com/updates/ccc", false},
        {"https://update.bombich.com/software/updates/ccc.php", false},
        {"https://www.api.bombich.com/updates/ccc", false},
        {"https://other.example/updates/ccc", false},
        {"https://api.bombich.com/downloads/updates/x", false},
        {"https://api.bombich.com/updates", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(BombichUpdateService::handles(bombichUrl(c.address)), c.handled);
    }
}

TEST(BombichUpdateService, AddressCarriesTheServicesQuery) {
    const Url feed = bombichUrl("https://api.bombich.com/updates/ccc?old=1&beta=1");
    struct Case {
        const char* build;
        const char* os;
        std::optional<std::string> expected;
    } cases[] = {
        {"7001", "15", "os_major=15&os_minor=0&os_bugfix=0&ccc=7001&beta=0&locale=en"},
        {" 7001\t", "14.5.1.2", "os_major=14&os_minor=5&os_bugfix=1&ccc=7001&beta=0&locale=en"},
        {"+42", "13..x.4", "os_major=13&os_minor=0&os_bugfix=4&ccc=42&beta=0&locale=en"},
        {"", "15", std::nullopt},
        {"0", "15", std::nullopt},
        {"-5", "15", std::nullopt},
        {"1.2", "15", std::nullopt},
        {"99999999999999999999", "15", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build);
        const auto address = BombichUpdateService::address(feed, c.build, c.os);
        if (!c.expected) {
            EXPECT_EQ(address, std::nullopt);
            continue;
        }
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->string(), "https://api.bombich.com/updates/ccc?" + *c.expected);
    }
}

TEST(BombichUpdateService, ParsesBothLinesStableFirst) {
    const auto feed = BombichUpdateService::parse(R"({
        "beta": {"version": "7.1 beta 2", "build": 7102,
                 "downloadURL": "https://bombich.com/software/files/ccc-7102.zip"},
        "stable": {"version": "7.0.3", "build": 7031,
                   "releaseNotes": "https://bombich.com/notes/7031",
                   "sha256Sum": "abc123", "ed25519Sig": "c2ln",
                   "downloadURL": "https://bombich.com/software/files/ccc-7031.zip",
                   "payloadSize": "52428800", "supportedOSes": [14, 12, 13], "extra": true},
        "other": 5
    })");
    ASSERT_EQ(feed.items.size(), 2U);

    AppcastItem stable;
    stable.version = "7031";
    stable.shortVersionString = "7.0.3";
    stable.enclosures = {
        AppcastEnclosure{bombichUrl("https://bombich.com/software/files/ccc-7031.zip"), "c2ln",
                         52428800, std::nullopt, std::nullopt, "abc123"}};
    stable.minSystemVersion = "12";
    stable.releaseNotesURL = bombichUrl("https://bombich.com/notes/7031");
    EXPECT_EQ(feed.items[0], stable);

    AppcastItem beta;
    beta.version = "7102";
    beta.shortVersionString = "7.1 beta 2";
    beta.enclosures = {
        AppcastEnclosure{bombichUrl("https://bombich.com/software/files/ccc-7102.zip"),
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    beta.channel = "beta";
    EXPECT_EQ(feed.items[1], beta);
    EXPECT_EQ(feed.link, std::nullopt);
    EXPECT_EQ(feed.sourceConfirmedAt, std::nullopt);
}

TEST(BombichUpdateService, UnreadableReleasesAndBodies) {
    const std::string good =
        R"({"version": "7", "build": 7, "downloadURL": "https://bombich.com/f.zip"})";
    struct Case {
        const char* name;
        std::string body;
        std::size_t items;  // 0: malformed
    } cases[] = {
        {"only a beta", R"({"beta": )" + good + "}", 1},
        {"stable without download address", R"({"stable": {"version": "7", "build": 7}})", 0},
        {"build written as text", R"({"stable": {"version": "7", "build": "7",
            "downloadURL": "https://bombich.com/f.zip"}})",
         0},
        {"wrong type under an optional key", R"({"stable": {"version": "7", "build": 7,
            "downloadURL": "https://bombich.com/f.zip", "payloadSize": 12}})",
         0},
        {"a bad stable does not spoil the beta",
         R"({"stable": {"version": 7}, "beta": )" + good + "}", 1},
        {"null lines", R"({"stable": null, "beta": null})", 0},
        {"top level array", "[" + good + "]", 0},
        {"not JSON", "<rss/>", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.items == 0) {
            EXPECT_THROW(BombichUpdateService::parse(c.body), AppcastError);
        } else {
            EXPECT_EQ(BombichUpdateService::parse(c.body).items.size(), c.items);
        }
    }
}

TEST(BombichUpdateService, UnreadableFieldsStillMakeAnItem) {
    const auto feed = BombichUpdateService::parse(R"({"stable": {"version": "7", "build": 7,
        "downloadURL": "not a url", "payloadSize": "12 MB", "supportedOSes": [],
        "releaseNotes": "::"}})");
    ASSERT_EQ(feed.items.size(), 1U);
    const auto& item = feed.items[0];
    EXPECT_EQ(item.downloadURL(), std::nullopt);
    EXPECT_EQ(item.fileSizeBytes(), std::nullopt);
    EXPECT_EQ(item.minSystemVersion, std::nullopt);
    EXPECT_EQ(item.releaseNotesURL, std::nullopt);
    EXPECT_EQ(item.enclosures.size(), 1U);
}

}  // namespace
}  // namespace quellmark
