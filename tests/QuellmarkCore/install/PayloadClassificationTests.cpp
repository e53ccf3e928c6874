// What an unpacked download is against the application it should replace, and whether an
// install moved the version forward.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/InstallOutcome.hpp"
#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"

namespace quellmark {
namespace {

const Payload kReplacement{Payload::Replacement{}};
const Payload kVendorInstaller{Payload::VendorInstaller{}};
Payload mismatch(std::string found) { return {Payload::Mismatch{std::move(found)}}; }

// Bundles "read" from a table, with the scanner's own companion-utility rule.
Payload::BundleReader readerOf(std::map<std::string, Payload::ReadBundle> bundles,
                               std::vector<std::string>* reads = nullptr) {
    return {[bundles = std::move(bundles), reads](const std::filesystem::path& path)
                -> std::optional<Payload::ReadBundle> {
                if (reads != nullptr) {
                    reads->push_back(path.string());
                }
                const auto found = bundles.find(path.string());
                if (found == bundles.end()) {
                    return std::nullopt;
                }
                return found->second;
            },
            &AppScanner::isCompanionUtility};
}

TEST(PayloadClassify, EachKindOfPayload) {
    struct Row {
        std::string path;
        std::optional<Payload::ReadBundle> bundle;
        std::string expected;
        Payload answer;
    };
    const std::string editor = "com.example.editor";
    const std::string i4jA = "com.install4j.1234-5678-9012-3456.12";
    const std::vector<Row> rows = {
        {"/dl/Editor Installer.app", Payload::ReadBundle{editor, "Editor"}, editor, kReplacement},
        {"/dl/Install Editor.app", Payload::ReadBundle{"com.example.editor-installer", "Install"},
         editor, kVendorInstaller},
        {"/dl/Editor.app", Payload::ReadBundle{"com.example.editor.uninstaller", "Editor"}, editor,
         mismatch("com.example.editor.uninstaller")},
        {"/dl/Uninstall Editor.app", Payload::ReadBundle{"com.example.setup", "x"}, editor,
         mismatch("com.example.setup")},
        {"/dl/Helper.app", Payload::ReadBundle{"com.ex-ample.setup", "Helper"}, editor,
         kVendorInstaller},
        {"/dl/Helper.app", Payload::ReadBundle{"org.example.setup", "Helper"}, editor,
         mismatch("org.example.setup")},
        {"/dl/Helper.app", Payload::ReadBundle{"com.example.helper", "Helper"}, editor,
         mismatch("com.example.helper")},
        {"/dl/SETUP Editor.app", Payload::ReadBundle{"com.example.helper", "Helper"}, editor,
         kVendorInstaller},
        {"/dl/Editor.app", std::nullopt, editor, mismatch("unreadable")},
        // install4j: the shared namespace counts only with the same application number.
        {"/dl/Updater.app", Payload::ReadBundle{"com.install4j.1234-5678-9012-3456.99", "U"}, i4jA,
         kVendorInstaller},
        {"/dl/Updater.app", Payload::ReadBundle{"com.install4j.1234-5678-9012-3457.12", "U"}, i4jA,
         mismatch("com.install4j.1234-5678-9012-3457.12")},
        {"/dl/Updater.app", Payload::ReadBundle{"com.install4j.12a4-5678-9012-3456.1", "U"}, i4jA,
         mismatch("com.install4j.12a4-5678-9012-3456.1")},
        // The hint is looked for only in the own part after "com.install4j.".
        {"/dl/Tool.app", Payload::ReadBundle{"com.install4j.1234-5678-9012-3456.99", "Tool"}, i4jA,
         mismatch("com.install4j.1234-5678-9012-3456.99")},
        {"/dl/Tool.app", Payload::ReadBundle{"com.install4j.1234-5678-9012-3456.setup", "Tool"},
         i4jA, kVendorInstaller},
    };
    for (const auto& row : rows) {
        std::map<std::string, Payload::ReadBundle> table;
        if (row.bundle) {
            table.emplace(row.path, *row.bundle);
        }
        EXPECT_EQ(Payload::classify(row.path, row.expected, readerOf(table)), row.answer)
            << row.path << " " << (row.bundle ? row.bundle->id : "-");
    }
}

TEST(PayloadClassify, APackageIsAVendorInstallerUnread) {
    std::vector<std::string> reads;
    EXPECT_EQ(Payload::classify("/dl/Editor.PKG", "com.example.editor", readerOf({}, &reads)),
              kVendorInstaller);
    EXPECT_TRUE(reads.empty());
    // Without a reader nothing can be read, which is a mismatch, never a pass.
    EXPECT_EQ(Payload::classify("/dl/Editor.app", "com.example.editor", {}),
              mismatch("unreadable"));
}

TEST(PayloadClassify, SharesVendor) {
    struct Row {
        std::string a;
        std::string b;
        bool shares;
    };
    const std::vector<Row> rows = {
        {"com.example.editor", "com.example.setup", true},
        {"COM.Example.Editor", "com.ex-ample.setup", true},
        {"com.example.editor", "org.example.setup", false},
        {"com.example", "com.example.setup", true},
        {"com..example.editor", "com.example.setup", true},  // empty parts are dropped
        {"example", "example", false},
        {"com.-.a", "com.-.b", false},  // nothing is left of the vendor
        {"com.install4j.1234-5678-9012-3456.1", "com.install4j.1234-5678-9012-3456.2", true},
        {"com.install4j.1234-5678-9012-3456.1", "com.install4j.1234-5678-9012-3457.1", false},
        {"com.install4j.a", "com.install4j.b", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Payload::sharesVendor(row.a, row.b), row.shares) << row.a << " " << row.b;
    }
}

TEST(PayloadClassify, MismatchReasons) {
    EXPECT_EQ(Payload::mismatchReason("com.other.app", "com.example.editor"),
              "downloaded bundle is com.other.app, not com.example.editor");
    EXPECT_EQ(Payload::mismatchReason("com.install4j.1234-5678-9012-3457.1",
                                      "com.install4j.1234-5678-9012-3456.1"),
              "the download carries a different bundle identifier, and every app built with "
              "install4j starts its identifier the same way, so Quellmark cannot confirm it is the "
              "same app and will not swap it in");
}

TEST(PayloadClassify, Install4jApplicationNumbers) {
    EXPECT_EQ(Payload::install4jApplication("COM.INSTALL4J.1234-5678-9012-3456.12"),
              "1234-5678-9012-3456");
    for (const std::string bad :
         {"com.install4j.1234-5678-9012-3456", "com.install4j.1234-5678-9012.1",
          "com.install4j.1234-5678-9012-345.1", "org.install4j.1234-5678-9012-3456.1",
          "com.install4j.1234-5678-9012-3456-.1", "com.install4j.١٢٣٤-5678-9012-3456.1"}) {
        EXPECT_FALSE(Payload::install4jApplication(bad)) << bad;
    }
}

TEST(InstallOutcome, VersionAdvanced) {
    struct Row {
        std::string from, to, fromBuild, toBuild;
        bool advanced;
    };
    const std::vector<Row> rows = {
        {"1.0", "1.1", "", "", true},
        {"1.1", "1.0", "", "", false},
        {"1.0", "1.0", "100", "101", true},
        {"1.0", "1.0", "101", "100", false},
        {"1.0", "1.0", "", "", false},
        {"1.0", "1.0", "100", "", false},
        {"1.0", "", "100", "200", false},
        {"1.0", "1.0.0", "7", "7", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(InstallOutcome::versionAdvanced(row.from, row.to, row.fromBuild, row.toBuild),
                  row.advanced)
            << row.from << "(" << row.fromBuild << ") -> " << row.to << "(" << row.toBuild << ")";
    }
}

}  // namespace
}  // namespace quellmark
