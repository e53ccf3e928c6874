#include "QuellmarkCore/security/reports/SecurityFinding.hpp"
#include "QuellmarkCore/security/reports/SecurityReport.hpp"
#include "QuellmarkCore/security/reports/SecuritySystemStatus.hpp"

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using Kind = SecurityFinding::Kind;
using Source = SecurityFinding::EvidenceSource;

SecurityFinding fix(std::optional<std::string> fixedIn, Source source = Source::curated) {
    return SecurityFinding::make(
        {.kind = Kind::securityFix, .evidence = source, .fixedIn = std::move(fixedIn)});
}

SecurityFinding critical(std::optional<std::string> fixedIn) {
    return SecurityFinding::make(
        {.kind = Kind::criticalUpdate, .evidence = Source::appcast, .fixedIn = std::move(fixedIn)});
}

SecurityFinding plain(Kind kind, Source source = Source::codeSignature) {
    return SecurityFinding::make({.kind = kind, .evidence = source});
}

std::vector<Kind> kindsOf(const std::vector<SecurityFinding>& findings) {
    std::vector<Kind> kinds;
    for (const auto& f : findings) {
        kinds.push_back(f.kind);
    }
    return kinds;
}

Date march2021() {
    return dates::parseIso8601("2021-03-15T12:00:00Z").value();
}

TEST(SecurityFinding, ConstructorDropsEmptyTextsAndLinksThatAreNotHttps) {
    const auto made = SecurityFinding::make({.kind = Kind::securityFix,
                                             .evidence = Source::github,
                                             .fixedIn = "",
                                             .subject = "  ",
                                             .previous = "",
                                             .quote = ""});
    EXPECT_FALSE(made.fixedIn);
    EXPECT_EQ(made.subject, "  ");  // spaces are a text
    EXPECT_FALSE(made.previous);
    EXPECT_FALSE(made.quote);
    EXPECT_FALSE(made.detail());

    const struct {
        const char* link;
        bool kept;
    } links[] = {{"HTTPS://example.com/advisory", true},
                 {"https://example.com/a", true},
                 {"http://example.com/a", false},
                 {"file:///etc/passwd", false}};
    for (const auto& c : links) {
        SCOPED_TRACE(c.link);
        const auto f = SecurityFinding::make(
            {.kind = Kind::securityFix, .sourceURL = Url::parse(c.link).value()});
        EXPECT_EQ(f.sourceURL.has_value(), c.kept);
    }
}

TEST(SecurityFinding, TextsOfEachKind) {
    const auto electron = SecurityFinding::make(
        {.kind = Kind::outdatedEngine, .evidence = Source::electron, .subject = "28.1.0"});
    EXPECT_EQ(electron.title(), "Built on Electron 28.1.0, which no longer gets security fixes");
    EXPECT_EQ(electron.tag(), "Outdated Electron");
    const auto sparkle = SecurityFinding::make(
        {.kind = Kind::outdatedEngine, .evidence = Source::sparkleFramework, .subject = "1.5"});
    EXPECT_EQ(sparkle.title(), "Its built-in updater (Sparkle 1.5) has known security flaws");
    EXPECT_EQ(sparkle.tag(), "Outdated Sparkle");
    EXPECT_EQ(plain(Kind::outdatedEngine, Source::catalog).title(),
              "Its built-in updater (Sparkle ) has known security flaws");

    EXPECT_EQ(plain(Kind::noLongerUpdated, Source::catalog).title(),
              "Discontinued by its developer");
    EXPECT_EQ(plain(Kind::noLongerUpdated, Source::catalog).tag(), "Discontinued");
    const auto dated = SecurityFinding::make(
        {.kind = Kind::noLongerUpdated, .evidence = Source::catalog, .lastRelease = march2021()});
    EXPECT_EQ(dated.title("en_US"), "No update since March 2021");
    EXPECT_EQ(dated.tag(), "No recent updates");

    EXPECT_EQ(SecurityFinding::make({.kind = Kind::developerChanged, .subject = "Acme"}).title(),
              "New developer: Acme");
    EXPECT_EQ(SecurityFinding::make(
                  {.kind = Kind::developerChanged, .subject = "Acme", .previous = "Old Co"})
                  .title(),
              "New developer: Acme (was Old Co)");
    for (const auto kind : {Kind::notNotarized, Kind::signatureBroken, Kind::unsigned_}) {
        EXPECT_EQ(plain(kind).tag(), plain(kind).title());
    }
    EXPECT_EQ(fix("2.4.1").detail(), "Fixed in 2.4.1");
    EXPECT_EQ(
        SecurityFinding::make({.kind = Kind::releaseNotesMentionSecurity, .quote = "CVE"}).detail(),
        "\u201C"
        "CVE"
        "\u201D");
}

