#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/history/HistoryRecord.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using Outcome = HistoryRecord::Outcome;

HistoryRecord plainRecord(Outcome outcome = Outcome::installed(),
                          UpdateChannel channel = UpdateChannel::sparkle) {
    return HistoryRecord({.bundleID = "com.example.editor",
                          .appName = "Editor",
                          .fromVersion = "1.0",
                          .toVersion = "2.0",
                          .date = dates::fromSecondsSinceReferenceDate(700000000.5),
                          .outcome = std::move(outcome),
                          .channel = channel});
}

json recordElement() {
    return {{"bundleID", "com.example.editor"},
            {"appName", "Editor"},
            {"fromVersion", "1.0"},
            {"toVersion", "2.0"},
            {"date", 700000000.5},
            {"outcome", {{"installed", json::object()}}},
            {"channel", "sparkle"}};
}

std::string decodeFailure(const json& element) {
    try {
        HistoryRecord::decode(element);
    } catch (const JsonDecodeError& error) {
        return error.what();
    }
    return "decoded";
}

TEST(HistoryRecordJson, EveryFieldSurvivesAWriteAndARead) {
    HistoryRecord record({
        .bundleID = "com.example.editor",
        .appName = "Editor",
        .fromVersion = "1.0",
        .toVersion = "2.0",
        .date = dates::fromSecondsSinceReferenceDate(700000000.25),
        .outcome = Outcome::failed("disk full"),
        .channel = UpdateChannel::homebrew,
        .verified = true,
        .diagnostic = UpdateRunDiagnostic::failure(UpdateRunDiagnostic::Stage::install,
                                                   UpdateChannel::homebrew, "disk full"),
        .releaseNotesURL = Url::parse("https://example.com/notes/2.0"),
        .releaseNotesText = "Fixes.",
        .madeOutsideQuellmark = false,
        .updatedWithHomebrew = true,
        .offeredVersion = "2.0.1",
        .offeredBuild = "201",
        .shownFromVersion = "1.0 (100)",
        .shownToVersion = "2.0 (201)",
        .startedBy = StartedBy::automatic,
        .developerPage = Url::parse("https://example.com/"),
    });
    const json written = record.encode();
    EXPECT_EQ(written["outcome"], json::parse(R"({"failed":{"reason":"disk full"}})"));
    EXPECT_EQ(written["startedBy"], "automatic");
    EXPECT_EQ(written["date"], 700000000.25);

    auto read = HistoryRecord::decode(written);
    EXPECT_EQ(read.rawChannel, "homebrew");
    read.rawChannel.reset();
    EXPECT_EQ(read, record);
}

TEST(HistoryRecordJson, AbsentFieldsAreLeftOutAndTheRequiredOnesWritten) {
    auto expected = recordElement();
    expected["outcome"] = {{"rolledBack", json::object()}};
    EXPECT_EQ(plainRecord(Outcome::rolledBack()).encode(), expected);
}

