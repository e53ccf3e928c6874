#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "CoordinatorTesting.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using Kind = ScanResult::StoredStatus::Kind;
using testing::at;

// A scan as the program writes it: one answered row with every field, one failed check.
json storedScan() {
    ScanResult::StoredStatus answered = testing::row("com.example.Editor", Kind::upToDate);
    answered.managedBy = ManagedSource::setapp();
    answered.latestSelfUpdating = "2.0";
    answered.resolvedBy = UpdateChannel::sparkle;
    answered.errorDescription = "partly failed";
    answered.failedSources = {"github"};
    SourceReport report;
    report.channel = UpdateChannel::sparkle;
    report.outcome = SourceReport::Outcome::Version{"2.0"};
    answered.sourceReports = std::vector<SourceReport>{report};
    answered.vendorPage = *Url::parse("https://example.com/editor");
    answered.rereadAt = at(700'000'050);
    answered.update = AvailableUpdate(answered.app, UpdateChannel::sparkle, RemoteRelease{});
    ScanResult::StoredStatus failed =
        testing::row("com.example.Viewer", Kind::checkFailed, "Viewer");
    failed.errorDescription = "offline";
    ScanResult scan = testing::result({answered, failed}, 7);
    scan.homebrew = testing::inventory(3);
    scan.homebrewProblem = testing::problem("list");
    return scan;
}

