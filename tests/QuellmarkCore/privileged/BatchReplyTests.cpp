// What may come back from root: the diagnostic texts the person may see, and the installer's
// reply with its filters and its older bare-map form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"

namespace quellmark {
namespace {

TEST(SafeDiagnostic, OnlyTextsTheScriptWrites) {
    struct Case {
        std::string text;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"verify-payload", true},
        {"check-package", true},
        {"stage-payload: the staging folder could not be created", true},
        {"stage-payload: something else", false},
        {"version-and-journal: the journal was not recorded", true},
        {"version-and-journal: the installed copy reports 2.1 (210), expected 2.0 (200)", true},
        {"version-and-journal: the staged copy reports 2.1 (210), expected 2.0 (200)", true},
        {"version-and-journal: the staged copy reports 2.1 (210) expected 2.0 (200)", false},
        {"version-and-journal: the staged copy reports /etc (1), expected 2 (2)", false},
        {"version-and-journal: the staged copy reports 1\r\n(1), expected 2 (2)", false},
        {"version-and-journal: the staged copy reports " + std::string(170, '9') + "(1), expected 2 (2)", false},
        {"version-and-journal: the installed copy reports 1 (1), expected 2 (2) ", false},
        {"verify-stage: the staged app was missing", true},
        {"verify-stage: its team did not match", true},
        {"verify-stage: its team did not match: x", false},
        {"verify-stage: codesign refused", true},
        {"verify-stage: codesign refused: a sealed resource is missing or invalid", true},
        {"verify-stage: codesign refused: /Applications/Secret.app is bad", false},
        {"verify-stage: codesign refused:  leading space", false},
        {"verify-stage: codesign refused: ", false},
        {"verify-stage: codesign refused: " + std::string(160 - 32, 'x'), true},
        {"verify-stage: codesign refused: " + std::string(161 - 32, 'x'), false},
        {"verify-stage: codesign refused: caf\xC3\xA9", false},
        {"anything else", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrivilegedSwap::isSafeDiagnostic(c.text), c.safe) << c.text;
    }
    EXPECT_TRUE(PrivilegedSwap::isStagingFailure("stage-payload"));
    EXPECT_TRUE(PrivilegedSwap::isAboutTheFolderHoldingTheApp(
        "version-and-journal: the folder holding the app could not be entered"));
    EXPECT_FALSE(PrivilegedSwap::isAboutTheFolderHoldingTheApp("the folder holding the app could not be entered"));
}

TEST(BatchReplyDecode, FiltersKeepTextsOnlyForTheirOwnOutcome) {
    const auto reply = PrivilegedSwap::BatchReply::decode(R"({
        "outcomes": {"ok.app": true, "bad.app": false, "cut.app": false},
        "untrusted": ["bad.app", "bad.app"],
        "diagnostics": {"ok.app": "verify-payload", "bad.app": "verify-payload",
                        "cut.app": "made up text", "ghost.app": "verify-stage"},
        "notes": {"ok.app": "finder-metadata-ignored", "bad.app": "finder-metadata-ignored",
                  "ghost.app": "finder-metadata-ignored"},
        "protocolVersion": 2, "scriptIdentity": "abc", "build": "42",
        "capabilities": ["storeUpdate"],
        "cutShort": {"cut.app": 600, "bad.app": 86401, "ok.app": 5},
        "futureKey": {"anything": [1, 2]}
    })");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->untrusted, (std::vector<std::string>{"bad.app", "bad.app"}));
    EXPECT_EQ(reply->diagnostics, (PrivilegedSwap::Texts{{"bad.app", "verify-payload"}}));
    EXPECT_EQ(reply->notes, (PrivilegedSwap::Texts{{"ok.app", "finder-metadata-ignored"}}));
    EXPECT_EQ(reply->cutShort, (PrivilegedSwap::Seconds{{"cut.app", 600}}));
    EXPECT_EQ(reply->protocolVersion, 2);
    EXPECT_EQ(reply->capabilities, (std::vector<std::string>{"storeUpdate"}));
    EXPECT_FALSE(reply->route);

    // The constructor applies the same filters as decoding.
    const PrivilegedSwap::BatchReply built({{"a", true}}, {}, {{"a", "verify-payload"}}, 2, {}, "", "",
                                           {}, PrivilegedRoute::installer, std::nullopt, {{"a", 3}});
    EXPECT_TRUE(built.diagnostics.empty());
    EXPECT_TRUE(built.cutShort.empty());
}

TEST(BatchReplyDecode, OlderAndMalformedReplies) {
    const auto bare = PrivilegedSwap::BatchReply::decode(R"({"com.example.App": true})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->outcomes, (PrivilegedSwap::Outcomes{{"com.example.App", true}}));
    EXPECT_EQ(bare->protocolVersion, 0);
    EXPECT_TRUE(bare->scriptIdentity.empty());

    const auto lenient = PrivilegedSwap::BatchReply::decode(
        R"({"outcomes": {}, "capabilities": "storeUpdate", "cutShort": {"a": "x"}, "untrusted": null})");
    ASSERT_TRUE(lenient);
    EXPECT_TRUE(lenient->capabilities.empty());
    EXPECT_EQ(lenient->protocolVersion, 0);

    for (const char* bad : {
             R"({"outcomes": {}, "untrusted": "a"})",
             R"({"outcomes": {"a": "yes"}})",
             R"({"outcomes": {}, "diagnostics": {"a": 1}})",
             R"({"outcomes": {}, "protocolVersion": "2"})",
             R"({"outcomes": {}, "scriptIdentity": 7})",
             R"({"outcomes": null})",
             R"({"untrusted": []})",
             R"(["a"])",
             "not json",
             "",
         }) {
        EXPECT_FALSE(PrivilegedSwap::BatchReply::decode(bad)) << bad;
    }
}

TEST(BatchReplyCoding, RoundTripLeavesRouteAndSilenceBehind) {
    const PrivilegedSwap::BatchReply reply({{"a", true}, {"b", false}}, {"b"}, {{"b", "open-archive"}}, 2,
                                           {{"a", "finder-metadata-ignored"}}, "id", "7", {"storeUpdate"},
                                           PrivilegedRoute::passwordPrompt,
                                           InstallerSilence::batchUnanswered, {{"b", 120}});
    const auto text = reply.encode();
    for (const char* key : {"\"outcomes\"", "\"untrusted\"", "\"diagnostics\"", "\"protocolVersion\"",
                            "\"notes\"", "\"scriptIdentity\"", "\"build\"", "\"capabilities\"",
                            "\"cutShort\""}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    auto decoded = PrivilegedSwap::BatchReply::decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->route);
    EXPECT_FALSE(decoded->silence);
    decoded->route = reply.route;
    decoded->silence = reply.silence;
    EXPECT_EQ(*decoded, reply);
}

}  // namespace
}  // namespace quellmark
