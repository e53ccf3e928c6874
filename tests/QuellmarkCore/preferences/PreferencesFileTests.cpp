#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

class PreferencesFile : public ::testing::Test {
  protected:
    testing::TempDir dir;
    fs::path location = dir / "support/preferences.json";
};

TEST_F(PreferencesFile, NoFileNoFolderThenUpdateWritesTheChange) {
    EXPECT_EQ(UpdatePreferences::load(location), UpdatePreferences::defaults());
    EXPECT_EQ(UpdatePreferences::loadIfReadable(location), UpdatePreferences::defaults());

    const auto changed =
        UpdatePreferences::update(location, [](UpdatePreferences& p) { p.quietHoursStart = 21; });
    EXPECT_EQ(changed.quietHoursStart, 21);
    EXPECT_EQ(UpdatePreferences::load(location), changed);
}

TEST_F(PreferencesFile, DamagedFilesAreNeverWrittenOver) {
    for (const std::string& bytes : {std::string(), std::string("not json"),
                                    std::string(R"({"keepBackups":"yes"})")}) {
        SCOPED_TRACE(bytes);
        dir.write("support/preferences.json", bytes);
        EXPECT_EQ(UpdatePreferences::load(location), UpdatePreferences::defaults());
        EXPECT_EQ(UpdatePreferences::loadIfReadable(location), std::nullopt);

        EXPECT_THROW(UpdatePreferences::update(
                         location, [](UpdatePreferences& p) { p.ignoredBundleIDs.insert("a"); }),
                     StorageFault)
            << "a change to a damaged file is never reported as made";
        EXPECT_EQ(readFile(location), bytes);

        try {
            UpdatePreferences::updateOrThrow(location, [](UpdatePreferences&) {});
            ADD_FAILURE() << "a damaged file was accepted";
        } catch (const StorageFault& fault) {
            EXPECT_EQ(fault.location(), location);
            EXPECT_EQ(std::string(fault.what()),
                      "Quellmark could not read preferences.json, so it did not write over it.");
        }
        // A record loaded in place of the damaged one must not replace it either.
        EXPECT_THROW(UpdatePreferences::load(location).saveOrThrow(location), StorageFault);
        UpdatePreferences::defaults().save(location);
        EXPECT_EQ(readFile(location), bytes);
    }
}

TEST_F(PreferencesFile, DamagedFileIsMovedAsideOnlyWhenAsked) {
    EXPECT_EQ(UpdatePreferences::moveDamagedFileAside(location), std::nullopt);
    UpdatePreferences::defaults().save(location);
    EXPECT_EQ(UpdatePreferences::moveDamagedFileAside(location), std::nullopt);
    EXPECT_TRUE(fs::exists(location));

    dir.write("support/preferences.json", "{broken");
    const auto aside = UpdatePreferences::moveDamagedFileAside(location);
    ASSERT_TRUE(aside);
    EXPECT_EQ(readFile(*aside), "{broken");
    EXPECT_EQ(aside->parent_path(), location.parent_path());
    EXPECT_FALSE(fs::exists(location));
    UpdatePreferences::updateOrThrow(location, [](UpdatePreferences& p) { p.keepDownloads = true; });
    EXPECT_TRUE(UpdatePreferences::load(location).keepDownloads);
}

TEST_F(PreferencesFile, UnknownKeysAreDroppedAndEveryUpdateRewrites) {
    dir.write("support/preferences.json", R"({"somethingNew":1,"keepBackups":false})");
    const auto before = fs::last_write_time(location);
    UpdatePreferences::update(location, [](UpdatePreferences&) {});
    const auto text = readFile(location);
    EXPECT_EQ(text.find("somethingNew"), std::string::npos);
    EXPECT_NE(text.find(R"("keepBackups":false)"), std::string::npos);
    EXPECT_GE(fs::last_write_time(location), before);
}

TEST_F(PreferencesFile, WriteFailureThroughAParentThatIsAFile) {
    const fs::path blocked = dir.write("plain", "x") / "preferences.json";
    EXPECT_ANY_THROW(
        UpdatePreferences::update(blocked, [](UpdatePreferences& p) { p.oneAppAtATime = true; }))
        << "a failed write reaches the caller";
    EXPECT_ANY_THROW(UpdatePreferences::updateOrThrow(blocked, [](UpdatePreferences&) {}));
    EXPECT_ANY_THROW(UpdatePreferences::defaults().saveOrThrow(blocked));
    EXPECT_EQ(readFile(dir / "plain"), "x");
}

TEST_F(PreferencesFile, ConcurrentWritersOfDifferentKeysBothKeepTheirChanges) {
    constexpr int kRounds = 40;
    auto writer = [this](bool first) {
        for (int i = 0; i < kRounds; ++i) {
            UpdatePreferences::update(location, [&](UpdatePreferences& p) {
                (first ? p.ignoredBundleIDs : p.unattendedOptOuts).insert(std::to_string(i));
            });
        }
    };
    std::thread a(writer, true);
    std::thread b(writer, false);
    a.join();
    b.join();
    const auto result = UpdatePreferences::load(location);
    EXPECT_EQ(result.ignoredBundleIDs.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(result.unattendedOptOuts.size(), static_cast<std::size_t>(kRounds));
}

// Another process is kept out by the file lock alone.
TEST_F(PreferencesFile, WritersInTwoProcessesBothKeepTheirChanges) {
    constexpr int kRounds = 30;
    auto writer = [this](bool first) {
        for (int i = 0; i < kRounds; ++i) {
            UpdatePreferences::update(location, [&](UpdatePreferences& p) {
                (first ? p.ignoredBundleIDs : p.unattendedOptOuts).insert(std::to_string(i));
            });
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writer(false);
        ::_exit(0);
    }
    writer(true);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto result = UpdatePreferences::load(location);
    EXPECT_EQ(result.ignoredBundleIDs.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(result.unattendedOptOuts.size(), static_cast<std::size_t>(kRounds));
}

TEST_F(PreferencesFile, ReadersSeeTheFileAtEachCall) {
    const auto retention = UpdatePreferences::backupRetentionReader(location);
    const auto budget = UpdatePreferences::backupBudgetReader(location);
    const auto casks = UpdatePreferences::disprovedCaskReader(location);
    EXPECT_EQ(retention(), 7);
    EXPECT_EQ(budget(), 5'000'000'000);

    UpdatePreferences::update(location, [](UpdatePreferences& p) {
        p.backupRetentionDays = 30;
        p.backupBudgetGB = 0;
        p.disprovedCasks["com.example.app"] = {"other"};
    });
    EXPECT_EQ(retention(), 30);
    EXPECT_EQ(budget(), std::nullopt);
    EXPECT_EQ(casks("Com.Example.App"), UpdatePreferences::TextSet{"other"});
    EXPECT_TRUE(casks("com.example.none").empty());

    dir.write("support/preferences.json", "[]");
    EXPECT_EQ(retention(), std::nullopt);
    EXPECT_EQ(budget(), std::nullopt);
    EXPECT_TRUE(casks("com.example.app").empty());
}

}  // namespace
}  // namespace quellmark
