// Custom icons, Finder tags and bundle marks carried across a replaced bundle, and the strip of
// Finder metadata, over real "user." extended attributes in a temporary folder. Where the file
// system refuses them the tests skip.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/BundleMark.hpp"
#include "QuellmarkCore/install/CustomIcon.hpp"
#include "QuellmarkCore/install/FinderTags.hpp"
#include "QuellmarkCore/install/SyncMetadataRepair.hpp"
#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::BundleBuilder;
using testing::TempDir;

constexpr std::string_view kQuarantine = "com.apple.quarantine";

std::string finderInfoWithFlags(unsigned char byte8) {
    std::string info(32, '\0');
    info[8] = static_cast<char>(byte8);
    return info;
}

/// Writes a custom icon into `bundle` the way the Finder does.
void giveIcon(const fs::path& bundle, const std::string& fork) {
    const auto icon = bundle / std::string(CustomIcon::fileName);
    ASSERT_TRUE(xattr::set(bundle, CustomIcon::kFinderInfo, finderInfoWithFlags(0x04)));
    { std::ofstream(icon.string()).flush(); }
    ASSERT_TRUE(xattr::set(icon, CustomIcon::kResourceFork, fork));
}

/// Captures the engine's log lines while alive.
class EngineLines {
  public:
    EngineLines() {
        Log::setSink([this](const std::string& category, LogLevel level, const std::string& line) {
            if (category == Log::engine().name()) {
                std::lock_guard lock(mutex_);
                lines_.push_back({level, line});
            }
        });
    }
    ~EngineLines() { Log::setSink({}); }
    std::vector<std::pair<LogLevel, std::string>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
};

class BundleMetadata : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto probe = dir.write("probe", "");
        if (!xattr::set(probe, "com.apple.probe", "x")) {
            GTEST_SKIP() << "this file system refuses user extended attributes";
        }
    }
    fs::path app(const std::string& name) { return BundleBuilder(name).build(dir / name); }

    TempDir dir;
};

TEST_F(BundleMetadata, ReadsOnlyAnIconTheFinderWouldShow) {
    const auto old = app("Editor");
    giveIcon(old, "icns-bytes");
    const auto saved = CustomIcon::read(old);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->resourceFork, "icns-bytes");
    // No Finder information of its own: saved as an invisible file.
    EXPECT_EQ(saved->finderInfo, finderInfoWithFlags(0x40));

    const auto icon = old / std::string(CustomIcon::fileName);
    ASSERT_TRUE(xattr::set(icon, CustomIcon::kFinderInfo, finderInfoWithFlags(0x41)));
    EXPECT_EQ(CustomIcon::read(old)->finderInfo, finderInfoWithFlags(0x41));

    // A link to the bundle is not the bundle.
    fs::create_directory_symlink(old, dir / "Link.app");
    EXPECT_FALSE(CustomIcon::isSet(dir / "Link.app"));
    // An icon file that holds data is not a folder icon.
    std::ofstream(icon.string()) << "data";
    EXPECT_FALSE(CustomIcon::isSet(old));
    // Nor is a link in its place.
    fs::remove(icon);
    fs::create_symlink(dir / "probe", icon);
    EXPECT_FALSE(CustomIcon::isSet(old));
    // Nor a flag without its icon file, nor an icon file without the flag.
    fs::remove(icon);
    EXPECT_FALSE(CustomIcon::isSet(old));
    giveIcon(old, "icns-bytes");
    ASSERT_TRUE(xattr::set(old, CustomIcon::kFinderInfo, finderInfoWithFlags(0x00)));
    EXPECT_FALSE(CustomIcon::isSet(old));
}

TEST_F(BundleMetadata, CarriesTheIconOntoTheNewCopy) {
    const auto old = app("Editor");
    giveIcon(old, "icns-bytes");
    const auto copy = BundleBuilder("Editor").build(dir / "new");
    // The new copy's Finder information is too short to hold the flag: it becomes 32 bytes.
    ASSERT_TRUE(xattr::set(copy, CustomIcon::kFinderInfo, std::string(16, '\x7f')));
    const EngineLines log;
    EXPECT_EQ(CustomIcon::carry(old, copy, "Editor.app"), MetadataCarry::carried());
    EXPECT_EQ(xattr::getExact(copy, CustomIcon::kFinderInfo), finderInfoWithFlags(0x04));
    EXPECT_EQ(CustomIcon::read(copy), CustomIcon::read(old));
    EXPECT_EQ(fs::file_size(copy / std::string(CustomIcon::fileName)), 0U);
    EXPECT_EQ(log.lines(), (std::vector<std::pair<LogLevel, std::string>>{
                               {LogLevel::notice, "custom icon kept on Editor.app"}}));

    // A copy with an icon of its own keeps it, silently.
    const auto other = BundleBuilder("Editor").build(dir / "other");
    giveIcon(other, "own-icon");
    EXPECT_EQ(CustomIcon::carry(old, other, "Editor.app"), MetadataCarry::nothing());
    EXPECT_EQ(CustomIcon::read(other)->resourceFork, "own-icon");
    EXPECT_EQ(log.lines().size(), 1U);
}

