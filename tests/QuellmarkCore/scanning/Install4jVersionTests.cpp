#include "QuellmarkCore/scanning/Install4jVersion.hpp"

#include <gtest/gtest.h>

#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::BundleBuilder;
using testing::PlistValue;
using testing::TempDir;

plist::Value value(plist::Value::Storage storage) {
    return plist::Value(std::move(storage));
}

std::string params(const std::string& id, const std::string& version) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><config><general applicationId=")" + id +
           R"(" applicationVersion=")" + version + R"("/></config>)";
}

TEST(Install4jVersion, InstallationRootFollowsTheBaseFolder) {
    const std::filesystem::path bundle = "/Apps/Tool/Tool.app";
    struct Row {
        plist::Dictionary plist;
        std::optional<std::filesystem::path> root;
    };
    const Row rows[] = {
        {{{"i4j.baseDir", value(std::string("$APP_PACKAGE/../.."))}}, "/Apps"},
        {{{"i4j.baseDir", value(std::string("$APP_PACKAGE"))}}, "/Apps/Tool/Tool.app"},
        {{{"i4j.baseDir", value(std::string(".."))}}, "/Apps"},
        {{{"i4j.baseDir", value(std::string("./"))}}, "/Apps/Tool"},
        {{{"i4j.baseDir", value(std::string("../lib"))}}, std::nullopt},
        {{{"i4j.baseDir", value(std::string(".."))}, {"i4j.inSingleBundle", value(true)}},
         std::nullopt},
        {{{"i4j.baseDir", value(std::int64_t{1})}, {"i4j.launcherDir", value(std::string(""))}},
         "/Apps/Tool/Tool.app/Contents/Resources/app"},
        {{}, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Install4jVersion::installationRoot(bundle, row.plist), row.root);
    }
}

TEST(Install4jVersion, ParametersFileFallsBackToTheBundleAndMustExist) {
    TempDir dir;
    const auto bundle = dir / "Tool.app";
    const plist::Dictionary single{{"i4j.baseDir", value(std::string(".."))},
                                   {"i4j.inSingleBundle", value(true)}};
    EXPECT_FALSE(Install4jVersion::parametersFile(bundle, single));
    const plist::Dictionary plain;
    EXPECT_FALSE(Install4jVersion::parametersFile(bundle, plain));
    dir.write("Tool.app/Contents/Resources/app/.install4j/i4jparams.conf", "<config/>");
    const auto expected = bundle / "Contents/Resources/app/.install4j/i4jparams.conf";
    EXPECT_EQ(Install4jVersion::parametersFile(bundle, single), expected);
    // Without recorded places, however the bundle's path is written.
    for (const auto& written :
         {bundle, bundle / "", dir / "." / "Tool.app", dir / "Other" / ".." / "Tool.app"}) {
        EXPECT_EQ(Install4jVersion::parametersFile(written, plain), expected) << written;
    }
}

