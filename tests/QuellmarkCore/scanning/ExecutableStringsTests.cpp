#include "QuellmarkCore/platform/ExecutableStrings.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>

#include "tests/support/MachOBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::MachOBuilder;
using testing::TempDir;

constexpr std::int32_t kArm = MachOBuilder::kArm64;
constexpr std::int32_t kIntel = MachOBuilder::kX86_64;
const std::string kKey(ExecutableStrings::kPublicKeyMarker);

std::string nuls(std::size_t n) {
    return std::string(n, '\0');
}

std::string cstrings(const std::string& bytes) {
    return MachOBuilder().section("__TEXT", "__cstring", bytes).build();
}

struct RunCase {
    const char* name;
    std::string sectionBytes;
    ExecutableStrings expected;
};

class ExecutableStringsRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ExecutableStringsRuns, KeepsAddressesKeyNeighboursAndMarkers) {
    TempDir dir;
    const auto path = dir.write("exe", cstrings(GetParam().sectionBytes));
    EXPECT_EQ(ExecutableStrings::read(path, kArm), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExecutableStringsRuns,
    ::testing::Values(RunCase{"eleven_bytes_is_too_short", nuls(1) + "https://a.b" + nuls(1), {}},
                      RunCase{"twelve_bytes_is_an_address",
                              nuls(1) + "https://a.bc" + nuls(1),
                              {{"https://a.bc"}, {}, {}}},
                      RunCase{"space_ends_a_run",
                              "see https://example.com/feed.xml now",
                              {{"https://example.com/feed.xml"}, {}, {}}},
                      RunCase{"chain_over_three_nuls_then_key",
                              "https://up.example.com/" + nuls(3) +
                                  "{{target}}/{{arch}}/https://x" + nuls(2) + kKey + "RWQ" +
                                  nuls(1),
                              {{"https://up.example.com/", "{{target}}/{{arch}}/https://x"},
                               {"https://up.example.com/{{target}}/{{arch}}/https://x" + kKey},
                               {"{{arch}}", "{{target}}"}}},
                      RunCase{"fifteen_nuls_still_chain",
                              "https://a.example/x" + nuls(15) + kKey,
                              {{"https://a.example/x"}, {"https://a.example/x" + kKey}, {}}},
                      RunCase{"sixteen_nuls_break_the_chain",
                              "https://a.example/x" + nuls(16) + kKey,
                              {{"https://a.example/x"}, {}, {}}},
                      RunCase{"newline_breaks_the_chain",
                              "https://a.example/x\n" + kKey,
                              {{"https://a.example/x"}, {}, {}}},
                      RunCase{"key_after_a_run_without_address_adds_nothing",
                              "https://a.example/x" + nuls(1) + "plainword" + nuls(1) + kKey,
                              {{"https://a.example/x"}, {}, {}}},
                      RunCase{"markers_in_separate_runs",
                              "{{target}}" + nuls(1) + "x{{arch}}" + nuls(1),
                              {{}, {}, {"{{arch}}", "{{target}}"}}},
                      RunCase{"bytes_above_ascii_end_a_run",
                              "https://a.example/\x80"
                              "abc" +
                                  nuls(1),
                              {{"https://a.example/"}, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExecutableStrings, RunsAcrossTheMegabyteChunkBoundaryStayWhole) {
    // The address straddles the 1 MiB read chunk.
    std::string bytes(1024 * 1024 - 10, '\0');
    bytes += "https://long.example.com/feed";
    bytes += nuls(1);
    TempDir dir;
    const auto path = dir.write("exe", cstrings(bytes));
    EXPECT_EQ(ExecutableStrings::read(path, kArm).addressRuns,
              std::vector<std::string>{"https://long.example.com/feed"});
}

TEST(ExecutableStrings, ReadsOnlyTheStringSectionsInFileOrder) {
    const std::string image =
        MachOBuilder()
            .section("__DATA_CONST", "__const", "https://third.example" + nuls(1))
            .section("__TEXT", "__text", "https://code.example/" + nuls(1))
            .section("__TEXT", "__const", "https://second.example" + nuls(1))
            .build();
    TempDir dir;
    const auto path = dir.write("exe", image);
    // Sections are read by file offset; the code section is not a string section.
    EXPECT_EQ(ExecutableStrings::read(path, kArm).addressRuns,
              (std::vector<std::string>{"https://third.example", "https://second.example"}));
}

TEST(ExecutableStrings, ChainsDoNotCrossSections) {
    const std::string image = MachOBuilder()
                                  .section("__TEXT", "__cstring", "https://a.example/x" + nuls(1))
                                  .section("__TEXT", "__const", kKey + nuls(1))
                                  .build();
    TempDir dir;
    EXPECT_TRUE(ExecutableStrings::read(dir.write("exe", image), kArm).paddedKeyRuns.empty());
}

TEST(ExecutableStrings, ZeroFillSectionIsNotRead) {
    // The zero-fill section's offset points at real address bytes; they must not be read.
    const std::string address = "https://zero.example/" + nuls(1);
    std::string image = MachOBuilder()
                            .section("__TEXT", "__cstring", address)
                            .section("__DATA_CONST", "__const", address, /*S_ZEROFILL*/ 0x1)
                            .build();
    TempDir dir;
    EXPECT_EQ(ExecutableStrings::read(dir.write("exe", image), kArm).addressRuns.size(), 1u);
}

TEST(ExecutableStrings, FatFilesUseTheMatchingSliceElseTheFirst) {
    const std::string intel = cstrings("https://intel.example/" + nuls(1));
    const std::string arm =
        MachOBuilder(kArm).section("__TEXT", "__cstring", "https://arm.example/" + nuls(1)).build();
    for (bool wide : {false, true}) {
        TempDir dir;
        const auto path = dir.write("fat", MachOBuilder::fat({{kIntel, intel}, {kArm, arm}}, wide));
        EXPECT_EQ(ExecutableStrings::read(path, kArm).addressRuns,
                  std::vector<std::string>{"https://arm.example/"});
        EXPECT_EQ(ExecutableStrings::read(path, kIntel).addressRuns,
                  std::vector<std::string>{"https://intel.example/"});
        // Another processor type reads the first slice.
        EXPECT_EQ(ExecutableStrings::read(path, 7).addressRuns,
                  std::vector<std::string>{"https://intel.example/"});
    }
}

struct MalformedCase {
    const char* name;
    std::string bytes;
};

class ExecutableStringsMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ExecutableStringsMalformed, GivesNothing) {
    TempDir dir;
    const auto path = dir.write("exe", GetParam().bytes);
    EXPECT_EQ(ExecutableStrings::read(path, kArm), ExecutableStrings::nothing());
}

std::string withAddress() {
    return cstrings("https://example.com/feed" + nuls(1));
}

std::vector<MalformedCase> malformedCases() {
    const std::string good = withAddress();
    std::vector<MachOBuilder::FatSlice> many(21, {kArm, good});
    std::string truncatedFat = MachOBuilder::fat({{kArm, good}});
    truncatedFat.resize(truncatedFat.size() - 1);  // the slice reaches past the end
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() - 8;
    std::string cutCommands = good;
    cutCommands[20] = static_cast<char>(0xFF);  // load-command size beyond the file
    return {
        {"script", "#!/bin/sh\necho https://example.com/feed\n"},
        {"empty", ""},
        {"thirty_two_bit", MachOBuilder()
                               .thirtyTwoBit()
                               .section("__TEXT", "__cstring", "https://example.com/feed" + nuls(1))
                               .build()},
        {"big_endian_64", std::string("\xFE\xED\xFA\xCF", 4) + good.substr(4)},
        {"twenty_one_architectures", MachOBuilder::fat(many)},
        {"slice_past_the_end", truncatedFat},
        {"fat64_offset_overflow", MachOBuilder::fatHeader({{kArm, huge, 64}}, true) + good},
        {"fat64_size_overflow", MachOBuilder::fatHeader({{kArm, 64, huge}}, true) + good},
        {"slice_smaller_than_a_header", MachOBuilder::fatHeader({{kArm, 28, 16}}) + good},
        {"load_commands_beyond_the_file", cutCommands},
        {"load_command_size_zero", MachOBuilder().command(0x2, "").build().replace(36, 4, nuls(4))},
        {"more_commands_than_the_table_holds",
         MachOBuilder()
             .section("__TEXT", "__cstring", "https://example.com/feed" + nuls(1))
             .commandCount(2)
             .build()},
        // Beside a good section, so that a missing check would show its address.
        {"section_outside_the_slice",
         MachOBuilder()
             .section("__TEXT", "__cstring", "https://example.com/feed" + nuls(1))
             .rawSection("__TEXT", "__const", 4096, 16)
             .build()},
        {"section_size_overflow",
         MachOBuilder()
             .section("__TEXT", "__cstring", "https://example.com/feed" + nuls(1))
             .rawSection("__TEXT", "__const", 64, std::numeric_limits<std::uint64_t>::max())
             .build()},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, ExecutableStringsMalformed, ::testing::ValuesIn(malformedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExecutableStrings, SectionCountBeyondItsCommandGivesNothing) {
    std::string image = withAddress();
    // nsects of the first segment (header 32 + 64) set to 2 while the command holds one.
    image[32 + 64] = 2;
    TempDir dir;
    EXPECT_EQ(ExecutableStrings::read(dir.write("exe", image), kArm), ExecutableStrings::nothing());
}

TEST(ExecutableStrings, FoldersAndMissingFilesGiveNothing) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    EXPECT_EQ(ExecutableStrings::read(dir / "folder", kArm), ExecutableStrings::nothing());
    EXPECT_EQ(ExecutableStrings::read(dir / "missing", kArm), ExecutableStrings::nothing());
}

TEST(ExecutableStrings, AnUnchangedFileIsAnsweredFromTheMemo) {
    TempDir dir;
    const auto path = dir.write("exe", cstrings("https://first.example/" + nuls(1)));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_EQ(ExecutableStrings::read(path, kArm).addressRuns,
              std::vector<std::string>{"https://first.example/"});

    // Same size and the modification time put back: the file counts as unchanged.
    dir.write("exe", cstrings("https://other.example/" + nuls(1)));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(ExecutableStrings::read(path, kArm).addressRuns,
              std::vector<std::string>{"https://first.example/"});
    // Another processor type is a new key and is scanned anew.
    EXPECT_EQ(ExecutableStrings::read(path, kIntel).addressRuns,
              std::vector<std::string>{"https://other.example/"});
}

}  // namespace
}  // namespace quellmark
