// Which attached images are the program's and how they are released: the listing, the place
// rules, the schedules, and releases through the real disk image tool.

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::ArchiveKind;
using testing::TempDir;
using Attached = DiskImageMounts::Attached;
using Grip = DiskImageMounts::Grip;

TEST(DiskImageMountsTests, ParsesTheListingAfterAWarning) {
    const std::string listing =
        "hdiutil: WARNING: something\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>images</key><array>"
        // whole disk and slice: the shorter entry names the disk
        "<dict><key>image-path</key><string>/s/a.dmg</string><key>owner-uid</key><integer>501</integer>"
        "<key>system-entities</key><array><dict><key>dev-entry</key><string>/dev/disk4s1</string>"
        "<key>mount-point</key><string>/w/a/mount</string></dict><dict><key>dev-entry</key><string>/dev/disk4</string>"
        "</dict></array></dict>"
        // an owner of another type counts as none
        "<dict><key>image-path</key><string>/s/b.dmg</string><key>owner-uid</key><string>501</string>"
        "<key>system-entities</key><array><dict><key>dev-entry</key><string>/dev/disk5</string></dict></array></dict>"
        // no device entry, no image path: passed over
        "<dict><key>image-path</key><string>/s/c.dmg</string><key>system-entities</key><array><dict/></array></dict>"
        "<dict><key>system-entities</key><array><dict><key>dev-entry</key><string>/dev/disk6</string></dict></array>"
        "</dict></array></dict></plist>";
    EXPECT_EQ(DiskImageMounts::parse(listing),
              (std::vector<Attached>{{"/s/a.dmg", "/dev/disk4", {"/w/a/mount"}, 501}, {"/s/b.dmg", "/dev/disk5", {}, {}}}));
    EXPECT_TRUE(DiskImageMounts::parse("no listing at all").empty());
    EXPECT_TRUE(DiskImageMounts::parse("<plist version=\"1.0\"><array/></plist>").empty());
}

TEST(DiskImageMountsTests, CanonicalPathsAndSchedules) {
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"/private/var/folders/x", "/var/folders/x"}, {"/private/tmp", "/tmp"},   {"/private/Users/x", "/private/Users/x"},
        {"/private", "/private"},                      {"//a/./b/../c/", "/a/c"}, {"/../a", "/a"},
    };
    for (const auto& [path, canonical] : paths) EXPECT_EQ(DiskImageMounts::canonical(path), canonical) << path;

    using Attempt = DiskImageMounts::Attempt;
    EXPECT_EQ(DiskImageMounts::attempts("/dev/disk4", Grip::own()),
              (std::vector<Attempt>{{0, {"detach", "/dev/disk4"}},
                                    {0.5, {"detach", "/dev/disk4", "-force"}},
                                    {2, {"detach", "/dev/disk4", "-force"}}}));
    EXPECT_EQ(DiskImageMounts::attempts("/dev/disk4", Grip::lent(30)),
              (std::vector<Attempt>{{30, {"detach", "/dev/disk4"}},
                                    {30, {"detach", "/dev/disk4"}},
                                    {60, {"detach", "/dev/disk4"}},
                                    {120, {"detach", "/dev/disk4"}}}));
}

TEST(DiskImageMountsTests, DetachStopsWhenTheImageIsGoneOrACommandSucceeds) {
    std::vector<double> pauses;
    std::vector<std::vector<std::string>> commands;
    const auto sleep = [&](double s) { pauses.push_back(s); };
    const auto failing = [&](const std::vector<std::string>& arguments) {
        commands.push_back(arguments);
        return false;
    };
    // Never detachable: every attempt runs, the answer is that it is still there.
    EXPECT_FALSE(DiskImageMounts::detach("/dev/disk4", Grip::own(), [] { return true; }, failing, sleep));
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 2}));
    EXPECT_EQ(commands.size(), 3u);

    // Gone before the second attempt: no further command.
    pauses.clear();
    commands.clear();
    int checks = 0;
    EXPECT_TRUE(DiskImageMounts::detach("/dev/disk4", Grip::lent(0), [&] { return ++checks < 2; }, failing, sleep));
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(pauses, std::vector<double>{30});
}

