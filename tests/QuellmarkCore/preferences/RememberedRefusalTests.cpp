// Refusals kept in the preferences file: stored over the earlier one, read back leniently, and
// lapsing on the clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using std::chrono::seconds;

constexpr const char* kEditor = "com.example.Editor";

RefusedRelease gatekeeperRefusalAt(Date judgedAt, std::string version = "2.0") {
    RefusedRelease r;
    r.refusal = ReleaseRefusal::signedWorse;
    r.version = std::move(version);
    r.failedCheck = TrustCheck::gatekeeper;
    r.judgedAt = judgedAt;
    r.gatekeeperRefusals = 1;  // as the engine makes every Gatekeeper refusal
    return r;
}

class RememberedRefusal : public ::testing::Test {
  protected:
    testing::TempDir dir;
    std::filesystem::path file = dir.path() / "preferences.json";
    ManualClock clock;

    void refuseNow(std::string version = "2.0") {
        UpdatePreferences::update(file, [&](UpdatePreferences& p) {
            p.remember(gatekeeperRefusalAt(clock.now(), version), kEditor);
        });
    }
    RefusedRelease stored() const {
        return UpdatePreferences::load(file).refusedReleases.at(kEditor);
    }
    bool refusesOffer(std::string_view offered = "2.0") const {
        return stored().applies(offered, "14.5.0", clock.now(), [] { return false; });
    }
};

TEST_F(RememberedRefusal, GatekeeperIsTriedAgainADayAfterEachOfThreeRefusals) {
    const auto almostADay = seconds(86'399);
    for (std::int64_t attempt = 1; attempt <= 2; ++attempt) {
        refuseNow();
        EXPECT_EQ(stored().gatekeeperRefusals, attempt);
        clock.advance(almostADay);
        EXPECT_TRUE(refusesOffer()) << "refusal " << attempt << " still holds before a day";
        clock.advance(seconds(1));
        EXPECT_FALSE(refusesOffer()) << "refusal " << attempt << " lapses after a day";
    }
    refuseNow();
    EXPECT_EQ(stored().gatekeeperRefusals, 3);
    clock.advance(std::chrono::days(400));
    EXPECT_TRUE(refusesOffer()) << "the third refusal stands";
    EXPECT_FALSE(refusesOffer("2.1"));

    // The stored date counts from 2001-01-01, so it reads back as the very same moment.
    refuseNow("2.1");
    std::ifstream in(file);
    const auto written = nlohmann::json::parse(in)["refusedReleases"][kEditor];
    EXPECT_EQ(written["judgedAt"].get<double>(), dates::secondsSinceReferenceDate(clock.now()));
    EXPECT_EQ(stored().judgedAt, clock.now());
    EXPECT_EQ(stored().gatekeeperRefusals, 1) << "another version starts its own count";
}

TEST_F(RememberedRefusal, ACaskTokenIsDisprovedUnderTheLowerCasedIdentifier) {
    UpdatePreferences p;
    RefusedRelease r;
    r.refusal = ReleaseRefusal::differentApp;
    r.version = "3.0";
    r.caskToken = "Foo-App";
    p.remember(r, "com.Example.App");
    EXPECT_EQ(p.refusedReleases.at("com.Example.App"), r);
    EXPECT_EQ(p.disprovedCasks.at("com.example.app"), UpdatePreferences::TextSet{"foo-app"});

    r.caskToken = "";
    p.remember(r, "org.example.Other");
    EXPECT_TRUE(p.refusedReleases.contains("org.example.Other"));
    EXPECT_FALSE(p.disprovedCasks.contains("org.example.other"));
}

TEST_F(RememberedRefusal, AnUnreadableRecordIsDroppedAndTheRestKept) {
    dir.write("preferences.json", R"({
        "keepBackups": false,
        "refusedReleases": {
            "a": {"refusal": "demoEdition", "version": "1.0", "appName": "A"},
            "b": {"refusal": "notARefusal", "version": "1.0"},
            "c": {"refusal": "signedWorse", "version": "1.0", "judgedAt": "yesterday"},
            "d": {"refusal": "signedWorse", "version": "1.0", "failedCheck": "notary"},
            "e": {"refusal": "appStoreOnly"},
            "f": {"refusal": "needsNewerMacOS", "version": "1.0", "requiresMacOS": null}
        }
    })");
    const auto p = UpdatePreferences::load(file);
    EXPECT_FALSE(p.keepBackups);
    ASSERT_EQ(p.refusedReleases.size(), 2u);
    EXPECT_EQ(p.refusedReleases.at("a").appName, "A");
    EXPECT_FALSE(p.refusedReleases.at("f").requiresMacOS);
}

}  // namespace
}  // namespace quellmark
