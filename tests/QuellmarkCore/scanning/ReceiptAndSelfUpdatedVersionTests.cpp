#include <gtest/gtest.h>

#include <chrono>

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/models/PackageReceiptVersion.hpp"
#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/MachOBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::BundleBuilder;
using testing::MachOBuilder;
using testing::PlistValue;
using testing::TempDir;

const PlistValue::Date kMay = PlistValue::Date(1714560000s);

void receipt(TempDir& dir, const std::string& file, const std::string& identifier,
             const std::string& version, std::optional<PlistValue::Date> date,
             testing::PlistFormat format = testing::PlistFormat::xml) {
    PlistValue::Dict dict{{"PackageIdentifier", identifier}, {"PackageVersion", version}};
    if (date) {
        dict["InstallDate"] = *date;
    }
    testing::writePlistFile(dir / "receipts" / file, dict, format);
}

TEST(PackageReceiptVersion, ReceiptsFolderIsInsideThePlatformRoot) {
    TempDir root;
    paths::setRootForTesting(root.path());
    const auto folder = PackageReceiptVersion::receiptsFolder();
    paths::setRootForTesting(std::nullopt);
    EXPECT_EQ(folder, root / "var/db/receipts");
}

TEST(PackageReceiptVersion, TakesTheLatestQualifyingReceipt) {
    const PackageReceiptRule prefixRule{"org.fuse-t.fskit.", "Applications/fuse-t.app"};
    struct Row {
        const char* name;
        std::function<void(TempDir&)> receipts;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"same_date_newer_version",
         [](TempDir& d) {
             receipt(d, "org.fuse-t.fskit.core.plist", "org.fuse-t.fskit.core", "1.0.2", kMay);
             receipt(d, "org.fuse-t.fskit.ui.plist", "org.fuse-t.fskit.ui", "1.0.10", kMay,
                     testing::PlistFormat::binary);
         },
         "1.0.10"},
        {"later_date_wins_over_newer_version",
         [](TempDir& d) {
             receipt(d, "org.fuse-t.fskit.a.plist", "org.fuse-t.fskit.a", "2.0", kMay);
             receipt(d, "org.fuse-t.fskit.b.plist", "org.fuse-t.fskit.b", " 1.5 ", kMay + 1h);
         },
         "1.5"},
        {"undated_loses",
         [](TempDir& d) {
             receipt(d, "org.fuse-t.fskit.a.plist", "org.fuse-t.fskit.a", "9.0", std::nullopt);
             receipt(d, "org.fuse-t.fskit.b.plist", "org.fuse-t.fskit.b", "1.0", kMay);
         },
         "1.0"},
        {"identifier_inside_must_match",
         [](TempDir& d) { receipt(d, "org.fuse-t.fskit.a.plist", "com.other.pkg", "3.0", kMay); },
         std::nullopt},
        {"file_name_must_match",
         [](TempDir& d) {
             receipt(d, "org.fuse-t.other.plist", "org.fuse-t.fskit.a", "3.0", kMay);
             receipt(d, "org.fuse-t.fskit.a.bom", "org.fuse-t.fskit.a", "3.0", kMay);
         },
         std::nullopt},
        {"unreadable_and_incomparable_skipped",
         [](TempDir& d) {
             d.write("receipts/org.fuse-t.fskit.bad.plist", "not a plist");
             receipt(d, "org.fuse-t.fskit.x.plist", "org.fuse-t.fskit.x", "unknown", kMay);
             receipt(d, "ORG.FUSE-T.FSKIT.Y.PLIST", "Org.Fuse-T.FSKit.Y", "4.1", std::nullopt);
         },
         "4.1"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        row.receipts(dir);
        EXPECT_EQ(PackageReceiptVersion::installedVersion(
                      prefixRule, dir / "Applications/Fuse-T.app/", dir / "receipts", dir.path()),
                  row.expected)
            << row.name;
    }
}

TEST(PackageReceiptVersion, ExactIdentifierAndPlaceAreRequired) {
    TempDir dir;
    const PackageReceiptRule exact{"es.gob.afirma", "Applications/Autofirma.app"};
    receipt(dir, "es.gob.afirma.plist", "es.gob.afirma", "1.8.2", kMay);
    receipt(dir, "es.gob.afirma.extra.plist", "es.gob.afirma.extra", "9.9", kMay + 1h);
    const auto read = [&](const std::filesystem::path& app, const std::filesystem::path& volume) {
        return PackageReceiptVersion::installedVersion(exact, app, dir / "receipts", volume);
    };
    EXPECT_EQ(read(dir / "Applications/Autofirma.app", dir.path()), "1.8.2");
    EXPECT_FALSE(read(dir / "Applications/Tools/Autofirma.app", dir.path()));
    EXPECT_FALSE(read(dir / "Volumes/Other/Applications/Autofirma.app", dir.path()));
    EXPECT_FALSE(PackageReceiptVersion::installedVersion(exact, dir / "Applications/Autofirma.app",
                                                         dir / "missing", dir.path()));
}