TEST(DiskImageMountsTests, LeftoversAreTheUsersOwnImagesOfKeysNoLongerInUse) {
    const TempDir dir;
    const fs::path staging = dir / "Staging";
    const fs::path work = dir / "Work";
    const auto at = [&](const std::string& relative) { return (dir / relative).string(); };
    const std::int64_t me = 501;
    const std::vector<Attached> attached = {
        {at("Staging/k1/a.dmg"), "/dev/disk2", {at("Work/k1/mount")}, me},              // own mount: own
        {at("Staging/k2/b.dmg"), "/dev/disk3", {"/Volumes/B"}, me},                      // lent to an installer
        {at("Staging/k3/c.dmg"), "/dev/disk4", {at("Work/k3/nested/mount")}, 502},        // someone else's
        {at("Staging/k4/d.dmg"), "/dev/disk5", {}, std::nullopt},                         // no owner
        {at("Staging/k5/e.dmg"), "/dev/disk6", {at("Work/k5/mount")}, me},               // key kept
        {"/Users/x/other.dmg", "/dev/disk7", {"/Volumes/Other"}, me},                     // not ours
        {"/private" + at("Work/k6/x.dmg"), "/dev/disk8", {}, me},                         // under /private, unmounted
        {"/Users/x/f.dmg", "/dev/disk9", {at("Work/k7/somewhere")}, me},                  // mounted in Work
    };
    const auto sweepStart = std::chrono::system_clock::now() - std::chrono::hours(1);
    auto releases = DiskImageMounts::leftovers(attached, staging, work, {"k5"}, me, sweepStart);
    std::vector<std::pair<std::string, Grip>> got;
    for (const auto& r : releases) got.emplace_back(r.image.device, r.grip);
    const bool tmpUnderPrivate = DiskImageMounts::canonical("/private" + at("Work")) == DiskImageMounts::canonical(at("Work"));
    std::vector<std::pair<std::string, Grip>> expected = {{"/dev/disk2", Grip::own()}, {"/dev/disk3", Grip::lent(0)}};
    if (tmpUnderPrivate) expected.emplace_back("/dev/disk8", Grip::own());
    expected.emplace_back("/dev/disk9", Grip::lent(0));
    EXPECT_EQ(got, expected);

    // A key whose work folder was made at or after the sweep began is being extracted now.
    fs::create_directories(work / "k1");
    const auto madeDuringSweep = DiskImageMounts::leftovers(attached, staging, work, {"k5"}, me, sweepStart);
    ASSERT_EQ(madeDuringSweep.size() + 1, got.size()) << "k1 is passed over when its folder is newer than the sweep";
    EXPECT_EQ(madeDuringSweep.front().image.device, "/dev/disk3");
    const auto madeBeforeSweep = DiskImageMounts::leftovers(attached, staging, work, {"k5"}, me,
                                                            std::chrono::system_clock::now() + std::chrono::hours(1));
    EXPECT_EQ(madeBeforeSweep.size(), got.size());

    // A landed key: only its images, lent ones with the settle time.
    const auto landed = DiskImageMounts::landed("k2", attached, staging, work, me, DiskImageMounts::landingSettle);
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0], (DiskImageMounts::Release{attached[1], Grip::lent(30)}));
    EXPECT_TRUE(DiskImageMounts::landed("k3", attached, staging, work, me, 30).empty());
}

TEST(DiskImageMountsTests, ReleasesGoThroughTheToolAndLeaveKeptKeysAlone) {
    const TempDir dir;
    DiskImageTool::Settings settings;
    settings.registry = dir / "Support/DiskImages.json";
    const DiskImageToolRun tool = DiskImageTool(settings).runner();
    const auto image = ArchiveBuilder(ArchiveKind::iso9660).file("A.app/x", "x").write(dir / "Staging/a/A.dmg");
    const auto attach = [&](const fs::path& mount) {
        tool(std::string(DiskImageTool::path), {"attach", image.string(), "-mountpoint", mount.string()}, std::nullopt, {});
    };
    attach(dir / "Work/gone/mount");
    attach(dir / "Work/kept/mount");
    std::vector<double> pauses;
    const auto sleep = [&](double s) { pauses.push_back(s); };

    // The sweep started after both folders were made, so neither counts as "being extracted now".
    DiskImageMounts::releaseLeftovers(DiskImageMounts::attached(tool), dir / "Staging", dir / "Work", {"kept"},
                                      std::chrono::system_clock::now() + std::chrono::hours(1), tool, sleep);
    EXPECT_FALSE(fs::exists(dir / "Work/gone/mount"));
    EXPECT_TRUE(fs::exists(dir / "Work/kept/mount/A.app/x"));
    EXPECT_TRUE(pauses.empty()) << "the first, unforced detach succeeded";

    DiskImageMounts::releaseLanded("kept", dir / "Staging", dir / "Work", DiskImageMounts::landingSettle, tool, sleep);
    EXPECT_FALSE(fs::exists(dir / "Work/kept/mount"));
    EXPECT_TRUE(DiskImageMounts::attached(tool).empty());

    // A folder that is no mount of the tool's is never touched.
    fs::create_directories(dir / "Work/plain/mount/A.app");
    EXPECT_EQ(DiskImageMounts::mountedDevice(dir / "Work/plain/mount", tool), std::nullopt);
    DiskImageMounts::detachOwnMount(dir / "Work/plain/mount", tool, sleep);
    EXPECT_TRUE(fs::exists(dir / "Work/plain/mount/A.app"));
}

}  // namespace
}  // namespace quellmark
