// The engine's leftovers: measuring, choosing by age and kept keys, setting aside, discarding and
// the confined forced removal, over real folders in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "QuellmarkCore/install/PayloadSweep.hpp"
#include "QuellmarkCore/install/TemporaryFiles.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/Uuid.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A fixed "now"; entries are dated relative to it.
const PayloadSweep::Date sweepNow = PayloadSweep::Date(std::chrono::seconds(1'900'000'000));

void sweepAge(const fs::path& path, std::chrono::seconds age) {
    const auto when = std::chrono::duration_cast<std::chrono::seconds>(
        (sweepNow - age).time_since_epoch());
    const timespec times[2] = {{when.count(), 0}, {when.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> sweepNames(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TemporaryFilesTest, OffersCleanUpFromOneGigabyteAndOrdersMeasurements) {
    EXPECT_FALSE((TemporaryFiles{999'999'999, 0}.offersCleanUp()));
    EXPECT_TRUE((TemporaryFiles{1'000'000'000, 0}.offersCleanUp()));
    EXPECT_FALSE((TemporaryFiles{0, 5'000'000'000}.canClean()));
    EXPECT_TRUE((TemporaryFiles{1, 0}.canClean()));

    TemporaryFiles::Order order;
    const auto first = order.next();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(order.next(), 2);
    EXPECT_FALSE(order.isLatest(first));
    EXPECT_TRUE(order.isLatest(2));
}

TEST(PayloadSweepTest, MeasuresLogicalSizesSplitByKeptKeys) {
    TempDir temp;
    const auto kept = FilesystemKey::component("com.example.Busy");
    temp.write("Staging/" + kept + "/Busy.zip", std::string(300, 'b'));
    temp.write("Work/" + kept + "/Busy.app/Contents/.hidden", std::string(20, 'h'));
    temp.write("Work/other/Other.app/Contents/MacOS/Other", std::string(1000, 'o'));
    temp.write("Staging/loose.zip", std::string(7, 'l'));
    // A link to a large file outside adds nothing.
    temp.write("outside/large", std::string(100'000, 'x'));
    fs::create_symlink(temp / "outside/large", temp / "Work/other/link");
    fs::create_directory_symlink(temp / "outside", temp / "Work/linked");

    const std::vector<fs::path> roots{temp / "Staging", temp / "Work", temp / "missing"};
    EXPECT_EQ(PayloadSweep::keys({"com.example.Busy"}), std::set<std::string>{kept});
    EXPECT_EQ(PayloadSweep::measure(roots, PayloadSweep::keys({"com.example.Busy"})),
              (TemporaryFiles{1007, 320}));
    EXPECT_EQ(PayloadSweep::size(roots), 1327);
    EXPECT_EQ(PayloadSweep::bytes(temp / "Staging/loose.zip"), 7);
    EXPECT_EQ(PayloadSweep::bytes(temp / "nothing"), 0);
}

TEST(PayloadSweepTest, SweepsByAgeAndNeverTakesAPayloadInUse) {
    TempDir temp;
    const fs::path staging = temp / "Staging";
    for (const auto* name : {"young", "old", "ancient-kept", "fresh-kept"}) {
        temp.write("Staging/" + std::string(name) + "/file", "x");
    }
    sweepAge(staging / "young", std::chrono::seconds(86'399));
    sweepAge(staging / "old", std::chrono::seconds(86'400));
    sweepAge(staging / "ancient-kept", std::chrono::hours(24 * 365));
    // A file inside an entry does not make the entry young.
    sweepAge(staging / "old/file", std::chrono::seconds(0));

    const std::set<std::string> kept{"ancient-kept", "fresh-kept"};
    EXPECT_EQ(PayloadSweep::reclaimable(staging, PayloadSweep::launchAge, kept, sweepNow),
              std::vector<fs::path>{staging / "old"});
    PayloadSweep::sweep(staging, PayloadSweep::launchAge, kept, sweepNow, temp.path());
    EXPECT_EQ(sweepNames(staging),
              (std::vector<std::string>{"ancient-kept", "fresh-kept", "young"}));

    // The user's clean-up: any age, still never what is kept.
    PayloadSweep::sweep(staging, std::chrono::seconds(0), kept, sweepNow, temp.path());
    EXPECT_EQ(sweepNames(staging), (std::vector<std::string>{"ancient-kept", "fresh-kept"}));

    PayloadSweep::empty(staging, temp.path());
    EXPECT_TRUE(fs::is_directory(staging));
    EXPECT_TRUE(fs::is_empty(staging));
}

TEST(PayloadSweepTest, AnEntryWhoseDateCannotBeReadIsTakenAtAnyAge) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser reads every date";
    }
    TempDir temp;
    temp.write("Work/entry/file", "x");
    // Listing works without search permission, reading an entry's status does not.
    fs::permissions(temp / "Work", fs::perms::owner_read);
    const auto chosen = PayloadSweep::reclaimable(temp / "Work", std::chrono::hours(24 * 365 * 50),
                                                  {}, sweepNow);
    fs::permissions(temp / "Work", fs::perms::owner_all);
    EXPECT_EQ(chosen, std::vector<fs::path>{temp / "Work/entry"});
}

TEST(PayloadSweepTest, SetsEntriesAsideUnderDistinctNames) {
    TempDir temp;
    temp.write("Staging/A/download.zip", "s");
    temp.write("Work/A/Editor.app/x", "w");
    temp.write("Work/kept/y", "k");
    const fs::path clearing = temp / "Clearing";
    PayloadSweep::setAside(temp / "Staging", std::chrono::seconds(0), {"kept"}, clearing,
                           sweepNow);
    PayloadSweep::setAside(temp / "Work/", std::chrono::seconds(0), {"kept"}, clearing, sweepNow);

    const auto names = sweepNames(clearing);
    ASSERT_EQ(names.size(), 2U);
    const std::string stagingPrefix = "Staging-A-";
    const std::string workPrefix = "Work-A-";
    ASSERT_EQ(names[0].rfind(stagingPrefix, 0), 0U) << names[0];
    ASSERT_EQ(names[1].rfind(workPrefix, 0), 0U) << names[1];
    const auto first = Uuid::parse(names[0].substr(stagingPrefix.size()));
    const auto second = Uuid::parse(names[1].substr(workPrefix.size()));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->string(), names[0].substr(stagingPrefix.size()));  // upper case
    EXPECT_EQ(sweepNames(temp / "Work"), std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::is_empty(temp / "Staging"));

    // Nothing chosen: no target folder is made.
    PayloadSweep::setAside(temp / "Work", std::chrono::seconds(0), {"kept"}, temp / "Unused",
                           sweepNow);
    EXPECT_FALSE(fs::exists(temp / "Unused"));
}

TEST(PayloadSweepTest, DiscardRemovesOneApplicationFromEveryRoot) {
    TempDir temp;
    const auto key = FilesystemKey::component("com.example.Editor");
    const auto otherKey = FilesystemKey::component("com.example.Other");
    for (const auto* root : {"Staging/", "Work/"}) {
        temp.write(root + key + "/a", "x");
        temp.write(root + otherKey + "/b", "y");
    }
    PayloadSweep::discard("com.example.Editor", {temp / "Staging", temp / "Work"}, temp.path());
    EXPECT_EQ(sweepNames(temp / "Staging"), std::vector<std::string>{otherKey});
    EXPECT_EQ(sweepNames(temp / "Work"), std::vector<std::string>{otherKey});
}

TEST(PayloadSweepTest, RemovalForcesReadOnlyFoldersAndStaysInsideTheSupportFolder) {
    TempDir temp;
    const fs::path support = temp / "support";
    temp.write("support/Work/key/Editor.app/Contents/Resources/a", "a");
    temp.write("support/Work/key/Editor.app/Contents/Resources/sub/b", "b");
    fs::permissions(support / "Work/key/Editor.app/Contents/Resources/sub",
                    fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(support / "Work/key/Editor.app/Contents/Resources",
                    fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(PayloadSweep::remove(support / "Work/key", support));
    EXPECT_FALSE(fs::exists(fs::symlink_status(support / "Work/key")));
    EXPECT_TRUE(PayloadSweep::remove(support / "Work/key", support));  // already gone

    // Outside the folder, the folder itself, a climb out, a folder linked to the outside.
    temp.write("outside/keep", "k");
    fs::create_directory_symlink(temp / "outside", support / "linked");
    for (const fs::path& refused :
         {temp / "outside", temp / "outside/keep", support, support / "Work/../../outside",
          support / "linked/keep", fs::path("/"), support / ".."}) {
        EXPECT_FALSE(PayloadSweep::remove(refused, support)) << refused;
    }
    EXPECT_EQ(temp.read("outside/keep"), "k");

    // A link inside is removed as a link; what it points at stays.
    EXPECT_TRUE(PayloadSweep::remove(support / "linked/", support));
    EXPECT_FALSE(fs::exists(fs::symlink_status(support / "linked")));
    EXPECT_EQ(temp.read("outside/keep"), "k");
    EXPECT_TRUE(PayloadSweep::remove(support / "Work", support));
    EXPECT_FALSE(PayloadSweep::remove(support / "Work", temp / "missing"));
}

}  // namespace
}  // namespace quellmark
