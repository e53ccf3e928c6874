// C strings of Mach-O files, against thin and universal files built byte by byte here.
#include "QuellmarkCore/models/MachOCStrings.hpp"

#include "tests/QuellmarkCore/models/BinaryFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quellmark {
namespace {

using fixtures::fat;
using fixtures::Image;

using Strings = std::vector<std::vector<std::string>>;

Image stringsImage(const std::string& strings) {
    Image image;
    image.segments.push_back({"__PAGEZERO", {}, std::nullopt});
    Image::Section cstrings;
    cstrings.bytes = strings;
    Image::Section text;
    text.name = "__text";
    text.bytes = std::string(8, '\x90');
    image.segments.push_back({"__TEXT", {text, cstrings}, std::nullopt});
    return image;
}

std::optional<Strings> read(const std::string& bytes) {
    return MachOCStrings::sections(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(MachOCStrings, ThinFileGivesItsStringsWithoutEmptyPieces) {
    const auto thin = stringsImage(std::string("release\0\0beta\0", 14)).build();
    EXPECT_EQ(read(thin), (Strings{{"release", "beta"}}));

    // A last string without its NUL, and ill-formed UTF-8 repaired.
    const auto loose = stringsImage(std::string("\0caf\xC3"
                                                "x\0esr",
                                                10))
                           .build();
    EXPECT_EQ(read(loose), (Strings{{"caf\xEF\xBF\xBDx", "esr"}}));
}

TEST(MachOCStrings, UniversalFilesGiveOneListPerSlice) {
    const auto x86 = stringsImage(std::string("esr\0", 4)).build();
    const auto arm = stringsImage(std::string("esr\0other\0", 10)).build();
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "64-bit table" : "32-bit table");
        EXPECT_EQ(read(fat({x86, arm}, wide)), (Strings{{"esr"}, {"esr", "other"}}));
    }

    Image i386 = stringsImage(std::string("esr\0", 4));
    i386.magic = 0xFEEDFACE;
    EXPECT_EQ(read(fat({x86, arm, i386.build()})), std::nullopt);
}

TEST(MachOCStrings, RefusesMalformedContainers) {
    const auto good = stringsImage(std::string("esr\0", 4)).build();
    Image thirtyTwo = stringsImage(std::string("esr\0", 4));
    thirtyTwo.magic = 0xFEEDFACE;
    std::string bigEndian = good;
    std::reverse(bigEndian.begin(), bigEndian.begin() + 4);

    struct Case {
        const char* label;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"three bytes", good.substr(0, 3)},
        {"fat header cut short", fat({good}).substr(0, 6)},
        {"fat with no slices", fat({}, false, 0)},
        {"fat with 21 slices", fat(std::vector<std::string>(21, good))},
        {"more slices stated than tabled", fat({good}, false, 2)},
        {"slice past the end", fat({good}, false, std::nullopt, std::pair{32, good.size() + 1})},
        {"slice offset past the end", fat({good}, true, std::nullopt, std::pair{1ull << 40, 4})},
        {"slice size overflowing", fat({good}, true, std::nullopt, std::pair{32, ~0ull - 8})},
        {"32-bit image", thirtyTwo.build()},
        {"big-endian image", bigEndian},
        {"not Mach-O", "#!/bin/sh\necho hi\n"},
    };
    EXPECT_TRUE(read(fat(std::vector<std::string>(20, good))));
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.bytes), std::nullopt) << c.label;
    }
}

TEST(MachOCStrings, ChecksLoadCommandsAndTheStringSection) {
    const auto withSection = [](std::function<void(Image::Section&)> change) {
        Image image = stringsImage(std::string("esr\0", 4));
        change(image.segments[1].sections[1]);
        return image;
    };
    struct Case {
        const char* label;
        Image image;
        std::optional<Strings> expected;
    };
    Image noCommands = stringsImage("esr");
    noCommands.commandCount = 0;
    Image tooManyCommands = stringsImage("esr");
    tooManyCommands.commandCount = 4097;
    Image areaPastTheEnd = stringsImage("esr");
    areaPastTheEnd.commandsSize = 100'000;
    Image commandTooSmall = stringsImage("esr");
    commandTooSmall.segments[0].commandSize = 4;
    Image commandLeavesArea = stringsImage("esr");
    commandLeavesArea.segments[1].commandSize = 72 + 80 * 3;
    Image sectionsDoNotFit = stringsImage("esr");  // passed over: no other string section
    sectionsDoNotFit.segments[1].commandSize = 72 + 80;
    Image inData = stringsImage("esr");
    inData.segments[1].name = "__DATA";
    Image dataThenText = stringsImage("esr");
    Image::Section dataStrings;
    dataStrings.segment = "__DATA";
    dataStrings.bytes = std::string("beta\0", 5);
    dataThenText.segments[1].sections.insert(dataThenText.segments[1].sections.begin(),
                                             dataStrings);

    const std::vector<Case> cases = {
        {"largest section", withSection([](auto& s) { s.bytes = std::string(65'536, 'a'); }),
         Strings{{std::string(65'536, 'a')}}},
        {"section past its limit", withSection([](auto& s) { s.bytes = std::string(65'537, 'a'); }),
         std::nullopt},
        {"section past the slice", withSection([](auto& s) { s.size = 4096; }), std::nullopt},
        {"section offset overflowing", withSection([](auto& s) { s.offset = 0xFFFFFFFF; }),
         std::nullopt},
        {"no load commands", noCommands, std::nullopt},
        {"4,097 load commands", tooManyCommands, std::nullopt},
        {"command area past the end", areaPastTheEnd, std::nullopt},
        {"command smaller than 8 bytes", commandTooSmall, std::nullopt},
        {"command leaving the area", commandLeavesArea, std::nullopt},
        {"section table larger than its command", sectionsDoNotFit, std::nullopt},
        {"string section outside __TEXT", inData, std::nullopt},
        {"a __DATA header inside __TEXT is passed over", dataThenText, Strings{{"esr"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.image.build()), c.expected) << c.label;
    }

    // One bad slice spoils a universal file whose other slice is fine.
    const auto fine = stringsImage(std::string("esr\0", 4)).build();
    const auto tooLong = withSection([](auto& s) { s.bytes = std::string(65'537, 'a'); }).build();
    EXPECT_EQ(read(fat({fine, tooLong}, true)), std::nullopt);
}

// Corrupted files must give an answer or none, never a crash or a read outside the bytes (the
// sanitizers watch this loop). Each case is copied into a buffer of its exact size.
TEST(MachOCStrings, SurvivesRandomCorruption) {
    const auto slice = stringsImage(std::string("release\0beta\0", 13)).build();
    const std::vector<std::string> bases = {slice, fat({slice, slice}), fat({slice, slice}, true)};
    std::mt19937 random(1203);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = bases[round % bases.size()];
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        if (random() % 4 == 0) {
            bytes.resize(random() % bytes.size());
        }
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        const auto got = MachOCStrings::sections(exact);
        if (got) {
            EXPECT_LE(got->size(), 20u);
        }
    }
}

}  // namespace
}  // namespace quellmark
