#include "QuellmarkCore/sidebar/ToolPresence.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

TEST(ToolPresence, TheFirstExecutableFileAnswers) {
    const testing::TempDir folder;
    const fs::path tool = folder.write("bin/brew", "#!/bin/sh\n");
    const fs::path plain = folder.write("other/brew", "not a program\n");
    fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(folder / "dir/brew");

    EXPECT_TRUE(tool_presence::isExecutableFile(tool));
    EXPECT_FALSE(tool_presence::isExecutableFile(plain));
    EXPECT_FALSE(tool_presence::isExecutableFile(folder / "dir/brew"));
    EXPECT_FALSE(tool_presence::isExecutableFile(folder / "missing"));

    EXPECT_TRUE(tool_presence::anyExecutable({folder / "missing", plain, tool}));
    EXPECT_FALSE(tool_presence::anyExecutable({folder / "missing", plain, folder / "dir/brew"}));
    EXPECT_FALSE(tool_presence::anyExecutable({}));

    // The test is asked in order and not past the first answer.
    std::vector<fs::path> asked;
    EXPECT_TRUE(tool_presence::anyExecutable({"/a", "/b", "/c"}, [&asked](const fs::path& path) {
        asked.push_back(path);
        return path == "/b";
    }));
    EXPECT_EQ(asked, (std::vector<fs::path>{"/a", "/b"}));
}

}  // namespace
}  // namespace quellmark
