// Which processor types a payload holds, the refusal of a build that takes native execution
// away, and the choice among several builds in one download.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/PayloadFlavour.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/MachOBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::MachOBuilder;
using CpuTypes = PayloadArchitecture::CpuTypes;
constexpr auto kArm = PayloadArchitecture::arm64;
constexpr auto kIntel = PayloadArchitecture::x86_64;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A fat header claiming `count` entries of the given width, with `entries` real ones after it.
std::string fatClaiming(std::uint32_t count, std::size_t entries, bool wide = false) {
    std::string bytes = {static_cast<char>(0xCA), static_cast<char>(0xFE),
                         static_cast<char>(0xBA), static_cast<char>(wide ? 0xBF : 0xBE)};
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((count >> shift) & 0xFF));
    }
    for (std::size_t i = 0; i < entries; ++i) {
        std::string entry(wide ? 32 : 20, '\0');
        entry[0] = 0x01;
        entry[3] = 0x07;  // x86_64
        bytes += entry;
    }
    return bytes;
}

TEST(PayloadArchitecture, SlicesInHeader) {
    struct Row {
        std::string name;
        std::string bytes;
        std::optional<CpuTypes> expected;
    };
    const std::vector<Row> rows = {
        {"universal", MachOBuilder::universal({MachOBuilder::kArm64, MachOBuilder::kX86_64}),
         CpuTypes{kArm, kIntel}},
        {"universal, 64-bit entries",
         MachOBuilder::fat({{MachOBuilder::kArm64, MachOBuilder(MachOBuilder::kArm64).build()},
                            {MachOBuilder::kX86_64, MachOBuilder(MachOBuilder::kX86_64).build()}},
                           true),
         CpuTypes{kArm, kIntel}},
        {"arm64 only", MachOBuilder(MachOBuilder::kArm64).build(), CpuTypes{kArm}},
        {"32-bit intel", MachOBuilder(7).thirtyTwoBit().build(), CpuTypes{7}},
        {"script", "#!/bin/sh\necho hello\n", std::nullopt},
        {"three bytes", "\xCA\xFE\xBA", std::nullopt},
        {"fat magic only", "\xCA\xFE\xBA\xBE", std::nullopt},
        {"thin magic only", "\xCF\xFA\xED\xFE", std::nullopt},
        {"big-endian thin", "\xFE\xED\xFA\xCF\x01\x00\x00\x07", std::nullopt},
        {"20 entries", fatClaiming(20, 20), CpuTypes{kIntel}},
        {"21 entries", fatClaiming(21, 21), std::nullopt},
        {"0 entries", fatClaiming(0, 0), std::nullopt},
        {"huge count", fatClaiming(0xFFFFFFFF, 2), std::nullopt},
        {"3 entries claimed in 40 bytes", fatClaiming(3, 3).substr(0, 40), std::nullopt},
        {"3 wide entries, one short", fatClaiming(3, 3, true).substr(0, 8 + 64 + 3),
         std::nullopt},
        {"3 entries, last type complete", fatClaiming(3, 3).substr(0, 8 + 40 + 4),
         CpuTypes{kIntel}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PayloadArchitecture::slicesInHeader(bytesOf(row.bytes)), row.expected)
            << row.name;
    }
}

TEST(PayloadArchitecture, SlicesOfABundle) {
    testing::TempDir dir;
    const auto universal =
        testing::BundleBuilder("Editor")
            .executableBytes(MachOBuilder::universal({MachOBuilder::kArm64, MachOBuilder::kX86_64}))
            .build(dir.path());
    EXPECT_EQ(PayloadArchitecture::slices(universal), (CpuTypes{kArm, kIntel}));
    const auto script = testing::BundleBuilder("Script").build(dir.path());
    EXPECT_FALSE(PayloadArchitecture::slices(script));
    const auto missing = testing::BundleBuilder("Empty").withoutExecutable().build(dir.path());
    EXPECT_FALSE(PayloadArchitecture::slices(missing));
}

