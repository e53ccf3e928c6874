#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "QuellmarkCore/platform/MachOFile.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "tests/support/MachOBuilder.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::PlistFormat;
using testing::PlistValue;
using testing::TempDir;

TEST(PropertyList, ReadsXmlAndBinaryAlike) {
    const PlistValue::Date date = PlistValue::Date(1714560000s);
    const PlistValue::Dict dict{{"s", "text"},
                                {"i", -5},
                                {"r", 1.5},
                                {"b", true},
                                {"d", date},
                                {"a", PlistValue::Array{"x", 2}},
                                {"data", PlistValue::Data{std::string("\0\1", 2)}}};
    for (PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        TempDir dir;
        testing::writePlistFile(dir / "p.plist", dict, format);
        const auto read = plist::readDictionary(dir / "p.plist");
        ASSERT_TRUE(read);
        const plist::Value root{plist::Value::Storage(*read)};
        EXPECT_EQ(*root.string("s"), "text");
        EXPECT_EQ(*root.find("i")->as<std::int64_t>(), -5);
        EXPECT_EQ(*root.find("r")->as<double>(), 1.5);
        EXPECT_EQ(*root.find("b")->as<bool>(), true);
        EXPECT_EQ(root.find("b")->as<std::int64_t>(), nullptr);  // a bool is never a number
        EXPECT_EQ(*root.find("d")->as<plist::Date>(), date);
        EXPECT_EQ(root.find("a")->as<plist::Array>()->size(), 2u);
        EXPECT_EQ(root.find("data")->as<plist::Data>()->bytes, std::string("\0\1", 2));
    }
}

TEST(PropertyList, MalformedOrOversizeGivesNothing) {
    TempDir dir;
    EXPECT_FALSE(plist::readFile(dir.write("bad", "<plist><dict><key>a</key>")));
    EXPECT_FALSE(plist::readFile(dir.write("empty", "")));
    EXPECT_FALSE(plist::readFile(dir / "missing"));
    EXPECT_FALSE(plist::readDictionary(
        dir.write("array", testing::encodePlist(PlistValue::Array{1}, PlistFormat::xml))));
    testing::writePlistFile(dir / "big.plist", PlistValue::Dict{{"s", std::string(2000, 'x')}});
    EXPECT_FALSE(plist::readFile(dir / "big.plist", 1000));
    EXPECT_TRUE(plist::readFile(dir / "big.plist", 4000));
    const auto size = std::filesystem::file_size(dir / "big.plist");
    EXPECT_TRUE(plist::readFile(dir / "big.plist", size));  // the limit itself is allowed
    EXPECT_FALSE(plist::readFile(dir / "big.plist", size - 1));
}

TEST(PropertyList, ReadsOnlyRegularFiles) {
    TempDir dir;
    const auto bytes = testing::encodePlist(PlistValue::Dict{{"k", "v"}}, PlistFormat::xml);
    testing::writePlistFile(dir / "folder.plist" / "Info.plist", PlistValue::Dict{{"k", "v"}});
    EXPECT_FALSE(plist::readFile(dir / "folder.plist"));
    ASSERT_EQ(::mkfifo((dir / "fifo.plist").c_str(), 0600), 0);
    EXPECT_FALSE(plist::readFile(dir / "fifo.plist"));  // refused, not waited on
    std::filesystem::create_symlink(dir.write("real.plist", bytes), dir / "link.plist");
    const auto linked = plist::readDictionary(dir / "link.plist");
    ASSERT_TRUE(linked);
    EXPECT_EQ(*linked->at("k").as<std::string>(), "v");
    EXPECT_FALSE(plist::readFile(dir.write("parent", "x") / "Info.plist"));
}

TEST(MachOFile, ReadsThirtyTwoBitSections) {
    TempDir dir;
    const auto path = dir.write("exe", testing::MachOBuilder(testing::MachOBuilder::kX86_64)
                                           .thirtyTwoBit()
                                           .section("__TEXT", "__cstring", "hello")
                                           .build());
    auto file = macho::MachOFile::open(path);
    ASSERT_TRUE(file);
    const auto table = file->slices();
    ASSERT_TRUE(table && !table->isFat);
    const auto image = file->image(table->slices.front());
    ASSERT_TRUE(image && !image->is64Bit);
    const auto sections = image->sections();
    ASSERT_TRUE(sections && sections->size() == 1);
    EXPECT_EQ(sections->front().segmentName, "__TEXT");
    EXPECT_EQ(sections->front().sectionName, "__cstring");
    EXPECT_EQ(sections->front().size, 5u);
    const auto bytes = file->read(sections->front().fileOffset, 5);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
}

}  // namespace
}  // namespace quellmark