TEST(SecurityFinding, OnlyAnOutdatedEngineMayBeFixedByAnOffer) {
    const AvailableUpdate offer;
    for (const auto kind : SecurityFinding::allKinds) {
        EXPECT_EQ(plain(kind).mayBeFixed(&offer), kind == Kind::outdatedEngine);
        EXPECT_FALSE(plain(kind).mayBeFixed(nullptr));
    }
}

TEST(SecurityFinding, OrderedSortsByStrengthAndDropsDuplicates) {
    EXPECT_EQ(kindsOf(SecurityFinding::ordered(
                  {plain(Kind::notNotarized), plain(Kind::developerChanged), fix("1.0")})),
              (std::vector<Kind>{Kind::securityFix, Kind::developerChanged, Kind::notNotarized}));

    // One fixing version, several advisories: the earliest source stays.
    const auto sameFix = SecurityFinding::ordered({fix("2.0.0", Source::sofa), fix("2.0")});
    ASSERT_EQ(sameFix.size(), 1u);
    EXPECT_EQ(sameFix[0].evidence, Source::curated);

    const auto twoFixes = SecurityFinding::ordered({fix("2.0"), fix("2.1")});
    ASSERT_EQ(twoFixes.size(), 2u);
    EXPECT_EQ(twoFixes[0].fixedIn, "2.1");

    EXPECT_EQ(SecurityFinding::ordered({fix("unknown"), fix("unknown")}).size(), 1u);
    EXPECT_EQ(SecurityFinding::ordered({fix("unknown"), fix("n/a")}).size(), 2u);
    EXPECT_EQ(SecurityFinding::ordered({plain(Kind::unsigned_), plain(Kind::unsigned_)}).size(),
              1u);

    // Differing only in the date: both stay, in the order they came.
    auto older = SecurityFinding::make(
        {.kind = Kind::noLongerUpdated, .evidence = Source::catalog, .lastRelease = march2021()});
    auto newer = older;
    newer.lastRelease = march2021() + std::chrono::hours(24 * 400);
    const auto both = SecurityFinding::ordered({newer, older});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], newer);
    EXPECT_TRUE(SecurityFinding::ordered({}).empty());
}

TEST(SecurityFinding, JsonRoundTripAndStrictReading) {
    const auto full = SecurityFinding::make({.kind = Kind::noLongerUpdated,
                                             .evidence = Source::catalog,
                                             .fixedIn = "3",
                                             .sourceURL = Url::parse("https://x.example/a"),
                                             .subject = "s",
                                             .previous = "p",
                                             .lastRelease = march2021(),
                                             .quote = "q"});
    const nlohmann::json written = full;
    EXPECT_EQ(written.at("kind"), "noLongerUpdated");
    EXPECT_EQ(written.get<SecurityFinding>(), full);
    EXPECT_EQ(nlohmann::json(plain(Kind::unsigned_)).dump(),
              R"({"evidence":"codeSignature","kind":"unsigned"})");

    // Stored texts are kept as they are; a stored plain link is not kept to be opened.
    const auto stored = nlohmann::json::parse(
                            R"({"kind":"securityFix","evidence":"sofa","fixedIn":"","quote":null,
            "sourceURL":"http://example.com/x"})")
                            .get<SecurityFinding>();
    EXPECT_EQ(stored.fixedIn, "");
    EXPECT_FALSE(stored.quote);
    EXPECT_FALSE(stored.sourceURL);

    for (const char* bad :
         {R"({"evidence":"sofa"})", R"({"kind":"securityFix"})",
          R"({"kind":"noSuchKind","evidence":"sofa"})",
          R"({"kind":"securityFix","evidence":"elsewhere"})",
          R"({"kind":"securityFix","evidence":"sofa","fixedIn":2})",
          R"({"kind":"securityFix","evidence":"sofa","sourceURL":"not a url"})",
          R"({"kind":"securityFix","evidence":"sofa","lastRelease":"x"})", R"([])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<SecurityFinding>(), JsonDecodeError);
    }
}

class SecurityUpdateTest : public ::testing::Test {
  protected:
    void TearDown() override { MachineFacts::setCurrentForTesting(nullptr); }
    static void onAppleSilicon(bool yes) {
        MachineFacts::setCurrentForTesting(std::make_shared<FixedMachineFacts>(
            yes ? std::optional<std::int32_t>(1) : std::nullopt, std::nullopt));
    }
    static AvailableUpdate offer(std::string installed, std::string latest) {
        InstalledApp app;
        app.id = app.bundleID = "com.example.app";
        app.name = "Example";
        app.shortVersion = std::move(installed);
        RemoteRelease release;
        release.latestVersion = std::move(latest);
        return AvailableUpdate(app, UpdateChannel::sparkle, release);
    }
    static AvailableUpdate refused(AvailableUpdate update, ReleaseRefusal why) {
        RefusedRelease refusal;
        refusal.refusal = why;
        refusal.version = update.release.latestVersion;
        update.refusal = refusal;
        return update;
    }
};

