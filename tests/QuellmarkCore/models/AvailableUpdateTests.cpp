#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using testing::decoded;
using testing::sampleApp;

AvailableUpdate sampleUpdate() {
    RemoteRelease release;
    release.latestVersion = "2.0";
    release.downloadURL = Url::parse("https://example.com/Editor-2.0.zip");
    return AvailableUpdate(sampleApp(), UpdateChannel::homebrew, release);
}

TEST(AvailableUpdateJson, RoundTripKeepsEverythingButTheRollbackMark) {
    auto update = sampleUpdate();
    update.selfUpdatingHint = true;
    update.unverifiable = true;
    update.homebrewCask = HomebrewCaskVerdict::refused("channel-cask-missing:beta");
    RefusedRelease refusal;
    refusal.refusal = ReleaseRefusal::needsNewerMacOS;
    refusal.version = "2.0";
    refusal.requiresMacOS = "14.0";
    update.refusal = refusal;
    update.installedCopyDoesNotRunHere = true;
    update.notesFromSameRelease = "Fixes.";
    EXPECT_EQ(testing::roundTripped(update), update);

    update.isRollback = true;
    const json written = update;
    EXPECT_FALSE(written.contains("isRollback"));
    EXPECT_FALSE(testing::roundTripped(update).isRollback);
    EXPECT_EQ(written["channel"], "homebrew");
    EXPECT_EQ(written["unknownBaseline"], false);  // flags are always written
}

TEST(AvailableUpdateJson, FlagsDefaultButNeverTakeAnotherType) {
    json j = sampleUpdate();
    j.erase("selfUpdatingHint");
    j["unverifiable"] = nullptr;
    j["notesFromSameRelease"] = 5;  // read leniently
    j["channel"] = "someNewChannel";
    const auto update = decoded<AvailableUpdate>(j);
    EXPECT_FALSE(update.selfUpdatingHint || update.unverifiable);
    EXPECT_FALSE(update.notesFromSameRelease.has_value());
    EXPECT_EQ(update.channel, UpdateChannel::uncovered);

    struct Case {
        const char* key;
        json value;
    };
    const std::vector<Case> cases = {
        {"unknownBaseline", "yes"},
        {"installedCopyDoesNotRunHere", 0},
        {"homebrewCask", json::object()},
        {"refusal", testing::parseJson(R"({"refusal": "signedworse", "version": "2.0"})")},
        {"app", json::object()},
        {"release", testing::parseJson(R"({"latestVersion": "2.0"})")},
        {"channel", 12},
    };
    for (const auto& c : cases) {
        json bad = sampleUpdate();
        bad[c.key] = c.value;
        EXPECT_THROW(decoded<AvailableUpdate>(bad), JsonDecodeError) << c.key;
    }
    json missing = sampleUpdate();
    missing.erase("release");
    EXPECT_THROW(decoded<AvailableUpdate>(missing), JsonDecodeError);
}

}  // namespace
}  // namespace quellmark