TEST(SelfUpdatedVersion, NewestReleaseFileNewerThanTheStatedVersion) {
    TempDir dir;
    for (const char* name : {"obsidian-1.8.10.asar", "obsidian-1.7.7.asar", "obsidian-.asar",
                             "obsidian-x.asar", "other-9.0.asar", "obsidian-2.0.zip"}) {
        dir.write(std::string("support/obsidian/") + name, "");
    }
    using Running = SelfUpdatedVersion::Running;
    const auto run = [&](std::string_view id, std::string_view stated) {
        return SelfUpdatedVersion::running(id, stated, std::nullopt, dir / "support",
                                           PayloadArchitecture::arm64);
    };
    EXPECT_EQ(run("md.obsidian", "1.8.9"), (Running{"1.8.10", std::nullopt}));
    EXPECT_EQ(run("MD.Obsidian", ""), (Running{"1.8.10", std::nullopt}));
    EXPECT_FALSE(run("md.obsidian", "1.8.10"));
    EXPECT_FALSE(run("com.example.app", "0.1"));

    TempDir same;
    same.write("support/obsidian/obsidian-1.8.9.asar", "");
    EXPECT_FALSE(SelfUpdatedVersion::running("md.obsidian", "1.8.9", std::nullopt, same / "support",
                                             PayloadArchitecture::x86_64));
}

TEST(SelfUpdatedVersion, WebexUpgradesFolderFollowsTheLauncherArchitecture) {
    TempDir dir;
    const auto upgrade = [&](const std::string& folder, const std::string& inner,
                             PlistValue::Dict info) {
        BundleBuilder("Webex")
            .info(std::move(info))
            .build(dir / "support/Cisco Spark" / folder / inner);
    };
    upgrade("Webexteams_upgrades_arm", "44.1",
            {{"CFBundleIdentifier", "Cisco-Systems.Spark"},
             {"CFBundleShortVersionString", "44.1.0"},
             {"CFBundleVersion", "44.1.0.300"}});
    upgrade(
        "Webexteams_upgrades", "44.2",
        {{"CFBundleIdentifier", "cisco-systems.spark"}, {"CFBundleShortVersionString", "44.2.0"}});
    upgrade("Webexteams_upgrades", "44.9",
            {{"CFBundleIdentifier", "cisco-systems.spark"}, {"CFBundleShortVersionString", ""}});
    upgrade(
        "Webexteams_upgrades", ".hidden",
        {{"CFBundleIdentifier", "cisco-systems.spark"}, {"CFBundleShortVersionString", "99.0"}});
    upgrade("Webexteams_upgrades", "other",
            {{"CFBundleIdentifier", "com.other"}, {"CFBundleShortVersionString", "98.0"}});

    const auto intelOnly = BundleBuilder("IntelWebex")
                               .set("CFBundleExecutable", "Webex")
                               .executable("Webex", MachOBuilder(MachOBuilder::kX86_64).build())
                               .build(dir / "apps");
    const auto universal =
        BundleBuilder("Webex")
            .executable("Webex",
                        MachOBuilder::fat(
                            {{MachOBuilder::kX86_64, MachOBuilder(MachOBuilder::kX86_64).build()},
                             {MachOBuilder::kArm64, MachOBuilder().build()}}))
            .build(dir / "apps");
    const auto unreadable = BundleBuilder("Script").build(dir / "apps");

    using Running = SelfUpdatedVersion::Running;
    const auto run = [&](std::optional<std::filesystem::path> launcher, std::int32_t cpu) {
        return SelfUpdatedVersion::running("cisco-systems.spark", "43.0", launcher, dir / "support",
                                           cpu);
    };
    const Running arm{"44.1.0", "44.1.0.300"};
    const Running plain{"44.2.0", std::nullopt};
    EXPECT_EQ(run(universal, PayloadArchitecture::arm64), arm);
    EXPECT_EQ(run(std::nullopt, PayloadArchitecture::arm64), arm);
    EXPECT_EQ(run(unreadable, PayloadArchitecture::arm64), arm);
    EXPECT_EQ(run(intelOnly, PayloadArchitecture::arm64), plain);
    EXPECT_EQ(run(universal, PayloadArchitecture::x86_64), plain);
}

TEST(PayloadArchitecture, SlicesInHeader) {
    using Types = PayloadArchitecture::CpuTypes;
    const auto header = [](const std::string& bytes) {
        return PayloadArchitecture::slicesInHeader(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    EXPECT_EQ(header(MachOBuilder().build()), Types{PayloadArchitecture::arm64});
    EXPECT_EQ(header(MachOBuilder(MachOBuilder::kX86_64).thirtyTwoBit().build()),
              Types{PayloadArchitecture::x86_64});
    const std::string fat = MachOBuilder::fat({{MachOBuilder::kX86_64, MachOBuilder().build()},
                                               {MachOBuilder::kArm64, MachOBuilder().build()}},
                                              true);
    EXPECT_EQ(header(fat), (Types{PayloadArchitecture::arm64, PayloadArchitecture::x86_64}));
    EXPECT_FALSE(header(fat.substr(0, 20)));  // the second entry is cut off
    EXPECT_FALSE(header(MachOBuilder::fatHeader({})));
    EXPECT_FALSE(header("#!/bin/sh\n"));
    EXPECT_FALSE(header(std::string("\xFE\xED\xFA\xCF\x01\x00\x00\x0C", 8)));  // big-endian
    EXPECT_FALSE(header("\xCF\xFA"));
}

}  // namespace
}  // namespace quellmark