std::optional<ScanResult> read(const json& document) {
    // Through text, as the file is read.
    const auto parsed = json::parse(document.dump());
    try {
        return parsed.get<ScanResult>();
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

TEST(ScanResultJson, WhatRejectsTheFileAndWhatIsDropped) {
    using Check = std::function<void(const ScanResult&)>;
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::optional<Check> reads;  // none: the whole file is rejected
    };
    const auto row0 = [](json& j) -> json& { return j["statuses"][0]; };
    const std::vector<Case> cases = {
        {"as written", [](json&) {}, Check([](const ScanResult& s) {
             EXPECT_EQ(s.statuses.size(), 2u);
             EXPECT_EQ(s.revision, 7);
             EXPECT_TRUE(s.homebrew && s.homebrewProblem);
         })},
        {"scannedAt missing", [](json& j) { j.erase("scannedAt"); }, {}},
        {"scannedAt null", [](json& j) { j["scannedAt"] = nullptr; }, {}},
        {"scannedAt a text", [](json& j) { j["scannedAt"] = "yesterday"; }, {}},
        {"statuses missing", [](json& j) { j.erase("statuses"); }, {}},
        {"statuses null", [](json& j) { j["statuses"] = nullptr; }, {}},
        {"statuses an object", [](json& j) { j["statuses"] = json::object(); }, {}},
        {"a row null", [](json& j) { j["statuses"][1] = nullptr; }, {}},
        {"a kind no case has", [=](json& j) { row0(j)["kind"] = "outdated"; }, {}},
        {"kind missing", [=](json& j) { row0(j).erase("kind"); }, {}},
        {"app missing", [=](json& j) { row0(j).erase("app"); }, {}},
        {"app not an application", [=](json& j) { row0(j)["app"] = 4; }, {}},
        {"update bad", [=](json& j) { row0(j)["update"] = "soon"; }, {}},
        {"latestSelfUpdating a number", [=](json& j) { row0(j)["latestSelfUpdating"] = 2; }, {}},
        {"resolvedBy a number", [=](json& j) { row0(j)["resolvedBy"] = 3; }, {}},
        {"errorDescription a list",
         [=](json& j) { row0(j)["errorDescription"] = json::array(); },
         {}},
        {"failedSources a text", [=](json& j) { row0(j)["failedSources"] = "github"; }, {}},
        {"failedSources with a number", [=](json& j) { row0(j)["failedSources"] = {1}; }, {}},
        {"sourceReports an object",
         [=](json& j) { row0(j)["sourceReports"] = json::object(); },
         {}},
        {"vendorPage a number", [=](json& j) { row0(j)["vendorPage"] = 42; }, {}},
        {"managedBy of the wrong type", [=](json& j) { row0(j)["managedBy"] = 42; },
         Check([](const ScanResult& s) {
             EXPECT_FALSE(s.statuses[0].managedBy);
             EXPECT_EQ(s.statuses[0].latestSelfUpdating, "2.0");
         })},
        {"rereadAt a text", [=](json& j) { row0(j)["rereadAt"] = "soon"; },
         Check([](const ScanResult& s) {
             EXPECT_FALSE(s.statuses[0].rereadAt);
             EXPECT_EQ(s.statuses.size(), 2u);
         })},
        {"homebrew a text", [](json& j) { j["homebrew"] = "brew"; }, Check([](const ScanResult& s) {
             EXPECT_FALSE(s.homebrew);
             EXPECT_TRUE(s.homebrewProblem);
             EXPECT_EQ(s.statuses.size(), 2u);
         })},
        // An inventory that does not decode is taken as absent; the rest of the scan loads.
        {"homebrew an empty object", [](json& j) { j["homebrew"] = json::object(); },
         Check([](const ScanResult& s) {
             EXPECT_FALSE(s.homebrew);
             EXPECT_EQ(s.statuses.size(), 2u);
         })},
        {"homebrew without its time", [](json& j) { j["homebrew"].erase("capturedAt"); },
         Check([](const ScanResult& s) {
             EXPECT_FALSE(s.homebrew);
             EXPECT_EQ(s.statuses.size(), 2u);
         })},
        {"homebrew with a package that does not decode",
         [](json& j) { j["homebrew"]["packages"][1].erase("isOutdated"); },
         Check([](const ScanResult& s) {
             EXPECT_FALSE(s.homebrew);
             EXPECT_TRUE(s.homebrewProblem);
         })},
        {"homebrew without an executable", [](json& j) { j["homebrew"].erase("executable"); },
         Check([](const ScanResult& s) {
             ASSERT_TRUE(s.homebrew);
             EXPECT_EQ(s.homebrew->executable, std::nullopt);
             EXPECT_EQ(s.homebrew->packages.size(), 3u);
         })},
        {"homebrewProblem a number", [](json& j) { j["homebrewProblem"] = 3; },
         Check([](const ScanResult& s) {
             EXPECT_FALSE(s.homebrewProblem);
             EXPECT_TRUE(s.homebrew);
         })},
        {"revision missing", [](json& j) { j.erase("revision"); },
         Check([](const ScanResult& s) { EXPECT_EQ(s.revision, 0); })},
        {"revision null", [](json& j) { j["revision"] = nullptr; },
         Check([](const ScanResult& s) { EXPECT_EQ(s.revision, 0); })},
        {"revision a text", [](json& j) { j["revision"] = "7"; },
         Check([](const ScanResult& s) { EXPECT_EQ(s.revision, 0); })},
        {"optional keys missing or null",
         [=](json& j) {
             for (const char* key :
                  {"update", "managedBy", "latestSelfUpdating", "resolvedBy", "errorDescription",
                   "failedSources", "sourceReports", "vendorPage", "rereadAt"}) {
                 row0(j)[key] = nullptr;
             }
             j["statuses"][1].erase("failedSources");
             j["statuses"][1].erase("sourceReports");
         },
         Check([](const ScanResult& s) {
             const auto& r = s.statuses[0];
             EXPECT_FALSE(r.update || r.managedBy || r.latestSelfUpdating || r.resolvedBy ||
                          r.errorDescription || r.sourceReports || r.vendorPage || r.rereadAt);
             EXPECT_TRUE(r.failedSources.empty());
             EXPECT_FALSE(s.statuses[1].sourceReports);
         })},
        {"unknown keys",
         [=](json& j) {
             j["later"] = {1, 2};
             row0(j)["later"] = true;
         },
         Check([](const ScanResult& s) { EXPECT_EQ(s.statuses.size(), 2u); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = storedScan();
        c.change(document);
        const auto decoded = read(document);
        if (!c.reads) {
            EXPECT_FALSE(decoded) << "the file should be rejected";
        } else if (decoded) {
            (*c.reads)(*decoded);
        } else {
            ADD_FAILURE() << "the file should read";
        }
    }
}

TEST(ScanResultJson, RoundTripKeepsEveryFieldAndTheRecordsOfOtherAreasWhole) {
    const json written = storedScan();
    const ScanResult scan = written.get<ScanResult>();
    const json rewritten = json::parse(json(scan).dump());
    EXPECT_EQ(rewritten.get<ScanResult>(), scan);
    // The inventory in its record form, the executable as a file URL; the diagnostic whole.
    EXPECT_EQ(rewritten["homebrew"]["executable"], "file:///opt/homebrew/bin/brew");
    EXPECT_EQ(rewritten["homebrew"]["capturedAt"], 700'000'100.25);
    EXPECT_EQ(rewritten["homebrew"]["packages"].size(), 3u);
    EXPECT_EQ(rewritten["homebrew"]["packages"][2]["name"], "tool3");
    EXPECT_EQ(scan.homebrew, std::optional(testing::inventory(3)));
    EXPECT_EQ(rewritten["homebrewProblem"], nlohmann::json(testing::problem("list")));
    EXPECT_NE(scan.homebrew, std::optional(testing::inventory(4)));
}

TEST(ScanResultJson, AbsentValuesAreLeftOutAndFailedSourcesAlwaysWritten) {
    json document = storedScan();
    document["statuses"][1].erase("failedSources");
    document.erase("homebrew");
    document.erase("homebrewProblem");
    const json rewritten = json(document.get<ScanResult>());
    EXPECT_EQ(rewritten["statuses"][1]["failedSources"], json::array());
    EXPECT_FALSE(rewritten.contains("homebrew"));
    EXPECT_FALSE(rewritten.contains("homebrewProblem"));
    const json& failed = rewritten["statuses"][1];
    for (const char* key :
         {"update", "managedBy", "latestSelfUpdating", "resolvedBy", "vendorPage", "rereadAt"}) {
        EXPECT_FALSE(failed.contains(key)) << key;
    }
    EXPECT_EQ(failed["kind"], "checkFailed");
    EXPECT_TRUE(rewritten["scannedAt"].is_number());
    EXPECT_EQ(rewritten["revision"], 7);
}

TEST(ScanResultJson, EmptyScanAndEveryKindReadBack) {
    const ScanResult empty = testing::result({});
    const json j = empty;
    EXPECT_EQ(j["statuses"], json::array());
    EXPECT_EQ(json::parse(j.dump()).get<ScanResult>(), empty);

    for (const Kind kind : {Kind::upToDate, Kind::updateAvailable, Kind::managed,
                            Kind::selfUpdating, Kind::checkFailed, Kind::uncovered}) {
        const json text = kind;
        EXPECT_EQ(text.get<std::string>(), rawValue(kind));
        EXPECT_EQ(text.get<Kind>(), kind);
    }
    EXPECT_THROW(json("UpToDate").get<Kind>(), JsonDecodeError);
}

}  // namespace
}  // namespace quellmark
