// Subjects, keys, bundle stamps and passes over real bundles in a temporary folder.

#include "QuellmarkCore/security/reports/SecurityBundleStamp.hpp"
#include "QuellmarkCore/security/reports/SecurityPass.hpp"
#include "QuellmarkCore/security/reports/SecuritySubject.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ScanResult::StoredStatus subjectRow(const std::string& id, const fs::path& bundle) {
    ScanResult::StoredStatus row;
    row.app.id = id;
    row.app.name = id;
    row.app.path = Url::fileUrl(bundle);
    row.kind = ScanResult::StoredStatus::Kind::upToDate;
    return row;
}

void writeSubjectFile(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

struct SubjectBundles : ::testing::Test {
    testing::TempDir dir;
    fs::path editor =
        testing::BundleBuilder("Editor").executable("Editor", "#!/bin/sh\n").build(dir.path());
};

TEST_F(SubjectBundles, AStampDescribesTheBundleItemsAndWhatIsMissing) {
    const auto stamp = SecurityBundleStamp::read(Url::fileUrl(editor));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->path, fs::canonical(editor).string());
    EXPECT_TRUE(stamp->plist);
    EXPECT_TRUE(stamp->executable);
    EXPECT_FALSE(stamp->resources);  // unsigned

    // Signing adds the resources file: the stamp no longer matches.
    writeSubjectFile(editor / "Contents/_CodeSignature/CodeResources", "<plist/>");
    const auto signedStamp = SecurityBundleStamp::read(Url::fileUrl(editor));
    ASSERT_TRUE(signedStamp && signedStamp->resources);
    EXPECT_NE(*signedStamp, *stamp);

    // Without an Info.plist the main executable cannot be found either.
    const fs::path bare = testing::BundleBuilder("Bare").withoutInfo().build(dir.path());
    writeSubjectFile(bare / "Contents/_CodeSignature/CodeResources", "<plist/>");
    const auto bareStamp = SecurityBundleStamp::read(bare);
    ASSERT_TRUE(bareStamp);
    EXPECT_FALSE(bareStamp->plist);
    EXPECT_FALSE(bareStamp->executable);
    EXPECT_TRUE(bareStamp->resources);

    EXPECT_EQ(SecurityBundleStamp::read(dir / "Missing.app"), std::nullopt);
}

TEST_F(SubjectBundles, ALinkedBundleIsStampedAtItsTarget) {
    const fs::path link = dir / "Linked.app";
    fs::create_directory_symlink(editor, link);
    const auto stamp = SecurityBundleStamp::read(link);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->path, fs::canonical(editor).string());
    EXPECT_EQ(stamp->root, SecurityBundleStamp::FileStamp::read(fs::canonical(editor)));
}

TEST_F(SubjectBundles, AReplacedExecutableOfTheSameSizeAndDateChangesTheStamp) {
    const auto before = SecurityBundleStamp::read(editor);
    ASSERT_TRUE(before && before->executable);
    const fs::path executable = editor / "Contents/MacOS/Editor";
    const auto written = fs::last_write_time(executable);
    const fs::path replacement = dir / "replacement";
    writeSubjectFile(replacement, "#!/bin/sh\n");
    fs::rename(replacement, executable);
    fs::last_write_time(executable, written);
    fs::last_write_time(editor / "Contents/MacOS", fs::last_write_time(editor / "Contents/MacOS"));
    const auto after = SecurityBundleStamp::read(editor);
    ASSERT_TRUE(after && after->executable);
    EXPECT_EQ(after->executable->size, before->executable->size);
    EXPECT_EQ(after->executable->modified, before->executable->modified);
    EXPECT_NE(after->executable->inode, before->executable->inode);
    EXPECT_NE(*after, *before);
}