TEST(PayloadArchitecture, RefusesOnlyWhenNativeExecutionIsLost) {
    struct Row {
        std::optional<CpuTypes> payload;
        std::optional<CpuTypes> installed;
        std::int32_t running;
        std::optional<std::string> sentence;
    };
    const std::string intelOnly =
        "this build is for Intel Macs only, and the copy you have runs natively on Apple silicon";
    const std::string armOnly =
        "this build is for Apple silicon only, so it would not open on this Intel Mac";
    const std::vector<Row> rows = {
        {CpuTypes{kIntel}, CpuTypes{kArm, kIntel}, kArm, intelOnly},
        {CpuTypes{kIntel}, CpuTypes{kIntel}, kArm, std::nullopt},  // it never ran natively
        {CpuTypes{kIntel}, std::nullopt, kArm, std::nullopt},
        {CpuTypes{kIntel}, CpuTypes{}, kArm, std::nullopt},
        {CpuTypes{kArm, kIntel}, CpuTypes{kArm}, kArm, std::nullopt},
        {CpuTypes{kArm}, CpuTypes{kIntel}, kIntel, armOnly},
        {std::nullopt, CpuTypes{kIntel}, kIntel, std::nullopt},
        {CpuTypes{}, CpuTypes{kIntel}, kIntel, armOnly},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(PayloadArchitecture::refuses(row.payload, row.installed, row.running),
                  row.sentence.has_value())
            << "row " << i;
        EXPECT_EQ(PayloadArchitecture::refusal(row.payload, row.installed, row.running),
                  row.sentence)
            << "row " << i;
    }
}

TEST(PayloadFlavour, Words) {
    EXPECT_EQ(PayloadFlavour::words("Editor-2024.1_ARM (Apple Silicon) x86_64 deadbeef1"),
              (std::set<std::string>{"editor", "arm", "apple", "silicon", "x86"}));
    EXPECT_EQ(PayloadFlavour::words("Éditeur Größe 2.0"),
              (std::set<std::string>{"éditeur", "größe"}));
    EXPECT_TRUE(PayloadFlavour::words("1.2.3 abc1234").empty());
}

TEST(PayloadFlavour, Choose) {
    using Build = PayloadFlavour::Build;
    using Chosen = PayloadFlavour::Chosen;
    struct Row {
        std::string name;
        std::vector<Build> builds;
        std::size_t listedFirst;
        Build installed;
        PayloadFlavour::Choice expected;
    };
    const std::vector<Row> rows = {
        {"folders per processor",
         {{"Intel/Editor", "2.0", "200"}, {"Apple Silicon/Editor", "2.0", "200"}},
         0,
         {"Editor", "1.0", "100"},
         Chosen{0}},
        {"named like the installed copy",
         {{"Editor Intel", "2.0", "200"}, {"Editor ARM", "2.0", "200"}},
         1,
         {"Editor Intel", "1.0", "100"},
         Chosen{0}},
        {"no edition matches",
         {{"Editor Pro", "2.0", "200"}, {"Editor Lite", "2.0", "200"}},
         0,
         {"Editor Studio", "1.0", "100"},
         Chosen{0}},
        {"both editions installed",
         {{"Editor Pro", "2.0", "200"}, {"Editor Lite", "2.0", "200"}},
         0,
         {"Editor Pro Lite", "1.0", "100"},
         PayloadFlavour::Ambiguous{}},
        {"build versions decide first",
         {{"Editor", "2024.1", "2024.1-arm"}, {"Editor", "2024.1", "2024.1-intel"}},
         0,
         {"Editor", "2024.0", "2024.0-intel"},
         Chosen{1}},
        {"one build", {{"Editor", "2.0", "200"}}, 0, {"Editor Pro", "1.0", "1"}, Chosen{0}},
        {"listed first out of range",
         {{"Editor Pro", "2.0", "200"}, {"Editor Lite", "2.0", "200"}},
         5,
         {"Editor Pro Lite", "1.0", "100"},
         Chosen{5}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PayloadFlavour::choose(row.builds, row.listedFirst, row.installed), row.expected)
            << row.name;
    }
}

}  // namespace
}  // namespace quellmark