TEST(Install4jVersion, ReadsTheGeneralElementOfAConfigRoot) {
    using Record = Install4jVersion::ApplicationRecord;
    struct Row {
        const char* name;
        std::string xml;
        std::optional<Record> expected;
    };
    const Row rows[] = {
        {"plain", params(" 1234-5678 ", "2024.1 (Build 7)"),
         Record{"1234-5678", "2024.1 (Build 7)"}},
        {"root_not_config",
         R"(<install><general applicationId="a" applicationVersion="1"/></install>)", std::nullopt},
        {"general_too_deep",
         R"(<config><x><general applicationId="a" applicationVersion="1"/></x></config>)",
         std::nullopt},
        {"second_general_not_read",
         R"(<config><general applicationId="a"/><general applicationId="b" applicationVersion="2"/></config>)",
         std::nullopt},
        {"broken_after_general",
         R"(<config><general applicationId="a" applicationVersion="1.0"/><unclosed>)",
         Record{"a", "1.0"}},
        {"blank_id", params("  ", "1.0"), std::nullopt},
        {"entities_not_expanded",
         R"(<!DOCTYPE config [<!ENTITY v "9.9">]><config><general applicationId="a" applicationVersion="&v;"/></config>)",
         std::nullopt},
        {"external_entity_not_fetched",
         R"(<!DOCTYPE config [<!ENTITY v SYSTEM "file:///etc/hostname">]><config><general applicationId="a" applicationVersion="&v;"/></config>)",
         std::nullopt},
        {"not_xml", "garbage", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto record = Install4jVersion::applicationRecordInParameters(row.xml);
        if (row.expected || !record) {
            EXPECT_EQ(record, row.expected) << row.name;
        } else {
            // An unexpandable entity may leave the attribute empty, never filled from outside.
            EXPECT_TRUE(record->version.empty()) << row.name << ": " << record->version;
        }
    }
}

TEST(Install4jVersion, VersionTextRules) {
    EXPECT_TRUE(Install4jVersion::isPlainNumber("2024"));
    EXPECT_TRUE(Install4jVersion::isPlainNumber("10.0.3"));
    EXPECT_FALSE(Install4jVersion::isPlainNumber("2024.1 (Build 5)"));
    EXPECT_FALSE(Install4jVersion::isPlainNumber("1..2"));
    EXPECT_FALSE(Install4jVersion::isPlainNumber(""));

    EXPECT_EQ(Install4jVersion::bundleShortVersion("2024.1"), "2024.1.0");
    EXPECT_EQ(Install4jVersion::bundleShortVersion("1.02.3.4"), "1.2.3");
    EXPECT_EQ(Install4jVersion::bundleShortVersion("7"), "7.0.0");
    EXPECT_EQ(Install4jVersion::bundleShortVersion("3.1-beta"), "3.0.0");
    EXPECT_EQ(Install4jVersion::bundleShortVersion("99999999999999999999.2"), "0.2.0");
    EXPECT_EQ(Install4jVersion::bundleShortVersion(".."), "0.0.0");

    struct Row {
        const char* text;
        std::optional<std::string> expected;
    };
    for (const Row& row :
         {Row{"2.3.1", "2.3.1"}, Row{" 2.3.1-b_4 ", "2.3.1-b_4"}, Row{"Build (2.3.1)", "2.3.1"},
          Row{"Version 2 (2.3.1)", std::nullopt}, Row{"Beta ( 2.3 )", std::nullopt},
          Row{"2024.1 (Build 7)", std::nullopt}, Row{"Build (2.3) (4)", std::nullopt},
          Row{"(2.3)", std::nullopt}, Row{"Bêta (1.0)", "1.0"}, Row{"v2.0", std::nullopt}}) {
        EXPECT_EQ(Install4jVersion::readableVersion(row.text), row.expected) << row.text;
    }
    for (const Row& row : {Row{"Version 2.3.1", "2.3.1"}, Row{"build\t7.0 extra", "7.0"},
                           Row{"Release 2.3", std::nullopt}, Row{"Version", std::nullopt},
                           Row{"Version x2", std::nullopt}}) {
        EXPECT_EQ(Install4jVersion::readableVersionInLine(row.text), row.expected) << row.text;
    }
}

// A bundle in dir/Tool with its installation root beside it ("i4j.baseDir" = ".").
struct Install4jApp {
    TempDir dir;
    std::filesystem::path bundle;

    Install4jApp(std::string stated, std::string recordedVersion, std::string id = "tool-id",
                 std::optional<std::string> launcherLine = std::nullopt) {
        BundleBuilder builder("Tool");
        builder.info({{"CFBundleIdentifier", "com.example.tool"},
                      {"CFBundleShortVersionString", stated},
                      {"i4j.appId", " tool-id "},
                      {"i4j.baseDir", "."}});
        if (launcherLine) {
            builder.file("Contents/Resources/i4jlauncher.config",
                         "1=x\r\n10118=" + *launcherLine + "\r\n");
        }
        bundle = builder.build(dir / "Tool");
        dir.write("Tool/.install4j/i4jparams.conf", params(id, recordedVersion));
    }
};

TEST(Install4jVersion, RecordedVersionOfABundle) {
    struct Row {
        const char* name;
        std::string stated;
        std::string recorded;
        std::string id;
        std::optional<std::string> line;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"build_in_parentheses", "2.3.1", "Build (2.3.1)", "tool-id", {}, std::nullopt},
        {"padded_short_version", "2.3.0", "2.3", "tool-id", {}, std::nullopt},  // plain number
        {"record_with_suffix", "2.3.0", "2.3.0-rc1", "tool-id", {}, "2.3.0-rc1"},
        {"stated_equals_record", "Build (2.3.1)", "Build (2.3.1)", "tool-id", {}, "2.3.1"},
        {"id_differs_in_case", "2.3.0", "2.3.0-rc1", "TOOL-ID", {}, std::nullopt},
        {"stated_does_not_match", "2.4.0", "2.3.0-rc1", "tool-id", {}, std::nullopt},
        {"line_only", "2024.1 (Build 7)", "2024.1 (Build 7)", "tool-id", "Version 2024.1.7",
         "2024.1.7"},
        {"no_line_no_reading", "2024.0.0", "2024.1 (Build 7)", "tool-id", {}, std::nullopt},
        {"line_agrees", "2.3.0", "2.3.0-rc1", "tool-id", "Version 2.3.0-rc1", "2.3.0-rc1"},
        {"line_disagrees", "2.3.0", "2.3.0-rc1", "tool-id", "Version 2.4", std::nullopt},
        {"bad_line_keeps_record", "2.3.0", "2.3.0-rc1", "tool-id", "nonsense", "2.3.0-rc1"},
    };
    for (const Row& row : rows) {
        Install4jApp app(row.stated, row.recorded, row.id, row.line);
        EXPECT_EQ(Install4jVersion::recordedVersion(app.bundle), row.expected) << row.name;
    }
}

TEST(Install4jVersion, UntrustedFilesAreCapped) {
    Install4jApp app("2.3.0", "2.3.0-rc1");
    // A blank identifier in Info.plist gives nothing.
    plist::Dictionary blank{{"i4j.appId", value(std::string("  "))},
                            {"CFBundleShortVersionString", value(std::string("2.3.0"))},
                            {"i4j.baseDir", value(std::string("."))}};
    EXPECT_FALSE(Install4jVersion::recordedVersion(app.bundle, blank));

    // A launcher configuration one byte over its limit is not read.
    std::string config = "10118=Version 2.3.0-rc1\n";
    config.resize(Install4jVersion::kMaxLauncherConfigBytes, '#');
    app.dir.write("Tool/Tool.app/Contents/Resources/i4jlauncher.config", config);
    EXPECT_EQ(Install4jVersion::versionLine(app.bundle), "Version 2.3.0-rc1");
    config.push_back('#');
    app.dir.write("Tool/Tool.app/Contents/Resources/i4jlauncher.config", config);
    EXPECT_FALSE(Install4jVersion::versionLine(app.bundle));

    // Only the first 64 KiB of the parameters file are read.
    std::string padded =
        "<config>" + std::string(70000, ' ') +
        R"(<general applicationId="tool-id" applicationVersion="2.3.0-rc1"/></config>)";
    app.dir.write("Tool/.install4j/i4jparams.conf", padded);
    EXPECT_FALSE(Install4jVersion::recordedVersion(app.bundle));
}

}  // namespace
}  // namespace quellmark