TEST_F(SubjectBundles, AStampReadsBackExactlyFromItsStoredForm) {
    const auto stamp = SecurityBundleStamp::read(editor);
    ASSERT_TRUE(stamp);
    const nlohmann::json stored = *stamp;
    EXPECT_FALSE(stored.contains("resources"));
    EXPECT_EQ(nlohmann::json::parse(stored.dump()).get<SecurityBundleStamp>(), *stamp);

    nlohmann::json withNull = stored;
    withNull["plist"] = nullptr;
    withNull["unknown"] = 1;
    EXPECT_EQ(withNull.get<SecurityBundleStamp>().plist, std::nullopt);

    // A required key missing or mistyped fails the whole stamp.
    for (const auto& broken : {[&] {
                                   auto j = stored;
                                   j["root"].erase("inode");
                                   return j;
                               }(),
                               [&] {
                                   auto j = stored;
                                   j.erase("path");
                                   return j;
                               }(),
                               [&] {
                                   auto j = stored;
                                   j["root"]["size"] = "12";
                                   return j;
                               }(),
                               [&] {
                                   auto j = stored;
                                   j["executable"] = "stamp";
                                   return j;
                               }()}) {
        EXPECT_THROW(broken.get<SecurityBundleStamp>(), JsonDecodeError) << broken.dump();
    }
}

TEST_F(SubjectBundles, AKeyFollowsTheBundleAndItsFrameworksWhileSubjectsCompareRows) {
    const SecuritySubject subject{subjectRow("com.example.editor", editor)};
    const auto first = subject.key();
    ASSERT_EQ(first.frameworks.size(), 2u);
    for (const auto& framework : first.frameworks) {
        EXPECT_FALSE(framework.modified);
        EXPECT_FALSE(framework.size);
    }
    EXPECT_NE(first.frameworks[0].path.find("Electron Framework.framework/Resources/Info.plist"),
              std::string::npos);
    EXPECT_EQ(subject.key(), first);

    // Sparkle whose Resources folder links into a version folder.
    const fs::path framework = editor / "Contents/Frameworks/Sparkle.framework";
    writeSubjectFile(framework / "Versions/A/Resources/Info.plist", "a");
    writeSubjectFile(framework / "Versions/B/Resources/Info.plist", "bb");
    fs::create_directory_symlink("Versions/A/Resources", framework / "Resources");
    const auto linked = subject.key();
    EXPECT_EQ(linked.frameworks[1].path,
              (fs::canonical(framework) / "Versions/A/Resources/Info.plist").string());
    EXPECT_EQ(linked.frameworks[1].size, 1);
    EXPECT_NE(linked, first);
    fs::remove(framework / "Resources");
    fs::create_directory_symlink("Versions/B/Resources", framework / "Resources");
    EXPECT_NE(subject.key(), linked);

    // Equal rows make equal subjects whatever happened on disk.
    EXPECT_EQ(subject, SecuritySubject{subjectRow("com.example.editor", editor)});
    ScanResult::StoredStatus changed = subjectRow("com.example.editor", editor);
    changed.errorDescription = "timed out";
    EXPECT_NE(subject, SecuritySubject{changed});
    EXPECT_NE(SecuritySubject{changed}.key(), subject.key());
}

TEST(SecurityPassTest, APassHoldsEveryRowOfTheScanInOrder) {
    ScanResult empty;
    empty.scannedAt = Date(1'700'000'000s);
    const auto none = SecurityPass::of(empty);
    EXPECT_TRUE(none.subjects.empty());
    EXPECT_EQ(none.scannedAt, empty.scannedAt);
    EXPECT_EQ(none.homebrew, std::nullopt);

    ScanResult scan = empty;
    scan.statuses = {subjectRow("b", "/Applications/B.app"), subjectRow("a", "/Applications/A.app"),
                     subjectRow("a", "/Applications/A.app")};
    scan.statuses[1].kind = ScanResult::StoredStatus::Kind::checkFailed;
    scan.homebrew = HomebrewInventory{};
    const auto pass = SecurityPass::of(scan);
    ASSERT_EQ(pass.subjects.size(), 3u);
    EXPECT_EQ(pass.subjects[0].appID(), "b");
    EXPECT_EQ(pass.subjects[1].status, scan.statuses[1]);
    EXPECT_EQ(pass.subjects[2].appID(), "a");
    EXPECT_EQ(pass.homebrew, scan.homebrew);
    EXPECT_FALSE(pass.subjects[0].update());
}

}  // namespace
}  // namespace quellmark
