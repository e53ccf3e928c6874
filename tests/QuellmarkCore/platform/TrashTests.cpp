#include "QuellmarkCore/platform/Trash.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quellmark {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The deletion date is the local time: a zone two hours east of UTC shows that.
class EastOfUtc {
  public:
    EastOfUtc() {
        if (const char* zone = std::getenv("TZ")) {
            saved_ = zone;
        }
        ::setenv("TZ", "QMT-2", 1);
        ::tzset();
    }
    ~EastOfUtc() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> saved_;
};

struct TrashTest : ::testing::Test {
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FreedesktopTrash trash{dir / "data/Trash", clock};
};

TEST_F(TrashTest, MovesItemsAndRecordsWhereAndWhenTheyCameFrom) {
    const auto file = dir.write("Old Stuff/Notes 100%.txt", "notes");
    const auto folder = dir / "Caskroom/editor";
    dir.write("Caskroom/editor/1.0/Editor.app/Contents/Info.plist", "<plist/>");
    fs::create_symlink("/nonexistent/target", dir / "link");

    const EastOfUtc zone;
    const auto movedFile = trash.trashItem(file);
    EXPECT_EQ(movedFile, dir / "data/Trash/files/Notes 100%.txt");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(dir.read("data/Trash/files/Notes 100%.txt"), "notes");
    EXPECT_EQ(dir.read("data/Trash/info/Notes 100%.txt.trashinfo"),
              "[Trash Info]\nPath=" + FreedesktopTrash::encodedPath(file) +
                  "\nDeletionDate=2024-01-01T02:00:00\n");

    // A folder moves whole; a link moves as a link, never what it points to.
    EXPECT_EQ(trash.trashItem(folder), dir / "data/Trash/files/editor");
    EXPECT_TRUE(fs::exists(dir / "data/Trash/files/editor/1.0/Editor.app/Contents/Info.plist"));
    EXPECT_TRUE(fs::is_symlink(trash.trashItem(dir / "link")));
}

TEST_F(TrashTest, EncodesPathsAsTheInfoFileNeeds) {
    const struct {
        const char* path;
        const char* encoded;
    } cases[] = {
        {"/home/a/plain-name_1.0~x", "/home/a/plain-name_1.0~x"},
        {"/home/a/Notes 100%.txt", "/home/a/Notes%20100%25.txt"},
        {"/tmp/Grüße\n#?&=", "/tmp/Gr%C3%BC%C3%9Fe%0A%23%3F%26%3D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FreedesktopTrash::encodedPath(c.path), c.encoded) << c.path;
    }
}

TEST_F(TrashTest, NameClashesTakeTheNextFreeNumber) {
    for (int i = 0; i < 3; ++i) {
        dir.write("a/Editor.app/Contents/x", std::to_string(i));
        trash.trashItem(dir / "a/Editor.app");
    }
    // A slot whose item is there without its info file is not taken over.
    dir.write("data/Trash/files/Editor 4.app", "orphan");
    dir.write("a/Editor.app/Contents/x", "3");
    EXPECT_EQ(trash.trashItem(dir / "a/Editor.app"), dir / "data/Trash/files/Editor 5.app");
    dir.write("a/.hidden", "h");
    trash.trashItem(dir / "a/.hidden");
    dir.write("a/.hidden", "h2");
    EXPECT_EQ(trash.trashItem(dir / "a/.hidden"), dir / "data/Trash/files/.hidden 2");

    for (const char* name : {"Editor.app", "Editor 2.app", "Editor 3.app", "Editor 5.app"}) {
        EXPECT_TRUE(fs::exists(dir / "data/Trash/info" / (std::string(name) + ".trashinfo")))
            << name;
    }
    EXPECT_FALSE(fs::exists(dir / "data/Trash/info/Editor 4.app.trashinfo"));
    EXPECT_EQ(dir.read("data/Trash/files/Editor 3.app/Contents/x"), "2");
    EXPECT_EQ(dir.read("data/Trash/files/Editor 4.app"), "orphan");
}

TEST_F(TrashTest, RefusesWhatCannotGoAndLeavesNoInfoBehind) {
    const auto expectKind = [&](const fs::path& item, TrashErrorKind kind) {
        try {
            trash.trashItem(item);
            ADD_FAILURE() << "trashed " << item;
        } catch (const TrashError& error) {
            EXPECT_EQ(error.kind(), kind) << item;
        }
    };
    expectKind(dir / "missing", TrashErrorKind::missing);
    dir.write("data/Trash/files/keep", "k");
    expectKind(dir / "data", TrashErrorKind::notTrashable);
    expectKind(dir / "data/Trash", TrashErrorKind::notTrashable);
    EXPECT_TRUE(fs::exists(dir / "data/Trash/files/keep"));

    // A Trash that cannot be made: a file stands where its folder should be.
    dir.write("blocked", "file");
    const auto item = dir.write("item", "i");
    FreedesktopTrash broken(dir / "blocked/Trash", clock);
    try {
        broken.trashItem(item);
        ADD_FAILURE() << "trashed into a file";
    } catch (const TrashError& error) {
        EXPECT_EQ(error.kind(), TrashErrorKind::failed);
    }
    EXPECT_TRUE(fs::exists(item));
    EXPECT_FALSE(fs::exists(dir / "blocked/Trash"));
}

TEST_F(TrashTest, ItemOnAnotherFileSystemIsRefusedNotCopied) {
    const fs::path shm = "/dev/shm";
    std::error_code error;
    if (!fs::is_directory(shm, error)) {
        GTEST_SKIP() << "no /dev/shm";
    }
    TempDir other(shm);
    struct stat a {};
    struct stat b {};
    if (::stat(other.path().c_str(), &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
        GTEST_SKIP() << "/dev/shm is on the same file system as the temporary folder";
    }
    const auto item = other.write("far.txt", "far");
    try {
        trash.trashItem(item);
        ADD_FAILURE() << "trashed across file systems";
    } catch (const TrashError& error) {
        EXPECT_EQ(error.kind(), TrashErrorKind::otherVolume);
    }
    EXPECT_EQ(other.read("far.txt"), "far");
    EXPECT_TRUE(fs::is_empty(dir / "data/Trash/info"));
}

TEST_F(TrashTest, HomeTrashFollowsXdgDataHomeAndTheFunctionMovesThere) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> previous =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(FreedesktopTrash::homeTrash(), dir / "xdg/Trash");
    const TrashFunction moveToTrash =
        FreedesktopTrash(FreedesktopTrash::homeTrash(), clock).function();
    EXPECT_EQ(moveToTrash(dir.write("doc.txt", "d")), dir / "xdg/Trash/files/doc.txt");
    if (previous) {
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace quellmark
