#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {
namespace {

using nlohmann::json;

ServedFile servedFile() {
    return ServedFile{1024, "Wed, 01 May 2024 12:00:00 GMT", "W/\"abc\"",
                      Url::parse("https://cdn.example.com/Editor.zip")};
}

RefusedRelease fullRecord() {
    RefusedRelease r;
    r.refusal = ReleaseRefusal::signedWorse;
    r.version = "2.0";
    r.requiresMacOS = "14.0";
    r.appName = "Editor";
    r.installedBuild = InstalledBuildEvidence{
        "2.0",       "200", "abcdef", servedFile(), Url::parse("https://example.com/Editor.zip"),
        ServedFile{}};
    r.identifierJudged = true;
    r.install4jApplicationJudged = false;
    r.caskToken = "editor";
    r.keyRotationJudged = true;
    r.servedJudged = false;
    r.served = servedFile();
    r.servedLifts = 1;
    r.lifted = false;
    r.unsignedBuilds = true;
    r.failedCheck = TrustCheck::gatekeeper;
    r.judgedAt = dates::fromSecondsSinceReferenceDate(736'000'000);
    r.gatekeeperRefusals = 2;
    r.gatekeeperSameDeveloper = true;
    return r;
}

RefusedRelease decode(const json& j) {
    return j.get<RefusedRelease>();
}

TEST(RefusedReleaseJson, RoundTripsAndWritesOnlyWhatIsPresent) {
    const auto record = fullRecord();
    EXPECT_EQ(decode(json::parse(json(record).dump())), record);
    const json written = record;
    EXPECT_EQ(written["refusal"], "signedWorse");
    EXPECT_EQ(written["failedCheck"], "gatekeeper");
    EXPECT_EQ(written["judgedAt"], 736'000'000.0);
    EXPECT_EQ(written["installedBuild"]["downloaded"], json::object());

    RefusedRelease minimal;
    minimal.refusal = ReleaseRefusal::needsAppleSilicon;
    minimal.version = "3.0";
    EXPECT_EQ(json(minimal), json::parse(R"({"refusal": "needsAppleSilicon", "version": "3.0"})"));
    EXPECT_EQ(decode(json::parse(R"({"refusal": "needsAppleSilicon", "version": "3.0",
                                     "lifted": null, "appName": null, "other": 1})")),
              minimal);
}

TEST(RefusedReleaseJson, AnyBadValueMakesTheWholeRecordUnreadable) {
    struct Case {
        const char* what;
        const char* pointer;  // JSON pointer of the value to change
        json value;
        bool remove = false;
    };
    const std::vector<Case> cases = {
        {"refusal in other letter case", "/refusal", "signedworse"},
        {"empty refusal", "/refusal", ""},
        {"missing refusal", "/refusal", nullptr, true},
        {"missing version", "/version", nullptr, true},
        {"unknown failed check", "/failedCheck", "notarization"},
        {"date as a text", "/judgedAt", "2024-05-01"},
        {"count as a text", "/servedLifts", "1"},
        {"flag as a number", "/lifted", 0},
        {"evidence without its hash", "/installedBuild/downloadSHA256", nullptr, true},
        {"served length as a text", "/served/contentLength", "1024"},
        {"served address that is no URL", "/served/finalURL", "cdn"},
        {"evidence address as a number", "/installedBuild/address", 3},
    };
    for (const auto& c : cases) {
        json j = fullRecord();
        const json::json_pointer pointer(c.pointer);
        if (c.remove) {
            j[pointer.parent_pointer()].erase(pointer.back());
        } else {
            j[pointer] = c.value;
        }
        EXPECT_THROW(decode(j), JsonDecodeError) << c.what;
    }
    for (const auto refusal : kAllReleaseRefusals) {
        EXPECT_EQ(releaseRefusalFromRawValue(rawValue(refusal)), refusal);
    }
    EXPECT_EQ(kAllReleaseRefusals.size(), 12u);
}

TEST(RefusedReleaseJson, EqualityCoversEveryFieldAndTellsEmptyFromAbsent) {
    const auto full = fullRecord();
    const json written = full;
    ASSERT_EQ(written.size(), 18u);
    for (const auto& [key, value] : written.items()) {
        json changed = written;
        if (key == "refusal" || key == "version") {
            changed[key] = key == "refusal" ? "demoEdition" : "2.1";
        } else {
            changed.erase(key);
        }
        EXPECT_NE(decode(changed), full) << key;
    }
    auto emptyName = full;
    emptyName.appName = "";
    auto noName = full;
    noName.appName.reset();
    EXPECT_NE(emptyName, noName);
    auto laterJudged = full;
    laterJudged.judgedAt = *full.judgedAt + std::chrono::milliseconds(1);
    EXPECT_NE(laterJudged, full) << "dates compare exactly";
}

TEST(ServedFile, EmptyTextsAreNotAbsentAndAnEmptyObjectReadsAsNothingKnown) {
    EXPECT_EQ(json::parse("{}").get<ServedFile>(), ServedFile{});
    EXPECT_NE((ServedFile{std::nullopt, "", std::nullopt, std::nullopt}), ServedFile{});
    const auto file = servedFile();
    EXPECT_EQ(json::parse(json(file).dump()).get<ServedFile>(), file);
    EXPECT_EQ(json(file)["finalURL"], "https://cdn.example.com/Editor.zip");
}

}  // namespace
}  // namespace quellmark
