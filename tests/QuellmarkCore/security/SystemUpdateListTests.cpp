// The list `softwareupdate --list` prints, read into system updates, and what is shown of them.

#include "QuellmarkCore/models/SoftwareUpdateListParser.hpp"
#include "QuellmarkCore/models/SystemUpdate.hpp"
#include "QuellmarkCore/models/SystemUpdateState.hpp"
#include "QuellmarkCore/preferences/SystemUpdateChoices.hpp"
#include "QuellmarkCore/preferences/SystemUpdateSummary.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

namespace listing = SoftwareUpdateListParser;
using UpdateKind = SystemUpdate::Kind;

constexpr const char* kSonomaListing =
    "Software Update Tool\r\n"
    "\r\n"
    "Finding available software\r\n"
    "Software Update found the following new or updated software:\r\n"
    "* Label: macOS_Sonoma_14.5-23F79\r\n"
    "\tTitle: macOS Sonoma 14.5, Version: 14.5, Size: 1048576KiB, Recommended: YES, Action: "
    "restart,\r\n"
    "   * Label: Command_Line_Tools_for_Xcode-15.3\r\n"
    "\tTitle: Command Line Tools for Xcode, Version: 15.3, Size: 12 MB, Recommended: no,\r\n"
    "* Label: Safari17.5\r\n"
    "* Label: macOS_Sequoia-15.1\r\n"
    "\tTitle: macOS Sequoia, Version: 15.1, Size: 1.5 GB, Action: Shut Down,\r\n"
    "* Label:   \n"
    "* Label: Background_Item-1.0\n";

SystemUpdate listedUpdate(std::string label, UpdateKind kind, std::string title = "Update",
                          std::string version = "") {
    SystemUpdate update;
    update.label = std::move(label);
    update.title = std::move(title);
    update.version = std::move(version);
    update.kind = kind;
    return update;
}

TEST(SoftwareUpdateList, ReadsEveryEntryWithItsFields) {
    const auto updates = listing::parse(kSonomaListing, 14);
    ASSERT_EQ(updates.size(), 5u);

    EXPECT_EQ(updates[0].label, "macOS_Sonoma_14.5-23F79");
    EXPECT_EQ(updates[0].title, "macOS Sonoma 14.5");
    EXPECT_EQ(updates[0].version, "14.5");
    EXPECT_EQ(updates[0].sizeBytes, 1'073'741'824);
    EXPECT_TRUE(updates[0].recommended);
    EXPECT_TRUE(updates[0].needsRestart);
    EXPECT_EQ(updates[0].kind, UpdateKind::macOSUpdate);

    EXPECT_EQ(updates[1].kind, UpdateKind::commandLineTools);
    EXPECT_EQ(updates[1].sizeBytes, 12'582'912);
    EXPECT_FALSE(updates[1].recommended);
    EXPECT_FALSE(updates[1].needsRestart);

    // A label line followed by another label line has no fields; the title comes from the label.
    EXPECT_EQ(updates[2].label, "Safari17.5");
    EXPECT_EQ(updates[2].title, "Safari17.5");
    EXPECT_EQ(updates[2].version, "");
    EXPECT_EQ(updates[2].sizeBytes, std::nullopt);
    EXPECT_EQ(updates[2].kind, UpdateKind::safari);

    EXPECT_EQ(updates[3].kind, UpdateKind::majorUpgrade);
    EXPECT_EQ(updates[3].sizeBytes, std::nullopt);  // a fraction makes an unknown unit
    EXPECT_TRUE(updates[3].needsRestart);
    EXPECT_FALSE(updates[3].countsAsWaiting());

    // The empty label opens nothing; the last line is an entry of its own.
    EXPECT_EQ(updates[4].label, "Background_Item-1.0");
    EXPECT_EQ(updates[4].title, "Background_Item");
    EXPECT_EQ(updates[4].kind, UpdateKind::other);

    EXPECT_TRUE(listing::parse("Software Update Tool\n\nNo new software available.\n", 14).empty());
    EXPECT_TRUE(listing::parse("", 14).empty());
}

TEST(SoftwareUpdateList, KeepsPrintableLabelsAndTellsWhichAreSafeBare) {
    const std::string longest(80, 'a');
    EXPECT_TRUE(listing::isSafeLabel(longest));
    EXPECT_TRUE(listing::isSafeLabel("XProtectPlistConfigData_10_15-5300"));
    // The system's labels hold spaces; shell characters are kept too, since a command quotes the
    // label as one word.
    for (const std::string& kept :
         {std::string(81, 'a'), std::string("macOS Sonoma 14.5-23F79"), std::string("a;rm -rf ~"),
          std::string("$(reboot)"), std::string("x`id`"), std::string("Bj\xc3\xb6rk"),
          std::string("a/b")}) {
        EXPECT_FALSE(listing::isSafeLabel(kept)) << kept;
        const auto updates = listing::parse(
            "* Label: " + kept + "\n\tTitle: Kept, Version: 1.0,\n* Label: Fine-1\n", 14);
        ASSERT_EQ(updates.size(), 2u) << kept;
        EXPECT_EQ(updates[0].label, kept);
        EXPECT_EQ(updates[0].title, "Kept");
    }
    for (const std::string& refused :
         {std::string("label\x01") + "Bell", std::string(201, 'a'), std::string("a\x7f")}) {
        EXPECT_FALSE(listing::isListableLabel(refused));
        const auto updates = listing::parse(
            "* Label: " + refused + "\n\tTitle: Refused, Version: 1.0,\n* Label: Fine-1\n", 14);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].label, "Fine-1");  // the refused entry's field line is not an entry
    }
}