TEST_F(BundleMetadata, APutThatCannotPlaceTheIconFileFails) {
    const auto old = app("Editor");
    giveIcon(old, "icns-bytes");
    const auto saved = *CustomIcon::read(old);

    const auto blocked = BundleBuilder("Editor").build(dir / "blocked");
    const auto iconFolder = blocked / std::string(CustomIcon::fileName);
    fs::create_directory(iconFolder);
    dir.write("blocked/Editor.app/Icon\r/keep", "x");
    const EngineLines log;
    EXPECT_EQ(CustomIcon::carry(old, blocked, "Editor.app"),
              MetadataCarry::failed("something other than an icon file is in its place"));
    EXPECT_TRUE(fs::exists(iconFolder / "keep"));
    EXPECT_EQ(xattr::getExact(blocked, CustomIcon::kFinderInfo), std::nullopt);
    EXPECT_EQ(log.lines(),
              (std::vector<std::pair<LogLevel, std::string>>{
                  {LogLevel::error, "custom icon could not be kept on Editor.app: something "
                                    "other than an icon file is in its place"}}));

    const auto file = dir.write("plain/Editor.app", "not a folder");
    EXPECT_EQ(CustomIcon::put(saved, file), MetadataCarry::failed("the new copy is not a folder"));

    // A stale regular icon file is replaced.
    const auto stale = BundleBuilder("Editor").build(dir / "stale");
    dir.write("stale/Editor.app/Icon\r", "old bytes");
    EXPECT_EQ(CustomIcon::put(saved, stale), MetadataCarry::carried());
    EXPECT_EQ(CustomIcon::read(stale), saved);
}

TEST_F(BundleMetadata, TheNewCopyEndsWithExactlyTheOldCopysTags) {
    struct Row {
        const char* name;
        std::optional<std::string> old;
        std::optional<std::string> copy;
        MetadataCarry expected;
    };
    const std::vector<Row> rows = {
        {"none on either", std::nullopt, std::nullopt, MetadataCarry::nothing()},
        {"equal", "tags", "tags", MetadataCarry::nothing()},
        {"the old copy's onto none", "tags", std::nullopt, MetadataCarry::carried()},
        {"the old copy's over others", "tags", "other", MetadataCarry::carried()},
        {"an empty attribute is tags", "", std::nullopt, MetadataCarry::carried()},
        {"the new copy's own taken off", std::nullopt, "other", MetadataCarry::carried()},
    };
    const EngineLines log;
    std::size_t carried = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto old = BundleBuilder("Editor").build(dir / row.name / "old");
        const auto copy = BundleBuilder("Editor").build(dir / row.name / "new");
        if (row.old) {
            ASSERT_TRUE(xattr::set(old, FinderTags::kAttribute, *row.old));
        }
        if (row.copy) {
            ASSERT_TRUE(xattr::set(copy, FinderTags::kAttribute, *row.copy));
        }
        EXPECT_EQ(FinderTags::carry(old, copy, "Editor.app"), row.expected);
        EXPECT_EQ(FinderTags::read(copy).attribute, row.old);
        carried += row.expected == MetadataCarry::carried();
    }
    EXPECT_EQ(log.lines().size(), carried);
    EXPECT_EQ(log.lines().front(),
              (std::pair<LogLevel, std::string>{LogLevel::notice, "Finder tags kept on Editor.app"}));

    const auto missing = dir / "gone.app";
    EXPECT_EQ(FinderTags::put({"tags"}, missing).outcome, MetadataCarry::Outcome::failed);
}

TEST_F(BundleMetadata, KeptSnapshotsSurviveAReplacementByAnotherProgram) {
    const std::vector<fs::path> apps = {app("One"), app("Two"), app("Three")};
    giveIcon(apps[0], "icon-one");
    ASSERT_TRUE(xattr::set(apps[1], FinderTags::kAttribute, "tags-two"));
    const CustomIcon::Kept icons(apps);
    const FinderTags::Kept tags(apps);
    ASSERT_EQ(icons.icons().size(), 1U);
    EXPECT_EQ(icons.icons().front().first, apps[0]);
    ASSERT_EQ(tags.tags().size(), 3U);
    EXPECT_EQ(tags.tags()[1].second.attribute, "tags-two");

    // The other program puts fresh copies in place; the third brings tags of its own.
    for (const auto& path : apps) {
        fs::remove_all(path);
        fs::create_directories(path / "Contents");
    }
    ASSERT_TRUE(xattr::set(apps[2], FinderTags::kAttribute, "fresh"));
    EXPECT_EQ(icons.putBack(), std::vector{MetadataCarry::carried()});
    EXPECT_EQ(tags.putBack(), (std::vector{MetadataCarry::nothing(), MetadataCarry::carried(),
                                           MetadataCarry::carried()}));
    EXPECT_EQ(CustomIcon::read(apps[0])->resourceFork, "icon-one");
    EXPECT_EQ(FinderTags::read(apps[1]).attribute, "tags-two");
    EXPECT_EQ(FinderTags::read(apps[2]).attribute, std::nullopt);
}

