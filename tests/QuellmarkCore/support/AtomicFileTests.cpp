#include "QuellmarkCore/support/AtomicFile.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

FileErrorKind kindOfWriteFailure(const fs::path& path, std::string_view bytes) {
    try {
        writeFileAtomically(path, bytes);
    } catch (const FileError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error writing " << path;
    return FileErrorKind::notFound;
}

TEST(AtomicFile, WritesCreatingFoldersAndReplacesKeepingPermissions) {
    TempDir dir;
    const auto path = dir / "a/b/state.json";
    writeFileAtomically(path, std::string_view("first"));
    EXPECT_EQ(dir.read("a/b/state.json"), "first");

    ::chmod(path.c_str(), 0600);
    const std::vector<std::uint8_t> bytes = {'s', 0, 'c'};
    writeFileAtomically(path, std::span<const std::uint8_t>(bytes));
    EXPECT_EQ(dir.read("a/b/state.json"), std::string("s\0c", 3));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(namesIn(dir / "a/b"), std::vector<std::string>{"state.json"});  // no temp left
}

TEST(AtomicFile, FailedWritesLeaveTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    // A parent that is a file.
    dir.write("blocker", "x");
    EXPECT_EQ(kindOfWriteFailure(dir / "blocker/state.json", "new"), FileErrorKind::writeFailed);
    EXPECT_EQ(dir.read("blocker"), "x");

    // A folder where the file should go: the rename fails, the folder and its content stay.
    dir.write("taken/inside", "kept");
    EXPECT_EQ(kindOfWriteFailure(dir / "taken", "new"), FileErrorKind::writeFailed);
    EXPECT_EQ(dir.read("taken/inside"), "kept");

    // A write that fails half-way (the file-size limit stops it): the old content survives.
    dir.write("data/state.json", "old content");
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto kind = kindOfWriteFailure(dir / "data/state.json", std::string(64 * 1024, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(kind, FileErrorKind::writeFailed);
    EXPECT_EQ(dir.read("data/state.json"), "old content");
    EXPECT_EQ(namesIn(dir / "data"), std::vector<std::string>{"state.json"});
}

TEST(AtomicFile, ReadsWithClearErrors) {
    TempDir dir;
    dir.write("small", "12345");
    dir.write("folder/x", "");
    EXPECT_EQ(readFile(dir / "small"), "12345");
    EXPECT_EQ(readFile(dir / "small", 5), "12345");
    EXPECT_EQ(readFileIfSmall(dir / "small", 5), "12345");

    struct Case {
        const char* name;
        std::uintmax_t cap;
        FileErrorKind kind;
    };
    for (const auto& c : std::vector<Case>{{"missing", 100, FileErrorKind::notFound},
                                           {"small/below-a-file", 100, FileErrorKind::notFound},
                                           {"folder", 100, FileErrorKind::unreadable},
                                           {"small", 4, FileErrorKind::tooLarge}}) {
        try {
            (void)readFile(dir / c.name, c.cap);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
        }
        EXPECT_EQ(readFileIfSmall(dir / c.name, c.cap), std::nullopt) << c.name;
    }
}

TEST(AtomicFile, MoveAsideNeverOverwritesAnEarlierAsideFile) {
    TempDir dir;
    dir.write("settings.json", "broken one");
    const auto first = moveAside(dir / "settings.json");
    dir.write("settings.json", "broken two");
    const auto second = moveAside(dir / "settings.json");  // most likely within the same second

    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(first.filename().string(),
                                 std::regex(R"(settings\.json\.unreadable-\d{8}-\d{6})")))
        << first;
    EXPECT_TRUE(std::regex_match(second.filename().string(),
                                 std::regex(R"(settings\.json\.unreadable-\d{8}-\d{6}(-2)?)")))
        << second;
    EXPECT_EQ(readFile(first), "broken one");
    EXPECT_EQ(readFile(second), "broken two");

    try {
        (void)moveAside(dir / "settings.json");
        ADD_FAILURE() << "no error for a missing file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileErrorKind::notFound);
    }
}

}  // namespace
}  // namespace quellmark