TEST(SoftwareUpdateList, CutsFieldsOnlyBeforeACapitalisedFieldName) {
    EXPECT_EQ(listing::splitOnFieldBoundary("Title: Pro Apps, for work, Version: 2, Size: 3KiB,"),
              (std::vector<std::string>{"Title: Pro Apps, for work", "Version: 2", "Size: 3KiB,"}));
    const auto read =
        listing::fields("Title: Tools, Extras: yes, Version: 1, Version: 2, : x, noColon, Empty:,");
    EXPECT_EQ(read, (std::map<std::string, std::string>{
                        {"Title", "Tools"}, {"Extras", "yes"}, {"Version", "1"}, {"Empty", ""}}));
}

TEST(SoftwareUpdateList, ReadsSizesInTheirUnitsAndRefusesOverflow) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> sizes{
        {"1048576KiB", 1'073'741'824},
        {"12 MB", 12'582'912},
        {"512", 512},
        {"7 b", 7},
        {"2g", 2'147'483'648},
        {"0 KB", std::nullopt},
        {"1.5 GB", std::nullopt},
        {"MB", std::nullopt},
        {"3 TB", std::nullopt},
        {"9007199254740991 KiB", 9'007'199'254'740'991LL * 1024},
        {"9007199254740992 KiB", std::nullopt},
        {"8796093022208 MB", std::nullopt},
        {"8589934592 GiB", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : sizes)
        EXPECT_EQ(listing::bytes(text), expected) << text;
}

TEST(SoftwareUpdateList, ClassifiesByTitleAndTheRunningMajorVersion) {
    struct KindCase {
        const char* title;
        const char* label;
        const char* version;
        UpdateKind kind;
    };
    const KindCase cases[] = {
        {"macOS Sequoia", "x", "15.1", UpdateKind::majorUpgrade},
        {"macOS Sonoma", "x", "14.5", UpdateKind::macOSUpdate},
        {"macOS Ventura", "x", "13.7", UpdateKind::macOSUpdate},
        {"macOS Sequoia 15.1", "x", "", UpdateKind::majorUpgrade},
        {"macOS Sonoma 14.5 (a)", "x", "15.0", UpdateKind::securityResponse},
        {"Rapid Response", "macOS_RSR", "14.5 (c)", UpdateKind::securityResponse},
        {"macOS Sonoma (A)", "x", "", UpdateKind::macOSUpdate},
        {"COMMAND LINE TOOLS beta", "x", "", UpdateKind::commandLineTools},
        {"SAFARI", "x", "17.5", UpdateKind::safari},
        {"Update for Safari", "safari", "17.5", UpdateKind::other},
    };
    for (const auto& each : cases)
        EXPECT_EQ(listing::kind(each.title, each.label, each.version, 14), each.kind) << each.title;
    EXPECT_EQ(listing::firstMajor("Sonoma 14.5.1"), 14);
    EXPECT_EQ(listing::firstMajor("none"), std::nullopt);
    EXPECT_EQ(listing::titleFromLabel("Safari 17.5-17618.2"), "Safari 17.5");
    EXPECT_EQ(listing::titleFromLabel("Tools-for some thing"), "Tools-for some thing");
    EXPECT_EQ(listing::titleFromLabel("-123"), "-123");
    EXPECT_EQ(listing::titleFromLabel("Plain"), "Plain");
}

TEST(SoftwareUpdateList, TitlesAndVersionLines) {
    auto sonoma = listedUpdate("s", UpdateKind::macOSUpdate, "macOS Sonoma 14.5", "14.5");
    EXPECT_EQ(sonoma.displayTitle(), "macOS Sonoma 14.5");
    auto tools = listedUpdate("t", UpdateKind::commandLineTools, "Command Line Tools", "15.3");
    EXPECT_EQ(tools.displayTitle(), "Command Line Tools 15.3");

    using Line = SystemUpdate::VersionLine;
    EXPECT_EQ(listedUpdate("n", UpdateKind::macOSUpdate).versionLine("14.4"), Line::nothing());
    EXPECT_EQ(listedUpdate("f", UpdateKind::safari, "Safari", "17.5").versionLine("14.4"),
              Line::showing("17.5"));
    EXPECT_EQ(sonoma.versionLine("14.4"), Line::changing("14.4", "14.5"));
    EXPECT_EQ(sonoma.versionLine("14.5"), Line::showing("14.5"));
    EXPECT_EQ(sonoma.versionLine(""), Line::showing("14.5"));
    EXPECT_EQ(listedUpdate("r", UpdateKind::securityResponse, "R", "14.5 (a)").versionLine("14.5"),
              Line::changing("14.5", "14.5 (a)"));
    EXPECT_EQ(listedUpdate("b", UpdateKind::macOSUpdate, "B", "14.5 beta").versionLine("14.4"),
              Line::showing("14.5 beta"));

    EXPECT_EQ(RunningMacOS(14, 0, 0).version(), "14.0");
    EXPECT_EQ(RunningMacOS(14, 4, 1).version(), "14.4.1");
    EXPECT_EQ(systemUpdateKindFromRawValue(rawValue(UpdateKind::securityResponse)),
              UpdateKind::securityResponse);
    EXPECT_EQ(systemUpdateKindFromRawValue("SAFARI"), std::nullopt);
}

TEST(SystemUpdateShown, ChoicesAndSummaryFollowWhatIsShown) {
    const auto sequoia = listedUpdate("q", UpdateKind::majorUpgrade, "macOS Sequoia", "15.1");
    const auto sonoma = listedUpdate("s", UpdateKind::macOSUpdate, "macOS Sonoma 14.5", "14.5");
    const auto safari = listedUpdate("f", UpdateKind::safari, "Safari", "17.5");
    const Date when{};

    const SystemUpdateChoices hidingMajors{true, false};
    const SystemUpdateSummary without(SystemUpdateState::current({sequoia, sonoma}, when),
                                      hidingMajors);
    EXPECT_EQ(without.shown, (std::vector<SystemUpdate>{sonoma}));
    EXPECT_TRUE(without.majors.empty());
    EXPECT_EQ(without.headline(), "macOS Sonoma 14.5 available");

    const SystemUpdateSummary with(SystemUpdateState::failed("x", {sequoia, sonoma, safari}, when),
                                   SystemUpdateChoices{});
    EXPECT_EQ(with.shown, (std::vector<SystemUpdate>{sequoia, sonoma, safari}));
    EXPECT_EQ(with.majors, (std::vector<SystemUpdate>{sequoia}));
    EXPECT_EQ(with.waiting, (std::vector<SystemUpdate>{sonoma, safari}));
    EXPECT_EQ(with.headline(), "2 Apple updates available");

    EXPECT_EQ(SystemUpdateSummary(SystemUpdateState::current({sequoia}, when), {}).headline(),
              std::nullopt);
    const SystemUpdateChoices off{false, true};
    EXPECT_FALSE(off.shows(sonoma));
    EXPECT_EQ(SystemUpdateSummary(SystemUpdateState::current({sonoma}, when), off),
              SystemUpdateSummary());
    EXPECT_EQ(off.kept(SystemUpdateState::current({sonoma}, when)), SystemUpdateState::unknown());
    EXPECT_EQ(hidingMajors.kept(SystemUpdateState::current({sonoma}, when)),
              SystemUpdateState::current({sonoma}, when));

    using Change = SystemUpdateChoices::Change;
    EXPECT_EQ(SystemUpdateChoices::change(off, {true, true}), Change::checkNow);
    EXPECT_EQ(SystemUpdateChoices::change({true, true}, off), Change::stopChecking);
    EXPECT_EQ(SystemUpdateChoices::change({true, true}, hidingMajors), Change::recount);
    EXPECT_EQ(SystemUpdateChoices::change(off, {false, false}), Change::none);
    EXPECT_EQ(SystemUpdateChoices::change(off, off), Change::none);
}

}  // namespace
}  // namespace quellmark
