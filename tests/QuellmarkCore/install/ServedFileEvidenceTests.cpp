// Telling a served file again, and the evidence that a download is the installed build.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "QuellmarkCore/install/InstalledBuildEvidence.hpp"
#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {
namespace {

using nlohmann::json;

const Url kMirrorA = *Url::parse("https://a.example.com/Editor.zip");
const Url kMirrorB = *Url::parse("https://b.example.com/Editor.zip");
constexpr auto kNone = std::nullopt;

TEST(ServedFileComparison, ValidatorsOnBothSidesDecide) {
    struct Case {
        const char* name;
        ServedFile mine;
        ServedFile theirs;
        bool stillDescribes;
        bool sameFile;
    };
    const Case cases[] = {
        {"same length, date and tag at one address", {10, "Mon", "\"t\"", kMirrorA},
         {10, "Mon", "\"t\"", kMirrorA}, true, true},
        {"same tag, lengths differ", {10, kNone, "\"t\"", kMirrorA},
         {11, kNone, "\"t\"", kMirrorA}, false, false},
        {"same date, length on one side, tags differ", {10, "Mon", "\"t\"", kMirrorA},
         {kNone, "Mon", "\"u\"", kMirrorA}, false, false},
        {"same date, tag on one side only", {kNone, "Mon", "\"t\"", kMirrorA},
         {kNone, "Mon", kNone, kMirrorA}, true, true},
        {"nothing to compare", {}, {}, false, false},
        {"length alone matches", {10, kNone, kNone, kMirrorA}, {10, kNone, kNone, kMirrorA}, true,
         false},
        {"empty validators count as none", {kNone, "", "", kMirrorA}, {5, "", "", kMirrorA}, false,
         false},
        {"empty date against a real one", {kNone, "", "\"t\"", kMirrorA},
         {kNone, "Mon", "\"t\"", kMirrorA}, true, true},
        {"receiver without a final address", {10, "Mon", kNone, kNone},
         {10, "Mon", kNone, kMirrorA}, true, false},
        {"now served from another mirror", {10, "Mon", "\"t\"", kMirrorA},
         {10, "Mon", "\"t\"", kMirrorB}, true, false},
        {"tags differ only in the weak prefix", {kNone, kNone, "W/\"t\"", kMirrorA},
         {kNone, kNone, "\"t\"", kMirrorA}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mine.stillDescribes(c.theirs), c.stillDescribes) << c.name;
        EXPECT_EQ(c.theirs.stillDescribes(c.mine), c.stillDescribes) << c.name << " (swapped)";
        EXPECT_EQ(c.mine.isSameFileByValidators(c.theirs), c.sameFile) << c.name;
        EXPECT_EQ(c.theirs.isSameFileByValidators(c.mine), c.sameFile) << c.name << " (swapped)";
    }
}

TEST(ServedFileComparison, NamesTheFileByAnyValidatorEvenALengthOfZero) {
    EXPECT_TRUE((ServedFile{0, kNone, kNone, kNone}).namesTheFile());
    EXPECT_TRUE((ServedFile{kNone, kNone, "\"t\"", kNone}).namesTheFile());
    EXPECT_FALSE((ServedFile{kNone, "", "", kMirrorA}).namesTheFile());
    EXPECT_FALSE(ServedFile{}.namesTheFile());
    EXPECT_EQ(ServedFile{}, ServedFile{});
    EXPECT_THROW(json::parse(R"({"contentLength": "10"})").get<ServedFile>(), JsonDecodeError);
    const auto read = json::parse(json(ServedFile{kNone, kNone, kNone, kMirrorA}).dump());
    EXPECT_EQ(read, json::parse(R"({"finalURL": "https://a.example.com/Editor.zip"})"));
    EXPECT_EQ(read.get<ServedFile>().finalURL, kMirrorA);
}

TEST(InstalledBuildEvidenceJson, HashOnlyFormAndStrictReading) {
    const InstalledBuildEvidence hashOnly{"1.9", "190", "abcd", kNone, kNone, kNone};
    const json written = hashOnly;
    EXPECT_EQ(written, json::parse(
                           R"({"installedVersion":"1.9","installedBuild":"190","downloadSHA256":"abcd"})"));
    EXPECT_EQ(written.get<InstalledBuildEvidence>(), hashOnly);

    const InstalledBuildEvidence full{"1.9", "190", "abcd", ServedFile{10, kNone, kNone, kMirrorA},
                                      kMirrorA, ServedFile{}};
    EXPECT_EQ(json::parse(json(full).dump()).get<InstalledBuildEvidence>(), full);

    auto upper = hashOnly;
    upper.downloadSHA256 = "ABCD";
    EXPECT_NE(upper, hashOnly) << "equality is exact; only the published hash ignores case";

    for (const char* key : {"installedVersion", "installedBuild", "downloadSHA256"}) {
        json missing = written;
        missing.erase(key);
        EXPECT_THROW(missing.get<InstalledBuildEvidence>(), JsonDecodeError) << key;
        json wrong = written;
        wrong[key] = 1;
        EXPECT_THROW(wrong.get<InstalledBuildEvidence>(), JsonDecodeError) << key;
    }
}

TEST(InstalledBuildEvidenceRecording, KeepsOnlyWhatCanBeToldAgain) {
    const ServedFile fromDownload{2048, "Mon", kNone, kMirrorA};
    const auto sighting = [&](std::optional<std::string> published, std::optional<Url> address,
                              std::optional<ServedFile> downloaded = ServedFile{2048, "Mon",
                                                                               kNone, kMirrorA}) {
        return InstalledBuildEvidence::Sighting{"1.9",        "190",     "abcd", 2048,
                                                downloaded, published, address};
    };
    struct Case {
        const char* name;
        InstalledBuildEvidence::Sighting sighting;
        ServedFileProbe answer;
        std::optional<InstalledBuildEvidence> expected;
        int asked;
    };
    const auto answered = [](ServedFile f) { return ServedFileProbe::answered(std::move(f)); };
    const ServedFile headAnswer{2048, "Mon", kNone, kMirrorA};
    const Case cases[] = {
        {"published hash agrees in another case", sighting("ABCD", kMirrorA),
         answered(headAnswer), InstalledBuildEvidence{"1.9", "190", "abcd", kNone, kNone, kNone},
         0},
        {"published hash differs", sighting("ffff", kMirrorA), answered(headAnswer), kNone, 0},
        {"empty published hash falls back to the address", sighting("", kMirrorA),
         answered(headAnswer),
         InstalledBuildEvidence{"1.9", "190", "abcd", headAnswer, kMirrorA, fromDownload}, 1},
        {"no address", sighting(kNone, kNone), answered(headAnswer), kNone, 0},
        {"address unreachable", sighting(kNone, kMirrorA), ServedFileProbe::unreachable(), kNone,
         1},
        {"answer names no file", sighting(kNone, kMirrorA),
         answered(ServedFile{kNone, "", kNone, kMirrorA}), kNone, 1},
        {"answer announces another length", sighting(kNone, kMirrorA),
         answered(ServedFile{4096, "Mon", kNone, kMirrorA}), kNone, 1},
        {"download kept no answer: no address either", sighting(kNone, kMirrorA, kNone),
         answered(headAnswer),
         InstalledBuildEvidence{"1.9", "190", "abcd", headAnswer, kNone, kNone}, 1},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const auto probe = [&](const Url& address) {
            ++asked;
            EXPECT_EQ(address, kMirrorA) << c.name;
            return c.answer;
        };
        EXPECT_EQ(InstalledBuildEvidence::recorded(c.sighting, probe), c.expected) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
    auto noHash = sighting(kNone, kMirrorA);
    noHash.downloadSHA256.clear();
    EXPECT_FALSE(InstalledBuildEvidence::recorded(noHash, [](const Url&) {
        return ServedFileProbe::answered(ServedFile{1, kNone, kNone, kNone});
    }));
    // An unknown downloaded size cannot contradict the announced length.
    auto unknownSize = sighting(kNone, kMirrorA);
    unknownSize.downloadedBytes = 0;
    EXPECT_TRUE(InstalledBuildEvidence::recorded(unknownSize, [](const Url&) {
        return ServedFileProbe::answered(ServedFile{4096, kNone, kNone, kNone});
    }));
}

}  // namespace
}  // namespace quellmark
