// The packed IP-to-country table: parsing, integrity, lookups, address text, and the shipped file.
#include "QuellmarkCore/connections/IPCountryTable.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/QuellmarkCore/connections/IPCountryTableFixture.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::PackedCountryTable;

IPCountryTable parsedCountryTable(const PackedCountryTable& spec) {
    auto table = IPCountryTable::fromPacked(spec.bytes());
    if (!table) {
        throw std::runtime_error("the test table does not parse");
    }
    return *table;
}

TEST(IPCountryTable, ParsesTheHeaderAndRecordsTheOffsets) {
    const auto table = parsedCountryTable({});
    EXPECT_EQ(table.codes, (std::vector<std::string>{"ZZ", "US", "DE", "JP"}));
    EXPECT_EQ(table.countryCodes(), (std::vector<std::string>{"US", "DE", "JP"}));
    EXPECT_EQ(table.ipv4RangeCount, 5U);
    EXPECT_EQ(table.ipv6RangeCount, 4U);
    EXPECT_EQ(table.sourceMonth, "2026-06");
    EXPECT_EQ(table.v4Starts, 28U + 8);
    EXPECT_EQ(table.v4Indexes, 36U + 20);
    EXPECT_EQ(table.v6Starts, 56U + 5);
    EXPECT_EQ(table.v6Indexes, 61U + 32);
    EXPECT_EQ(table.packed.size(), 28U + 2 * 4 + 5 * 5 + 9 * 4);
    EXPECT_TRUE(table.integrityProblems().empty());
}

TEST(IPCountryTable, RejectsMalformedTables) {
    const auto good = PackedCountryTable{}.bytes();
    auto longer = good;
    longer.push_back(0);
    auto shorter = good;
    shorter.pop_back();
    const auto withHeader = [](auto change) {
        PackedCountryTable spec;
        change(spec);
        return spec.bytes();
    };
    // Counts written into an otherwise sound table's header.
    const auto withCount = [&good](std::size_t offset, std::uint32_t value) {
        auto bytes = good;
        if (bytes.size() < offset + 4) {
            return bytes;  // a header this short cannot hold the count; the cases below say so
        }
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"one byte longer", longer},
        {"one byte shorter", shorter},
        {"C 0", withCount(8, 0)},
        {"C 257", withCount(8, 257)},
        {"C 0 with a matching length", withHeader([](auto& s) { s.codes.clear(); })},
        {"C 257 with a matching length",
         withHeader([](auto& s) { s.codes.assign(257, std::string("AA")); })},
        {"N4 0", withHeader([](auto& s) { s.v4.clear(); })},
        {"N6 0", withHeader([](auto& s) { s.v6.clear(); })},
        {"version 2", withHeader([](auto& s) { s.version = 2; })},
        {"version 0", withHeader([](auto& s) { s.version = 0; })},
        {"magic", withHeader([](auto& s) { s.magic = "QMIQ"; })},
        {"a code that is not ASCII", withHeader([](auto& s) { s.codes[1] = "\xC3\x9C"; })},
        {"a month that is not ASCII", withHeader([](auto& s) { s.month = "2026-\xE9"; })},
        {"27 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 27)},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(IPCountryTable::fromPacked(c.bytes)) << c.name;
    }
    // 256 codes is the most a one-byte index can reach.
    EXPECT_TRUE(IPCountryTable::fromPacked(
        withHeader([](auto& s) { s.codes.assign(256, std::string("AA")); })));
}

TEST(IPCountryTable, ReadsTheSourceMonthUpToItsFirstNul) {
    for (const auto& [month, expected] :
         std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                          {"ABCDEFGH", "ABCDEFGH"},
                                                          {"2026-06", "2026-06"},
                                                          {std::string("ab\0cd", 5), "ab"}}) {
        PackedCountryTable spec;
        spec.month = month;
        EXPECT_EQ(parsedCountryTable(spec).sourceMonth, expected) << month;
    }
}

