// The version a flat package declares for an installed application: real packages written by
// libarchive, read with the scanner's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QuellmarkCore/scanning/PackagedAppVersionReading.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FlatPackageBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {

void PrintTo(const PackagedAppVersion::Reading& reading, std::ostream* out) {
    *out << PackagedAppVersion::noteLine(reading, "id", "p.pkg");
}

namespace {

namespace fs = std::filesystem;
using testing::FlatPackageBuilder;
using testing::PackageBundle;
using Reading = PackagedAppVersion::Reading;

constexpr const char* kPackagedEditor = "com.example.editor";

InstalledApp packagedInstalled(const std::string& bundleID, const fs::path& path = "/nowhere.app") {
    InstalledApp app;
    app.id = bundleID;
    app.bundleID = bundleID;
    app.name = "Editor";
    app.path = Url::fileUrl(path);
    app.shortVersion = "2.0";
    app.buildVersion = "200";
    return app;
}

Reading packagedUnknown(std::string reason) {
    return Reading{Reading::Unknown{std::move(reason)}};
}
Reading packagedVersion(std::string marketing, std::string build) {
    return Reading{Reading::Version{{std::move(marketing), std::move(build)}}};
}

std::string packageInfoOf(const std::vector<PackageBundle>& bundles) {
    return FlatPackageBuilder::packageInfo("com.example.editor.pkg", "2.1", bundles);
}

TEST(PackagedAppVersionReading, ReadsTheOneVersionAPackageDeclares) {
    testing::TempDir dir;
    const PackageBundle v210{kPackagedEditor, "2.1", "210"};
    const PackageBundle v211{kPackagedEditor, "2.1", "211"};
    struct Row {
        const char* name;
        std::optional<std::string> distribution;
        std::string packageInfo;
        Reading expected;
    };
    const std::vector<Row> rows = {
        {"only a PackageInfo", std::nullopt, packageInfoOf({v210}), packagedVersion("2.1", "210")},
        {"the same version in both documents",
         FlatPackageBuilder::distributionXml("Editor", {"com.example.editor.pkg"}, {v210}),
         packageInfoOf({v210}), packagedVersion("2.1", "210")},
        {"two builds of one version",
         FlatPackageBuilder::distributionXml("Editor", {"com.example.editor.pkg"}, {v211}),
         packageInfoOf({v210}),
         packagedUnknown(
             "the package names com.example.editor in 2 versions: 2.1 (211), 2.1 (210)")},
        {"a bundle element without versions", std::nullopt,
         packageInfoOf({{kPackagedEditor, "", ""}, {"com.example.helper", "9.0", "900"}}),
         packagedUnknown("the package names no version for com.example.editor")},
        {"only a build", std::nullopt, packageInfoOf({{kPackagedEditor, "", "210"}}),
         packagedVersion("", "210")},
        {"an identifier in another case", std::nullopt,
         packageInfoOf({{"com.example.Editor", "2.1", "210"}}),
         packagedUnknown("the package names no version for com.example.editor")},
        {"a Distribution that is not XML", "<installer-gui-script><bundle",
         packageInfoOf({{"com.example.other", "1.0", "1"}}),
         packagedUnknown("the package names no version for com.example.editor (not XML: "
                         "Distribution)")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FlatPackageBuilder builder;
        if (row.distribution) {
            builder.distribution(*row.distribution).component("Editor.pkg", row.packageInfo);
        } else {
            builder.topLevelComponent(row.packageInfo);
        }
        const auto package = builder.write(dir / "Editor.pkg");
        EXPECT_EQ(packaged_app_version::read(package, packagedInstalled(kPackagedEditor)),
                  row.expected);
        fs::remove(package);
    }
}

TEST(PackagedAppVersionReading, PackageDocumentsNeverReadALocalFile) {
    testing::TempDir dir;
    // Were the entity read, the PackageInfo would name a second, newer version.
    const auto secret = dir.write(
        "secret.xml", R"(<bundle id="com.example.editor" CFBundleShortVersionString="9.9" )"
                      R"(CFBundleVersion="990"/>)");
    const auto hostile = FlatPackageBuilder::withExternalEntity(
        packageInfoOf({{kPackagedEditor, "2.1", "210"}}), "file://" + secret.string());
    const auto package = FlatPackageBuilder().topLevelComponent(hostile).write(dir / "E.pkg");
    EXPECT_EQ(packaged_app_version::read(package, packagedInstalled(kPackagedEditor)),
              packagedVersion("2.1", "210"));

    // A document whose only bundle element would come from the file names none.
    const auto onlyEntity = FlatPackageBuilder::withExternalEntity(
        FlatPackageBuilder::packageInfo("com.example.editor.pkg", "2.1", {}),
        "file://" + secret.string());
    const auto bare = FlatPackageBuilder().topLevelComponent(onlyEntity).write(dir / "B.pkg");
    EXPECT_EQ(packaged_app_version::read(bare, packagedInstalled(kPackagedEditor)),
              packagedUnknown("the package names no version for com.example.editor"));
}

TEST(PackagedAppVersionReading, TheScannersOwnRulesAnswerBeforeThePackageIsOpened) {
    testing::TempDir dir;
    const auto missing = dir / "missing.pkg";
    const auto launcher = testing::BundleBuilder("Tool")
                              .set("CFBundleIdentifier", "com.example.tool")
                              .set("i4j.appId", "1234-5678")
                              .build(dir.path());
    struct Row {
        const char* name;
        InstalledApp installed;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"a version file", packagedInstalled("com.roon.Roon"),
         "the scanner reads this app's version from a file inside it"},
        {"an assembly", packagedInstalled("com.osx.sonarr.tv"),
         "the scanner reads this app's version from an assembly inside it"},
        {"a package receipt", packagedInstalled("org.fuset.fskit-srv"),
         "the scanner reads this app's version from its package's receipt"},
        {"an install4j identifier", packagedInstalled("com.install4j.1234-5678-9012-3456.1"),
         "the scanner reads this install4j app's version from its installation"},
        {"an install4j launcher", packagedInstalled("com.example.tool", launcher),
         "the scanner reads this install4j app's version from its installation"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(packaged_app_version::read(missing, row.installed), packagedUnknown(row.reason));
    }
    EXPECT_FALSE(packaged_app_version::scannerRule(packagedInstalled(kPackagedEditor)));
}

TEST(PackagedAppVersionReading, APackageOfASeparateProductIsNamedAsSuch) {
    testing::TempDir dir;
    const auto pro = FlatPackageBuilder()
                         .topLevelComponent(packageInfoOf({{"com.adobe.Acrobat.Pro", "24.1", "1"}}))
                         .write(dir / "Acrobat.pkg");
    const Reading other{Reading::AnotherProduct{"com.adobe.Acrobat.Pro"}};
    EXPECT_EQ(packaged_app_version::read(pro, packagedInstalled("com.adobe.Reader")), other);
    // An application without separate products reads the package as usual.
    EXPECT_EQ(packaged_app_version::read(pro, packagedInstalled(kPackagedEditor)),
              packagedUnknown("the package names no version for com.example.editor"));
    const auto reader = FlatPackageBuilder()
                            .topLevelComponent(packageInfoOf({{"com.adobe.Reader", "24.1", "9"}}))
                            .write(dir / "Reader.pkg");
    EXPECT_EQ(packaged_app_version::read(reader, packagedInstalled("com.adobe.Reader")),
              packagedVersion("24.1", "9"));
}

TEST(PackagedAppVersionReading, WhatIsNoReadablePackageGivesItsReason) {
    testing::TempDir dir;
    const auto installed = packagedInstalled(kPackagedEditor);
    EXPECT_EQ(packaged_app_version::read(dir.write("zip.pkg", "PK\x03\x04" + std::string(60, '\0')),
                                         installed),
              packagedUnknown("not a flat package"));
    const testing::RawXar lying{.toc = testing::RawXar::table(""), .headerSize = 27};
    EXPECT_EQ(packaged_app_version::read(dir.write("lying.pkg", lying.bytes()), installed),
              packagedUnknown("unreadable package: header size 27"));
    const auto empty = FlatPackageBuilder().member("Resources/x", "x").write(dir / "Empty.pkg");
    EXPECT_EQ(packaged_app_version::read(empty, installed),
              packagedUnknown("the package has no Distribution or PackageInfo stored in a way "
                              "Quellmark reads"));
}

TEST(PackagedAppVersionReading, TheLogLineSaysWhatWasFound) {
    const fs::path package = "/staging/app/Editor.pkg";
    EXPECT_EQ(PackagedAppVersion::noteLine(packagedVersion("2.1", "210"), kPackagedEditor, package),
              "package Editor.pkg installs com.example.editor 2.1 (210)");
    EXPECT_EQ(PackagedAppVersion::noteLine(packagedUnknown("not a flat package"), kPackagedEditor,
                                           package),
              "package Editor.pkg gives no version for com.example.editor, so it is not checked "
              "before it runs: not a flat package");
    EXPECT_EQ(PackagedAppVersion::noteLine(Reading{Reading::AnotherProduct{"com.other"}},
                                           kPackagedEditor, package),
              "package Editor.pkg installs com.other, a separate product from com.example.editor, "
              "so it is never run for it");
    EXPECT_EQ(packagedVersion("1", "2").version(), (BundleVersionSnapshot{"1", "2"}));
    EXPECT_FALSE(packagedUnknown("x").version());
}

}  // namespace
}  // namespace quellmark