TEST_F(BundleMetadata, StripTakesOffOnlyFinderMetadataAndCanSpareTheIcon) {
    const auto outside = dir.write("outside.txt", "x");
    ASSERT_TRUE(xattr::set(outside, CustomIcon::kFinderInfo, finderInfoWithFlags(0)));
    const auto build = [&](const std::string& name, bool icon) {
        const auto bundle = BundleBuilder("Editor")
                                .file("Contents/Resources/.hidden", "h")
                                .file("Contents/Resources/Deep/Icon\r", "")
                                .build(dir / name);
        if (icon) {
            giveIcon(bundle, "icns");
        }
        for (const auto* relative : {"Contents/Info.plist", "Contents/Resources/.hidden",
                                     "Contents/Resources/Deep/Icon\r", "Contents/Resources"}) {
            EXPECT_TRUE(xattr::set(bundle / relative, CustomIcon::kFinderInfo, "fi"));
            EXPECT_TRUE(xattr::set(bundle / relative, CustomIcon::kResourceFork, "rf"));
            EXPECT_TRUE(xattr::set(bundle / relative, kQuarantine, "q"));
        }
        fs::create_symlink(outside, bundle / "Contents/Resources/link");
        return bundle;
    };
    const auto strippedBelow = [](const fs::path& bundle) {
        for (const auto* relative : {"Contents/Info.plist", "Contents/Resources/.hidden",
                                     "Contents/Resources/Deep/Icon\r", "Contents/Resources"}) {
            SCOPED_TRACE(relative);
            EXPECT_EQ(xattr::getExact(bundle / relative, CustomIcon::kFinderInfo), std::nullopt);
            EXPECT_EQ(xattr::getExact(bundle / relative, CustomIcon::kResourceFork), std::nullopt);
            EXPECT_EQ(xattr::getExact(bundle / relative, kQuarantine), "q");
        }
    };

    const auto kept = build("kept", true);
    SyncMetadataRepair::strip(kept, true);
    strippedBelow(kept);
    EXPECT_EQ(CustomIcon::read(kept)->resourceFork, "icns");
    EXPECT_EQ(xattr::getExact(outside, CustomIcon::kFinderInfo), finderInfoWithFlags(0));

    const auto dropped = build("dropped", true);
    SyncMetadataRepair::strip(dropped, false);
    strippedBelow(dropped);
    EXPECT_EQ(xattr::getExact(dropped / "Icon\r", CustomIcon::kResourceFork), std::nullopt);
    EXPECT_EQ(xattr::getExact(dropped, CustomIcon::kFinderInfo), std::nullopt);

    const auto plain = build("plain", false);
    ASSERT_TRUE(xattr::set(plain, CustomIcon::kFinderInfo, "fi"));
    SyncMetadataRepair::strip(plain, true);
    strippedBelow(plain);
    EXPECT_EQ(xattr::getExact(plain, CustomIcon::kFinderInfo), std::nullopt);

    SyncMetadataRepair::strip(dir / "missing.app", true);  // walks nothing, says nothing
}

TEST(SelfUpdateRepair, StripsBeforeChecksThatMayInstall) {
    std::vector<fs::path> stripped;
    const SelfUpdateRepair repair("/Applications/Quellmark.app",
                                  [&](const fs::path& bundle) { stripped.push_back(bundle); });
    repair.willPerformCheck(SelfUpdateRepair::Check::information);
    EXPECT_TRUE(stripped.empty());
    repair.willPerformCheck(SelfUpdateRepair::Check::userInitiated);
    repair.willPerformCheck(SelfUpdateRepair::Check::scheduled);
    EXPECT_EQ(stripped, (std::vector<fs::path>(2, "/Applications/Quellmark.app")));
}

TEST(BundleMark, ChangesWhenTheBundleIsReplaced) {
    TempDir dir;
    const auto bundle = BundleBuilder("Editor").build(dir.path());
    const auto mark = BundleMark::of(bundle);
    ASSERT_TRUE(mark);
    struct stat folder {};
    ASSERT_EQ(::lstat(bundle.c_str(), &folder), 0);
    EXPECT_TRUE(mark->starts_with(std::to_string(folder.st_ino) + "-"));
    EXPECT_EQ(BundleMark::of(bundle), mark);

    fs::rename(bundle, dir / "aside.app");
    fs::copy(dir / "aside.app", bundle, fs::copy_options::recursive);
    const auto copied = BundleMark::of(bundle);
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->substr(0, copied->find('-')), mark->substr(0, mark->find('-')));

    fs::remove(bundle / "Contents/Info.plist");
    EXPECT_TRUE(BundleMark::of(bundle)->ends_with("-0-0"));
    EXPECT_EQ(BundleMark::of(dir / "missing.app"), std::nullopt);
}

}  // namespace
}  // namespace quellmark