TEST(IPCountryTable, PlacesAKeyInTheRangeWithTheGreatestStartNotAboveIt) {
    const auto table = parsedCountryTable({});
    const struct {
        const char* address;
        std::optional<std::string> expected;
    } cases[] = {
        {"7.255.255.255", std::nullopt},  // start - 1 of US: the index-0 range before it
        {"8.0.0.0", "US"},                // a range's start belongs to it
        {"8.8.7.255", "US"},
        {"8.8.8.0", "DE"},
        {"8.8.8.255", "DE"},
        {"8.8.9.0", "US"},
        {"8.255.255.255", "US"},
        {"9.0.0.0", std::nullopt},  // index 0 gives none, never "ZZ"
        {"223.255.255.255", std::nullopt},
        {"::ffff:8.8.8.8", "DE"},    // IPv4-mapped
        {"64:ff9b::8.8.8.8", "DE"},  // NAT64
        {"64:ff9b::808:800", "DE"},
        {"2001:200::1", "JP"},
        {"2001:200::ffff:ffff:ffff:ffff", "JP"},  // the same /64
        {"2001:1ff:ffff:ffff::1", std::nullopt},
        {"2a00:1450:4001:80b::200e", "DE"},
        {"2a00:1451::1", std::nullopt},
        {"192.168.1.10", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.countryCode(c.address), c.expected) << c.address;
    }
}

TEST(IPCountryTable, GivesNoneBelowTheFirstStartAndForIndexesPastTheCodes) {
    PackedCountryTable spec;
    spec.v4 = {{0x08000000, 1}, {0x08080800, 7}};
    spec.v6 = {{0x2001000000000000ULL, 1}};
    const auto table = parsedCountryTable(spec);
    EXPECT_EQ(table.countryCode("7.255.255.255"), std::nullopt);
    EXPECT_EQ(table.countryCode("8.0.0.1"), "US");
    EXPECT_EQ(table.countryCode("8.8.8.8"), std::nullopt);
    EXPECT_EQ(table.countryCode("2001:200::1"), "US");
    EXPECT_EQ(table.countryCode("2000::1"), std::nullopt);
    EXPECT_EQ(table.integrityProblems(),
              (std::vector<std::string>{"IPv4 does not begin at zero",
                                        "IPv4 has 1 ranges with no listed country",
                                        "IPv6 does not begin at zero"}));
}

TEST(IPCountryTable, ReportsEachIntegrityProblemOnce) {
    PackedCountryTable spec;
    spec.codes = {"ZZ", "us", "D1"};
    spec.v4 = {{0, 0}, {5, 1}, {5, 2}, {3, 1}};
    spec.v6 = {{0, 0}, {10, 9}, {10, 1}};
    EXPECT_EQ(parsedCountryTable(spec).integrityProblems(),
              (std::vector<std::string>{"us is not a country code", "D1 is not a country code",
                                        "IPv4 has 2 starts out of order",
                                        "IPv6 has 1 starts out of order",
                                        "IPv6 has 1 ranges with no listed country"}));
    spec.codes = {"US", "DE"};
    spec.v4 = {{0, 1}};
    spec.v6 = {{0, 1}};
    EXPECT_EQ(parsedCountryTable(spec).integrityProblems(),
              (std::vector<std::string>{"index 0 is not the no-country code"}));
}

TEST(IPCountryTable, LoadsAnXzFileAndRefusesWhatIsNotOneWholeStream) {
    testing::TempDir dir;
    const auto write = [&dir](const char* name, const std::vector<std::uint8_t>& bytes) {
        const auto path = dir.path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const auto compressed = testing::xzCompressed(PackedCountryTable{}.bytes());
    const auto loaded = IPCountryTable::load(write("good.bin", compressed));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->countryCode("8.8.8.8"), "DE");

    auto trailing = compressed;
    trailing.push_back(0x42);
    const auto cut = std::vector<std::uint8_t>(compressed.begin(), compressed.end() - 4);
    EXPECT_FALSE(IPCountryTable::load(write("trailing.bin", trailing)));
    EXPECT_FALSE(IPCountryTable::load(write("cut.bin", cut)));
    EXPECT_FALSE(IPCountryTable::load(write("plain.bin", PackedCountryTable{}.bytes())));
    EXPECT_FALSE(IPCountryTable::load(dir.path() / "absent.bin"));
    // Decompresses but does not parse.
    PackedCountryTable wrongVersion;
    wrongVersion.version = 2;
    EXPECT_FALSE(
        IPCountryTable::load(write("version.bin", testing::xzCompressed(wrongVersion.bytes()))));
}