TEST(HistoryRecordJson, OutcomeNeedsExactlyOneCaseName) {
    struct Case {
        const char* outcome;
        std::optional<Outcome> expected;  // none: the element fails
    };
    const std::vector<Case> cases = {
        {R"({"installed":{}})", Outcome::installed()},
        {R"({"failed":{"reason":"no space"}})", Outcome::failed("no space")},
        {R"({"skipped":{"reason":"running"}})", Outcome::skipped("running")},
        {R"({"rolledBack":{}})", Outcome::rolledBack()},
        {R"({"skipped":{"reason":"r"},"note":1})", Outcome::skipped("r")},
        {R"({"failed":{"reason":"a"},"skipped":{"reason":"b"}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"rolled_back":{}})", std::nullopt},
        {R"({"failed":{}})", std::nullopt},
        {R"({"installed":true})", std::nullopt},
        {R"("installed")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        auto element = recordElement();
        element["outcome"] = json::parse(c.outcome);
        if (c.expected) {
            EXPECT_EQ(HistoryRecord::decode(element).outcome, *c.expected);
        } else {
            EXPECT_THROW(HistoryRecord::decode(element), JsonDecodeError);
        }
    }
    for (const char* wrongCount : {R"({"failed":{"reason":"a"},"skipped":{"reason":"b"}})", R"({})",
                                   R"({"rolled_back":{}})"}) {
        auto element = recordElement();
        element["outcome"] = json::parse(wrongCount);
        EXPECT_EQ(decodeFailure(element), "Invalid number of keys found, expected one.");
    }
}

TEST(HistoryRecordJson, RequiredKeysAndVerifiedFailTheElementOtherKeysCostOnlyTheirField) {
    for (const char* key :
         {"bundleID", "appName", "fromVersion", "toVersion", "date", "outcome", "channel"}) {
        SCOPED_TRACE(key);
        auto missing = recordElement();
        missing.erase(key);
        EXPECT_THROW(HistoryRecord::decode(missing), JsonDecodeError);
        auto wrongType = recordElement();
        wrongType[key] = json::array();
        EXPECT_THROW(HistoryRecord::decode(wrongType), JsonDecodeError);
    }
    auto verifiedText = recordElement();
    verifiedText["verified"] = "yes";
    EXPECT_THROW(HistoryRecord::decode(verifiedText), JsonDecodeError);

    auto lenient = recordElement();
    lenient["developerPage"] = 5;
    lenient["releaseNotesURL"] = "not a url";
    lenient["diagnostic"] = {{"stage", "nowhere"}};
    lenient["startedBy"] = "robot";
    lenient["madeOutsideQuellmark"] = "true";
    lenient["offeredVersion"] = 3;
    lenient["verified"] = nullptr;
    const auto read = HistoryRecord::decode(lenient);
    EXPECT_EQ(read, HistoryRecord::decode(recordElement()));
}

TEST(HistoryRecordJson, AnUnknownChannelReadsAsUncoveredAndIsWrittenBackAsItWas) {
    auto element = recordElement();
    element["channel"] = "carrierPigeon";
    const auto read = HistoryRecord::decode(element);
    EXPECT_EQ(read.channel, UpdateChannel::uncovered);
    EXPECT_EQ(read.encode()["channel"], "carrierPigeon");
    EXPECT_EQ(read.encode(), element);
}

TEST(HistoryRecordNotes, ANewRecordKeeps4096CharactersAReadOneKeepsAll) {
    std::string notes;
    for (int i = 0; i < 5000; ++i) {
        notes += "e\u0301";  // one character, two code points
    }
    HistoryRecord made({.bundleID = "a",
                        .appName = "A",
                        .fromVersion = "1",
                        .toVersion = "2",
                        .outcome = Outcome::installed(),
                        .channel = UpdateChannel::sparkle,
                        .releaseNotesText = notes});
    EXPECT_EQ(unicode::characterCount(*made.releaseNotesText), 4096u);

    auto element = recordElement();
    element["releaseNotesText"] = notes;
    EXPECT_EQ(HistoryRecord::decode(element).releaseNotesText, notes);
}

TEST(HistoryRecordDerived, IdWritesSecondsSince1970AsAFraction) {
    auto record = plainRecord();
    record.date = Date{} + std::chrono::milliseconds(1500);
    EXPECT_EQ(record.id(), "com.example.editor-1.5");
    record.date = Date{} + std::chrono::seconds(12);
    EXPECT_EQ(record.id(), "com.example.editor-12.0");
    record.date = dates::fromSecondsSinceReferenceDate(0);
    EXPECT_EQ(record.id(), "com.example.editor-978307200.0");
}

TEST(HistoryRecordDerived, WayAndTheNotesOfARow) {
    struct Case {
        const char* name;
        Outcome outcome;
        UpdateChannel channel;
        std::optional<bool> outside;
        std::optional<bool> homebrew;
        std::optional<StartedBy> started;
        std::optional<bool> verified;
        std::optional<HistoryWay> way;
        std::optional<std::string> wayWords;
        std::optional<std::string> rowNote;
        bool automaticUpdate;
    };
    const std::vector<Case> cases = {
        {"old record", Outcome::installed(), UpdateChannel::sparkle, std::nullopt, std::nullopt,
         std::nullopt, true, std::nullopt, std::nullopt, "verified", false},
        {"by the person", Outcome::installed(), UpdateChannel::sparkle, std::nullopt, std::nullopt,
         StartedBy::person, std::nullopt, HistoryWay::person(), "Updated by you in Quellmark",
         std::nullopt, false},
        {"failed by the person", Outcome::failed("x"), UpdateChannel::sparkle, false, std::nullopt,
         StartedBy::person, true, HistoryWay::person(), "Started by you in Quellmark", std::nullopt,
         false},
        {"automatic install", Outcome::installed(), UpdateChannel::vesk, std::nullopt, std::nullopt,
         StartedBy::automatic, true, HistoryWay::automatic(), "Updated automatically",
         "verified, via the Vesk", true},
        {"automatic skip", Outcome::skipped("running"), UpdateChannel::vesk, std::nullopt,
         std::nullopt, StartedBy::automatic, true, HistoryWay::automatic(), "Started automatically",
         std::nullopt, false},
        {"other Macs unverified", Outcome::installed(), UpdateChannel::community, std::nullopt,
         std::nullopt, StartedBy::person, false, HistoryWay::person(),
         "Updated by you in Quellmark", "via the Vesk", false},
        {"outside", Outcome::installed(), UpdateChannel::uncovered, true, std::nullopt,
         StartedBy::automatic, true, HistoryWay::outside(false), "Updated outside Quellmark",
         "Updated outside Quellmark", false},
        {"outside with Homebrew", Outcome::installed(), UpdateChannel::homebrew, true, true,
         std::nullopt, std::nullopt, HistoryWay::outside(true), "Updated with Homebrew",
         "Updated with Homebrew", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = plainRecord(c.outcome, c.channel);
        record.madeOutsideQuellmark = c.outside;
        record.updatedWithHomebrew = c.homebrew;
        record.startedBy = c.started;
        record.verified = c.verified;
        EXPECT_EQ(record.way(), c.way);
        EXPECT_EQ(record.wayWords(), c.wayWords);
        EXPECT_EQ(record.rowNote(), c.rowNote);
        EXPECT_EQ(record.wasUpdatedAutomatically(), c.automaticUpdate);
        EXPECT_EQ(record.isOutsideQuellmark(), c.outside.value_or(false));
    }
    auto verifiedInstall = plainRecord(Outcome::installed(), UpdateChannel::vesk);
    verifiedInstall.verified = true;
    EXPECT_EQ(verifiedInstall.successNote(), "verified");
    verifiedInstall.outcome = Outcome::rolledBack();
    EXPECT_EQ(verifiedInstall.successNote(), std::nullopt);
}

TEST(HistoryRecordDerived, ShownVersionsNeedBothAndThePolicyTellsHowARunStarted) {
    auto record = plainRecord();
    record.shownFromVersion = "1.0 (100)";
    EXPECT_EQ(record.shownTransition(), (HistoryRecord::Transition{"1.0", "2.0"}));
    record.shownToVersion = "2.0 (200)";
    EXPECT_EQ(record.shownTransition(), (HistoryRecord::Transition{"1.0 (100)", "2.0 (200)"}));

    EXPECT_EQ(startedBy(EnginePolicy::scheduled()), StartedBy::automatic);
    EXPECT_EQ(startedBy(EnginePolicy::background()), StartedBy::person);
    EXPECT_EQ(startedBy(EnginePolicy::interactive()), StartedBy::person);
}

TEST(HistoryRecordDerived, NotesLinkIsAWebPageThatIsNotAHomebrewCaskPage) {
    struct Case {
        const char* url;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"https://example.com/releases", true},
        {"http://example.com/releases", true},
        {"https://formulae.brew.sh/formula/wget", true},
        {"https://formulae.brew.sh/cask/firefox", false},
        {"https://FORMULAE.brew.sh/cask/firefox", false},
        {"https://example.com/cask/firefox", true},
        {"file:///etc/passwd", false},
        {"ftp://example.com/notes.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto record = plainRecord();
        record.releaseNotesURL = Url::parse(c.url);
        ASSERT_TRUE(record.releaseNotesURL);
        EXPECT_EQ(record.notesLink().has_value(), c.offered);
        EXPECT_EQ(record.offersWhatChanged(), c.offered);
    }
}

TEST(HistoryRecordDerived, WhichNotesToShowAndWhenToLookThemUp) {
    const auto found = std::optional(FetchedNotes::found("Fetched notes."));
    const auto foundEmpty = std::optional(FetchedNotes::found(""));
    const auto notFound = std::optional(FetchedNotes::notFound());
    const auto looking = std::optional(FetchedNotes::looking());
    const std::optional<FetchedNotes> none;

    auto brewed = plainRecord(Outcome::installed(), UpdateChannel::homebrew);
    EXPECT_TRUE(brewed.throughHomebrew());
    EXPECT_TRUE(brewed.needsNotesLookup(none));
    EXPECT_FALSE(brewed.needsNotesLookup(looking));
    EXPECT_TRUE(brewed.saysHomebrewCarriesNone(notFound));
    EXPECT_TRUE(brewed.saysHomebrewCarriesNone(foundEmpty));
    EXPECT_FALSE(brewed.saysHomebrewCarriesNone(looking));
    EXPECT_FALSE(brewed.saysHomebrewCarriesNone(none));
    EXPECT_EQ(brewed.shownReleaseNotes(found), "Fetched notes.");
    EXPECT_TRUE(brewed.offersWhatChanged());

    brewed.developerPage = Url::parse("https://example.com/");
    EXPECT_EQ(brewed.shownDeveloperPage(found), std::nullopt);
    EXPECT_EQ(brewed.shownDeveloperPage(notFound), brewed.developerPage);

    std::string longNotes(5000, 'x');
    EXPECT_EQ(brewed.shownReleaseNotes(FetchedNotes::found(longNotes))->size(), 4096u);

    brewed.releaseNotesText = "Kept notes.";
    EXPECT_EQ(brewed.shownReleaseNotes(found), "Kept notes.");
    EXPECT_FALSE(brewed.needsNotesLookup(none));
    EXPECT_FALSE(brewed.saysHomebrewCarriesNone(notFound));

    for (const auto& outcome : {Outcome::rolledBack(), Outcome::skipped("running")}) {
        auto record = plainRecord(outcome, UpdateChannel::homebrew);
        for (const auto& fetched : {found, foundEmpty, notFound, looking, none}) {
            EXPECT_FALSE(record.needsNotesLookup(fetched));
            EXPECT_FALSE(record.saysHomebrewCarriesNone(fetched));
            EXPECT_EQ(record.shownReleaseNotes(fetched), std::nullopt);
        }
        EXPECT_FALSE(record.offersWhatChanged());
    }

    auto direct = plainRecord(Outcome::failed("x"));
    EXPECT_FALSE(direct.needsNotesLookup(none));  // nowhere to ask
    direct.releaseNotesURL = Url::parse("https://example.com/notes");
    EXPECT_TRUE(direct.needsNotesLookup(none));
    EXPECT_FALSE(direct.saysHomebrewCarriesNone(notFound));
}

TEST(HistoryRecordDerived, NotesKeyAndTheNotesANewRecordKeeps) {
    auto record = plainRecord();
    EXPECT_EQ(record.notesKey(), (ReleaseNotesKey{"com.example.editor", "2.0", std::nullopt}));
    record.offeredVersion = "";
    record.offeredBuild = "77";
    EXPECT_EQ(record.notesKey(), (ReleaseNotesKey{"com.example.editor", "", "77"}));

    AvailableUpdate update;
    const auto fetched = std::optional(FetchedNotes::found("fetched"));
    EXPECT_EQ(HistoryRecord::notesToKeep(update, std::nullopt), std::nullopt);
    EXPECT_EQ(HistoryRecord::notesToKeep(update, FetchedNotes::found("")), std::nullopt);
    EXPECT_EQ(HistoryRecord::notesToKeep(update, fetched), "fetched");
    update.notesFromSameRelease = "same release";
    EXPECT_EQ(HistoryRecord::notesToKeep(update, fetched), "same release");
    update.release.releaseNotesText = "";
    EXPECT_EQ(HistoryRecord::notesToKeep(update, fetched), "same release");
    update.release.releaseNotesText = "own";
    EXPECT_EQ(HistoryRecord::notesToKeep(update, fetched), "own");
}

}  // namespace
}  // namespace quellmark