TEST_F(SecurityUpdateTest, AFixQualifiesAtOrAboveItsVersion) {
    const SecurityReport report("com.example.app", {fix("2.4.1")});
    const struct {
        const char* latest;
        bool security;
    } cases[] = {{"2.4.1", true}, {"2.5", true}, {"2.4", false}, {"2.4.1.0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latest);
        EXPECT_EQ(report.isSecurityUpdate(offer("2.3", c.latest)), c.security);
    }
    for (const char* unusable : {"unknown", "", "n/a"}) {
        SCOPED_TRACE(unusable);
        auto f = fix("x");
        f.fixedIn = unusable;
        EXPECT_FALSE(SecurityReport("a", {f}).isSecurityUpdate(offer("2.3", "9.0")));
    }
    // A date-led release is held against a date, not a version: nothing to compare a fix with.
    auto dated = offer("1.0", "20240601");
    dated.app.buildVersion = "20230501";
    dated.release.homebrewCaskToken = "example";
    EXPECT_FALSE(SecurityFixVersion::offered(dated));
    EXPECT_FALSE(SecurityReport("a", {fix("1.0")}).isSecurityUpdate(dated));
    // A build-numbered release is compared by its marketing version.
    auto byBuild = offer("2.3", "1200");
    byBuild.release.versionIsBuildNumber = true;
    byBuild.release.marketingVersion = " 2.5\t";
    EXPECT_EQ(SecurityFixVersion::offered(byBuild), "2.5");
    EXPECT_TRUE(report.isSecurityUpdate(byBuild));
    byBuild.release.marketingVersion = "  ";
    EXPECT_FALSE(SecurityFixVersion::offered(byBuild));
}

TEST_F(SecurityUpdateTest, ACriticalUpdateQualifiesWithoutAVersionOrForTheOfferedOne) {
    EXPECT_TRUE(SecurityReport("a", {critical(std::nullopt)}).isSecurityUpdate(offer("1", "2")));
    EXPECT_TRUE(SecurityReport("a", {critical("5.0")}).isSecurityUpdate(offer("4", "5.0.0")));
    EXPECT_FALSE(SecurityReport("a", {critical("5.0")}).isSecurityUpdate(offer("4", "5.1")));
    EXPECT_FALSE(SecurityReport("a", {plain(Kind::releaseNotesMentionSecurity)})
                     .isSecurityUpdate(offer("1", "2")));
    EXPECT_FALSE(SecurityReport("a", {}).isSecurityUpdate(offer("1", "2")));
}

TEST_F(SecurityUpdateTest, RefusalsOfThisMacRuleTheOfferOut) {
    const SecurityReport report("a", {critical(std::nullopt)});
    const auto base = offer("1", "2");
    for (const bool appleSilicon : {true, false}) {
        SCOPED_TRACE(appleSilicon);
        onAppleSilicon(appleSilicon);
        EXPECT_FALSE(report.isSecurityUpdate(refused(base, ReleaseRefusal::needsNewerMacOS)));
        EXPECT_FALSE(report.isSecurityUpdate(refused(base, ReleaseRefusal::needsAppleSilicon)));
        EXPECT_EQ(report.isSecurityUpdate(refused(base, ReleaseRefusal::wrongArchitecture)),
                  appleSilicon);
        EXPECT_TRUE(report.isSecurityUpdate(refused(base, ReleaseRefusal::alreadyInstalled)));
    }
}

TEST(SecurityReport, SectionsAndFlags) {
    const SecurityReport both("a", {plain(Kind::developerChanged), fix("1.0")});
    EXPECT_EQ(both.section(), SecuritySection::securityUpdates);
    EXPECT_TRUE(both.countsAsSecurityUpdate());
    EXPECT_TRUE(both.holdsAutomaticInstall());
    EXPECT_EQ(both.findingsIn(SecuritySection::trust).size(), 1u);

    const SecurityReport notes("a", {plain(Kind::releaseNotesMentionSecurity)});
    EXPECT_EQ(notes.section(), SecuritySection::worthALook);
    EXPECT_FALSE(notes.countsAsSecurityUpdate());

    const SecurityReport empty("a", {});
    EXPECT_FALSE(empty.section());
    EXPECT_TRUE(empty.foundNothing());
    for (const auto section : kAllSecuritySections) {
        EXPECT_TRUE(empty.findingsIn(section).empty());
    }
}

TEST(SecurityReport, DecodingKeepsTheStoredOrder) {
    const auto weakFirst = nlohmann::json::parse(
        R"({"appID":"a","findings":[{"kind":"notNotarized","evidence":"codeSignature"},
            {"kind":"securityFix","evidence":"curated","fixedIn":"2"}]})");
    const auto read = weakFirst.get<SecurityReport>();
    EXPECT_EQ(kindsOf(read.findings), (std::vector<Kind>{Kind::notNotarized, Kind::securityFix}));
    const SecurityReport made("a", read.findings);
    EXPECT_EQ(kindsOf(made.findings), (std::vector<Kind>{Kind::securityFix, Kind::notNotarized}));
    EXPECT_EQ(nlohmann::json(made).get<SecurityReport>(), made);

    for (const char* bad : {R"({"findings":[]})", R"({"appID":"a"})",
                            R"({"appID":"a","findings":[{"kind":"x","evidence":"sofa"}]})",
                            R"({"appID":"a","findings":{}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<SecurityReport>(), JsonDecodeError);
    }
}

