// When a stored refusal still holds, how it is rewritten, and what it says to the user.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "QuellmarkCore/install/AllowedSources.hpp"
#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using std::chrono::seconds;

const Date kJudged = dates::fromSecondsSinceReferenceDate(736'000'000);

RefusedRelease record(ReleaseRefusal refusal, std::string version = "2.0") {
    RefusedRelease r;
    r.refusal = refusal;
    r.version = std::move(version);
    return r;
}

RefusedRelease gatekeeper(std::optional<std::int64_t> refusals,
                          std::optional<Date> judgedAt = kJudged) {
    auto r = record(ReleaseRefusal::signedWorse);
    r.failedCheck = TrustCheck::gatekeeper;
    r.gatekeeperRefusals = refusals;
    r.judgedAt = judgedAt;
    return r;
}

RefusedRelease with(RefusedRelease r, auto change) {
    change(r);
    return r;
}

TEST(RefusedReleaseApplies, DecidesEachKindOfRecord) {
    struct Case {
        const char* name;
        RefusedRelease record;
        std::string offered;
        std::string running;
        seconds age;  // time since kJudged
        bool restricted;
        bool expected;
    };
    const auto newerMacOS = [](std::optional<std::string> minimum) {
        return with(record(ReleaseRefusal::needsNewerMacOS),
                    [&](auto& r) { r.requiresMacOS = minimum; });
    };
    const auto day = seconds(86'400);
    const auto archive =
        with(record(ReleaseRefusal::archiveSignature), [](auto& r) { r.keyRotationJudged = true; });
    const Case cases[] = {
        // name, record, offered, running, age, restricted, expected
        {"same version written longer", record(ReleaseRefusal::demoEdition), "2.0.0", "13.6.1",
         seconds(0), true, true},
        {"another version", record(ReleaseRefusal::demoEdition), "2.1", "13.6.1", seconds(0), true,
         false},
        {"lifted", with(record(ReleaseRefusal::demoEdition), [](auto& r) { r.lifted = true; }),
         "2.0", "13.6.1", seconds(0), true, false},
        {"lifted false",
         with(record(ReleaseRefusal::demoEdition), [](auto& r) { r.lifted = false; }), "2.0",
         "13.6.1", seconds(0), true, true},
        {"signed worse without a failed check", record(ReleaseRefusal::signedWorse), "2.0",
         "13.6.1", seconds(0), true, false},
        {"signed worse with unsigned builds",
         with(record(ReleaseRefusal::signedWorse), [](auto& r) { r.unsignedBuilds = true; }), "2.0",
         "13.6.1", seconds(0), true, true},
        {"signed worse by the code signature",
         with(record(ReleaseRefusal::signedWorse),
              [](auto& r) { r.failedCheck = TrustCheck::codeSignature; }),
         "2.0", "13.6.1", day * 30, true, true},
        // Gatekeeper: tried again a day after each refusal, until the third.
        {"gatekeeper second refusal just short of a day", gatekeeper(2), "2.0", "13.6.1",
         day - seconds(1), true, true},
        {"gatekeeper second refusal after a day", gatekeeper(2), "2.0", "13.6.1", day, true, false},
        {"gatekeeper count absent after a day", gatekeeper(std::nullopt), "2.0", "13.6.1",
         day + seconds(1), true, false},
        {"gatekeeper third refusal stands", gatekeeper(3), "2.0", "13.6.1", day * 100, true, true},
        {"gatekeeper judged at the earliest date", gatekeeper(2, Date::min()), "2.0", "13.6.1",
         seconds(0), true, false},
        {"gatekeeper judged at the latest date", gatekeeper(2, Date::max()), "2.0", "13.6.1",
         seconds(0), true, true},
        {"gatekeeper without a date never lapses", gatekeeper(1, std::nullopt), "2.0", "13.6.1",
         day * 100, true, true},
        {"app store only while restricted", record(ReleaseRefusal::appStoreOnly), "2.0", "13.6.1",
         seconds(0), true, true},
        {"app store only once the restriction is gone", record(ReleaseRefusal::appStoreOnly), "2.0",
         "13.6.1", seconds(0), false, false},
        {"archive signature fully judged", with(archive, [](auto& r) { r.servedJudged = true; }),
         "2.0", "13.6.1", seconds(0), true, true},
        {"archive signature without the served judgement", archive, "2.0", "13.6.1", seconds(0),
         true, false},
        {"different app judged",
         with(record(ReleaseRefusal::differentApp), [](auto& r) { r.identifierJudged = true; }),
         "2.0", "13.6.1", seconds(0), true, true},
        {"different app not judged", record(ReleaseRefusal::differentApp), "2.0", "13.6.1",
         seconds(0), true, false},
        // The running macOS against the release's requirement.
        {"needs 14.0 on 13.6.1", newerMacOS("14.0"), "2.0", "13.6.1", seconds(0), true, true},
        {"needs 14.0 on 14.0.0", newerMacOS("14.0"), "2.0", "14.0.0", seconds(0), true, false},
        {"needs 14.0 on 15.1.0", newerMacOS("14.0"), "2.0", "15.1.0", seconds(0), true, false},
        {"running version not known", newerMacOS("14.0"), "2.0", "", seconds(0), true, true},
        {"requirement holds no number", newerMacOS("latest"), "2.0", "26.0.0", seconds(0), true,
         true},
        {"no requirement", newerMacOS(std::nullopt), "2.0", "26.0.0", seconds(0), true, true},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const auto restricted = [&] {
            ++asked;
            return c.restricted;
        };
        EXPECT_EQ(c.record.applies(c.offered, c.running, kJudged + c.age, restricted), c.expected)
            << c.name;
        // The restriction is a question for App-Store-only records alone.
        EXPECT_EQ(asked > 0, c.record.refusal == ReleaseRefusal::appStoreOnly) << c.name;
    }
}

TEST(RefusedReleaseApplies, DefaultAsksTheManagedPreferencesOfThisMac) {
    const auto storeOnly = record(ReleaseRefusal::appStoreOnly);
    testing::TempDir root;
    paths::setRootForTesting(root.path());
    // Nobody manages this Mac: no restriction, so the refusal no longer holds.
    EXPECT_FALSE(storeOnly.applies("2.0", "14.5.0", kJudged));

    root.write("Library/Managed Preferences/com.apple.systempolicy.control.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>EnableAssessment</key><true/>
<key>AllowIdentifiedDevelopers</key><false/>
</dict></plist>)");
    EXPECT_TRUE(storeOnly.applies("2.0", "14.5.0", kJudged));
    paths::setRootForTesting(std::nullopt);
}

TEST(AllowedSources, OnlyForcedValuesRestrictToTheAppStore) {
    using Managed = AllowedSources::Managed;
    struct Case {
        const char* name;
        Managed assessment;
        Managed identified;
        bool expected;
    } cases[] = {
        {"both forced", {true, true}, {true, false}, true},
        {"developers key missing", {true, true}, {false, std::nullopt}, false},
        {"developers key forced but no Boolean", {true, true}, {true, std::nullopt}, false},
        {"both set, neither forced", {false, true}, {false, false}, false},
        {"assessment forced off", {true, false}, {true, false}, false},
        {"identified developers allowed", {true, true}, {true, true}, false},
    };
    for (const auto& c : cases) {
        const AllowedSources::Reader read = [&](std::string_view key) {
            return key == "EnableAssessment" ? c.assessment : c.identified;
        };
        EXPECT_EQ(AllowedSources::restrictsToAppStore(read), c.expected) << c.name;
    }
}

TEST(RefusedReleaseRewrite, CarriesCountsOnlyForTheSameRefusalOfTheSameVersion) {
    const auto served = ServedFile{2048, std::nullopt, "\"v2\"", std::nullopt};
    const auto archive = [&](std::optional<std::int64_t> lifts, std::string version = "2.0") {
        auto r = record(ReleaseRefusal::archiveSignature, std::move(version));
        r.keyRotationJudged = true;
        r.servedJudged = true;
        r.served = served;
        r.servedLifts = lifts;
        return r;
    };
    auto fresh = archive(std::nullopt);
    fresh.lifted = true;  // a fresh refusal is never lifted; the carried form drops the mark

    auto overOneLift = fresh.writtenOver(archive(1, "2.0.0"));
    EXPECT_EQ(overOneLift.servedLifts, 1);
    EXPECT_EQ(overOneLift.served, served);
    EXPECT_FALSE(overOneLift.lifted);

    auto overTwoLifts = fresh.writtenOver(archive(2));
    EXPECT_EQ(overTwoLifts.servedLifts, 2);
    EXPECT_FALSE(overTwoLifts.served) << "a third lift of one version must be impossible";

    EXPECT_EQ(fresh.writtenOver(archive(0)), fresh);
    EXPECT_EQ(fresh.writtenOver(archive(std::nullopt)), fresh);
    EXPECT_EQ(fresh.writtenOver(archive(1, "2.1")), fresh);
    EXPECT_EQ(fresh.writtenOver(std::nullopt), fresh);

    const auto again = gatekeeper(1, kJudged + seconds(90'000));
    EXPECT_EQ(again.writtenOver(gatekeeper(std::nullopt)).gatekeeperRefusals, 2);
    const auto third = again.writtenOver(gatekeeper(2));
    EXPECT_EQ(third.gatekeeperRefusals, 3);
    EXPECT_EQ(third.judgedAt, again.judgedAt) << "the day counts from the latest refusal";
    EXPECT_EQ(again.writtenOver(with(gatekeeper(2), [](auto& r) { r.version = "1.9"; })), again);
    EXPECT_EQ(again.writtenOver(
                  with(gatekeeper(2), [](auto& r) { r.failedCheck = TrustCheck::codeSignature; })),
              again);
    // A count at the limit of its type stays there instead of overflowing.
    EXPECT_EQ(
        again.writtenOver(gatekeeper(std::numeric_limits<std::int64_t>::max())).gatekeeperRefusals,
        std::numeric_limits<std::int64_t>::max());
}

TEST(RefusedReleaseRewrite, LiftedByTheServerForgetsTheServedFile) {
    auto r = record(ReleaseRefusal::archiveSignature);
    r.served = ServedFile{1, std::nullopt, std::nullopt, std::nullopt};
    const auto once = r.liftedByTheServer();
    EXPECT_EQ(once.servedLifts, 1);
    EXPECT_EQ(once.lifted, true);
    EXPECT_FALSE(once.served);
    EXPECT_EQ(once.version, r.version);
    EXPECT_EQ(once.liftedByTheServer().servedLifts, 2);
}

class RefusedReleaseSentence : public ::testing::Test {
  protected:
    void SetUp() override {
        MachineFacts::setCurrentForTesting(
            std::make_shared<FixedMachineFacts>(1, OperatingSystemVersion{13, 6, 0}));
    }
    void TearDown() override { MachineFacts::setCurrentForTesting(nullptr); }
};

TEST_F(RefusedReleaseSentence, UsesTheEvidenceItHasAndFallsBackToTheRefusal) {
    const std::string gk =
        "Newer version exists, but Gatekeeper, the check macOS runs on "
        "downloaded apps, refused it";
    struct Case {
        const char* name;
        RefusedRelease record;
        std::string expected;
    } cases[] = {
        {"gatekeeper, first refusals", gatekeeper(2),
         gk + ". The Update button comes back after a day, or install it from the developer's "
              "page"},
        {"gatekeeper, same developer",
         with(gatekeeper(std::nullopt), [](auto& r) { r.gatekeeperSameDeveloper = true; }),
         gk + ", although it is signed by the same developer as your copy. The Update button "
              "comes back after a day, or install it from the developer's page"},
        {"gatekeeper, every try refused, developer false",
         with(gatekeeper(3), [](auto& r) { r.gatekeeperSameDeveloper = false; }),
         gk + " each time Quellmark tried. Install it from the developer's page"},
        {"gatekeeper, every try refused, same developer",
         with(gatekeeper(4), [](auto& r) { r.gatekeeperSameDeveloper = true; }),
         gk + " each time Quellmark tried, although it is signed by the same developer as your "
              "copy. Install it from the developer's page"},
        {"unsigned builds",
         with(record(ReleaseRefusal::signedWorse), [](auto& r) { r.unsignedBuilds = true; }),
         "Newer version exists, but this app's builds are not signed by a developer and fail "
         "Apple's Gatekeeper check, so Quellmark cannot install them. Install it from the "
         "developer's page"},
        {"code signature",
         with(record(ReleaseRefusal::signedWorse),
              [](auto& r) { r.failedCheck = TrustCheck::codeSignature; }),
         "Newer version exists. The update does not meet Quellmark's code signature or "
         "notarization requirements. Install it from the developer's page"},
        {"newer macOS with its requirement",
         with(record(ReleaseRefusal::needsNewerMacOS), [](auto& r) { r.requiresMacOS = "14.2"; }),
         "Newer version exists, but it needs macOS 14.2 and this Mac runs 13.6.0"},
        {"newer macOS without it", record(ReleaseRefusal::needsNewerMacOS),
         "Newer version exists, but it needs a newer macOS than this Mac runs"},
        {"demo edition with a name",
         with(record(ReleaseRefusal::demoEdition), [](auto& r) { r.appName = "Editor {}"; }),
         "Newer version exists, but the download is the demo edition. Update from inside "
         "Editor {}"},
        {"demo edition without", record(ReleaseRefusal::demoEdition),
         "Newer version exists, but the download is the demo edition. Update from inside the "
         "app"},
        {"already installed with evidence",
         with(record(ReleaseRefusal::alreadyInstalled),
              [](auto& r) {
                  r.installedBuild = InstalledBuildEvidence{"1.9.4", "194", "ab", {}, {}, {}};
              }),
         "The developer's download for 2.0 reports itself as 1.9.4, and this Mac already has "
         "that build. It is offered again when the download changes"},
        {"already installed without", record(ReleaseRefusal::alreadyInstalled),
         "The developer's download for the version offered reports itself as the version "
         "installed, and this Mac already has that build. It is offered again when the download "
         "changes"},
        {"put back with a name",
         with(record(ReleaseRefusal::putBackByOwnUpdater), [](auto& r) { r.appName = "Editor"; }),
         "Newer version exists, but Editor put its previous version back after Quellmark "
         "installed this one, as its own updater decides which version it runs. It installs "
         "this update itself once its updater offers it"},
        {"put back without", record(ReleaseRefusal::putBackByOwnUpdater),
         sentence(ReleaseRefusal::putBackByOwnUpdater)},
        {"other refusal",
         with(record(ReleaseRefusal::appStoreOnly), [](auto& r) { r.appName = "Editor"; }),
         "Newer version exists, but the organisation that manages this Mac only allows apps "
         "from the App Store"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.sentence(), c.expected) << c.name;
    }
}

TEST_F(RefusedReleaseSentence, UnknownRunningMacOSKeepsTheShortSentence) {
    MachineFacts::setCurrentForTesting(std::make_shared<FixedMachineFacts>(1, std::nullopt));
    EXPECT_EQ(
        with(record(ReleaseRefusal::needsNewerMacOS), [](auto& r) { r.requiresMacOS = "14.2"; })
            .sentence(),
        sentence(ReleaseRefusal::needsNewerMacOS));
    EXPECT_EQ(SystemRequirement::runningOS(), "");
}

TEST(SystemRequirement, WritesAllThreeNumbers) {
    EXPECT_EQ(SystemRequirement::versionString({14, 5, 0}), "14.5.0");
    EXPECT_EQ(SystemRequirement::versionString({10, 15, 7}), "10.15.7");
}

TEST(Payload, Install4jApplicationNumber) {
    struct Case {
        const char* identifier;
        std::optional<std::string> expected;
    } cases[] = {
        {"com.install4j.1234-5678-9012-3456.12", "1234-5678-9012-3456"},
        {"COM.Install4J.1234-5678-9012-3456.99", "1234-5678-9012-3456"},
        {"com.install4j.1234-5678-9012-3456.", "1234-5678-9012-3456"},
        {"com.install4j.1234-5678-9012-3456", std::nullopt},     // three parts
        {"com.install4j.12a4-5678-9012-3456.1", std::nullopt},   // a letter in a group
        {"com.install4j.1234-5678-9012-34567.1", std::nullopt},  // a long group
        {"com.install4j.1234-5678-9012.1", std::nullopt},        // three groups
        {"com.install4j.1234-5678-9012-3456-.1", std::nullopt},  // an empty fifth group
        {"org.install4j.1234-5678-9012-3456.1", std::nullopt},
        {"com.example.1234-5678-9012-3456.1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Payload::install4jApplication(c.identifier), c.expected) << c.identifier;
    }
}

}  // namespace
}  // namespace quellmark