TEST(IPAddressBits, ReadsAddressTextAsInetPtonDoes) {
    EXPECT_EQ(IPAddressBits::parse("1.2.3.4"), IPAddressBits::v4(0x01020304));
    EXPECT_EQ(IPAddressBits::parse("2001:db8::ff00:42:8329"),
              IPAddressBits::v6(0x20010DB800000000ULL, 0x0000FF0000428329ULL));
    EXPECT_EQ(IPAddressBits::parse("fe80::1%en0"), IPAddressBits::v6(0xFE80000000000000ULL, 1));
    EXPECT_EQ(IPAddressBits::parse("::ffff:8.8.8.8"), IPAddressBits::v6(0, 0x0000FFFF08080808ULL));
    for (const auto* text : {"%en0", "", " 1.2.3.4", "1.2.3", "1.2.3.256", "example.com",
                             "01.2.3.4", "2001:db8::1::2", "[::1]"}) {
        EXPECT_EQ(IPAddressBits::parse(text), std::nullopt) << text;
    }
}

TEST(IPAddressBits, TellsPublicAddresses) {
    const struct {
        const char* address;
        bool isPublic;
    } cases[] = {
        {"8.8.8.8", true},
        {"1.0.0.1", true},
        {"0.1.2.3", false},
        {"10.0.0.1", false},
        {"100.64.0.1", false},
        {"100.63.255.255", true},
        {"100.128.0.0", true},
        {"127.0.0.1", false},
        {"169.254.1.1", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.0", true},
        {"192.0.0.8", false},
        {"192.0.1.1", true},
        {"192.0.2.1", false},
        {"192.168.1.10", false},
        {"198.18.0.1", false},
        {"198.19.255.255", false},
        {"198.20.0.0", true},
        {"198.51.100.7", false},
        {"203.0.113.9", false},
        {"223.255.255.255", true},
        {"224.0.0.251", false},
        {"240.0.0.1", false},
        {"255.255.255.255", false},
        {"2a00:1450:4001:80b::200e", true},
        {"3fff::1", true},
        {"4000::1", false},
        {"1fff::1", false},
        {"fe80::1%en0", false},
        {"fd00::1", false},
        {"ff02::1", false},
        {"2001:db8::1", false},
        {"2001::1", false},
        {"2001:1::1", true},
        {"2002::1", false},
        {"::", false},
        {"::1", false},
        {"::8.8.8.8", false},  // the old IPv4-compatible form
        {"::ffff:8.8.8.8", true},
        {"::ffff:10.0.0.1", false},
        {"64:ff9b::8.8.8.8", true},
        {"64:ff9b::10.0.0.1", false},
        {"64:ff9b::1:0:0:1", false},
        {"::1:0:0:1", false},  // upper half of low neither 0 nor ffff, high not global
    };
    for (const auto& c : cases) {
        const auto bits = IPAddressBits::parse(c.address);
        ASSERT_TRUE(bits) << c.address;
        EXPECT_EQ(bits->isPublic(), c.isPublic) << c.address;
    }
}

TEST(IPCountryTable, TheShippedTableIsSoundAndPlacesPublicAddresses) {
    ASSERT_TRUE(IPCountryTable::bundledURL());
    const auto table = IPCountryTable::loadBundled();
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->integrityProblems().empty());
    EXPECT_EQ(table->codes.front(), "ZZ");
    EXPECT_GT(table->countryCodes().size(), 200U);
    EXPECT_EQ(table->sourceMonth.size(), 7U) << table->sourceMonth;
    EXPECT_EQ(table->countryCode("8.8.8.8"), "US");
    EXPECT_EQ(table->countryCode("::ffff:8.8.8.8"), "US");
    EXPECT_EQ(table->countryCode("2001:200::1"), "JP");
    EXPECT_EQ(table->countryCode("10.0.0.1"), std::nullopt);
}

}  // namespace
}  // namespace quellmark