ScanResult::StoredStatus row(std::string id, std::string version) {
    ScanResult::StoredStatus status;
    status.app.id = status.app.bundleID = std::move(id);
    status.app.shortVersion = std::move(version);
    status.kind = ScanResult::StoredStatus::Kind::upToDate;
    return status;
}

TEST(SecurityResults, CarriedKeepsOnlyReportsOfUnchangedRows) {
    SecurityResults previous;
    previous.reports.emplace("same", SecurityReport("same", {fix("2")}));
    previous.reports.emplace("changed", SecurityReport("changed", {fix("2")}));
    previous.reports.emplace("gone", SecurityReport("gone", {}));
    previous.reports.emplace("neither", SecurityReport("neither", {}));
    previous.checkedAt = dates::parseIso8601("2026-01-01T00:00:00Z");
    previous.unfinishedChecks = {"advisories.sofa"};

    ScanResult before;
    before.statuses = {row("same", "1"), row("changed", "1"), row("gone", "1")};
    ScanResult after;
    // A repeated id: the first row counts.
    after.statuses = {row("same", "1"), row("changed", "1.1"), row("same", "9")};

    const auto carried = previous.carried(&before, after);
    EXPECT_EQ(carried.reports.size(), 2u);
    EXPECT_TRUE(carried.reportFor("same"));
    EXPECT_TRUE(carried.reportFor("neither"));
    EXPECT_EQ(carried.checkedAt, previous.checkedAt);
    EXPECT_EQ(carried.unfinishedChecks, previous.unfinishedChecks);
    EXPECT_TRUE(carried.hasSecurityUpdate("same"));
    EXPECT_EQ(carried.securityUpdateIDs(), (std::set<std::string>{"same"}));

    EXPECT_FALSE(previous.carried(nullptr, after).hasRun());
    SecurityResults noReports;
    noReports.checkedAt = previous.checkedAt;
    EXPECT_EQ(noReports.carried(&before, after), SecurityResults::empty());
    ScanResult allChanged;
    allChanged.statuses = {row("same", "2"), row("neither", "1")};
    SecurityResults onlySame;
    onlySame.reports.emplace("same", SecurityReport("same", {}));
    onlySame.checkedAt = previous.checkedAt;
    EXPECT_FALSE(onlySame.carried(&before, allChanged).hasRun());
}

TEST(SecuritySystemStatus, MakesAndRecognisesTheSystemRow) {
    const auto system = SecuritySystemStatus::make("14.5");
    EXPECT_EQ(system.app.id, "com.apple.macOS");
    EXPECT_EQ(system.app.name, "macOS");
    EXPECT_EQ(system.app.shortVersion, "14.5");
    EXPECT_EQ(system.kind, ScanResult::StoredStatus::Kind::upToDate);
    EXPECT_FALSE(system.update);
    EXPECT_TRUE(system.failedSources.empty());
    EXPECT_TRUE(SecuritySystemStatus::isSystem(system.app));

    auto dotted = system.app;
    dotted.path = Url::fileUrl("/System/Library/CoreServices/../CoreServices/Software Update.app");
    EXPECT_TRUE(SecuritySystemStatus::isSystem(dotted));
    auto elsewhere = system.app;
    elsewhere.path = Url::fileUrl("/Applications/Software Update.app");
    EXPECT_FALSE(SecuritySystemStatus::isSystem(elsewhere));
    auto otherBundle = system.app;
    otherBundle.bundleID = "com.example.macOS";
    EXPECT_FALSE(SecuritySystemStatus::isSystem(otherBundle));
    EXPECT_EQ(SecuritySystemStatus::make("").app.shortVersion, "");
}

}  // namespace
}  // namespace quellmark
