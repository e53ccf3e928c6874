// The batch entries root is asked to act on: which texts and paths are safe enough to become a
// script block, and the strict decoding of a request body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"

namespace quellmark {
namespace {

PrivilegedSwapWire::Swap goodSwap() {
    return {"com.example.App",
            "/private/var/tmp/dl/App.zip",
            std::string(64, 'a'),
            "zip",
            "App.app",
            "/Applications/App.app",
            "first.last-2",
            "staff",
            "ABCDE12345",
            BundleVersionSnapshot{"1.0", "100"},
            BundleVersionSnapshot{"1.1", "110"},
            1234};
}

PrivilegedSwapWire::Package goodPackage() {
    return {"com.example.Tool", "/private/var/tmp/dl/Tool.pkg", std::string(64, 'F'), "ABCDE12345",
            std::nullopt};
}

TEST(SwapWirePaths, AbsoluteRelativeAndPlainTextRules) {
    struct Case {
        std::string path;
        bool absolute;
    };
    const std::vector<Case> absolutes = {
        {"/Applications/App.app", true},
        {"/Applications//App.app", true},
        {"/", false},
        {"", false},
        {"Applications/App.app", false},
        {"/Applications/../etc", false},
        {"/Applications/./App.app", false},
        {"/Apps/\tApp.app", false},
        {"/" + std::string(1023, 'a'), true},
        {"/" + std::string(1024, 'a'), false},
        // Characters, not bytes: 1,023 two-byte letters after the slash are still 1,024 characters.
        {"/" + [] {
             std::string s;
             for (int i = 0; i < 1023; ++i) s += "\xC3\xA9";
             return s;
         }(),
         true},
    };
    for (const auto& c : absolutes) {
        EXPECT_EQ(PrivilegedSwapWire::isSafeAbsolutePath(c.path), c.absolute) << c.path.substr(0, 40);
    }

    struct Relative {
        std::string path;
        bool safe;
    };
    const std::vector<Relative> relatives = {
        {"Name.APP", true},          {"Payload/Name.app", true}, {"/Name.app", false},
        {"Name.app/", false},        {"a//Name.app", false},     {"a/b/Name.app", false},
        {"./Name.app", false},       {"Name", false},            {"../Name.app", false},
        {std::string(251, 'a') + ".app", true}, {std::string(252, 'a') + ".app", false},
    };
    for (const auto& c : relatives) {
        EXPECT_EQ(PrivilegedSwapWire::isSafeRelativePath(c.path), c.safe) << c.path.substr(0, 40);
    }

    EXPECT_TRUE(PrivilegedSwapWire::isPlainText("", 0));
    EXPECT_TRUE(PrivilegedSwapWire::isPlainText("e\xCC\x81", 1));  // one character, two scalars
    EXPECT_FALSE(PrivilegedSwapWire::isPlainText("ab", 1));
    EXPECT_FALSE(PrivilegedSwapWire::isPlainText("a\x7F", 5));
    EXPECT_FALSE(PrivilegedSwapWire::isPlainText("a\nb", 5));
    EXPECT_FALSE(PrivilegedSwapWire::isPlainText("\xFF\xFE", 5));  // not UTF-8
}

TEST(SwapWireWellFormed, SwapRulesEachRefuseAlone) {
    EXPECT_TRUE(PrivilegedSwapWire::swap(goodSwap()).isWellFormed());

    struct Case {
        const char* what;
        void (*change)(PrivilegedSwapWire::Swap&);
        bool wellFormed;
    };
    const std::vector<Case> cases = {
        {"zip named, dmg declared", [](auto& s) { s.archiveFormat = "dmg"; }, false},
        {"package never swaps", [](auto& s) { s.archiveFormat = "package"; s.archivePath = "/t/A.pkg"; }, false},
        {"unknown format", [](auto& s) { s.archiveFormat = "rar"; }, false},
        {"tarball by .tgz", [](auto& s) { s.archiveFormat = "tarball"; s.archivePath = "/t/A.TGZ"; }, true},
        {"archive path relative", [](auto& s) { s.archivePath = "dl/App.zip"; }, false},
        {"payload under two folders", [](auto& s) { s.payloadRelativePath = "a/b/App.app"; }, false},
        {"installed version absent", [](auto& s) { s.installedVersion.reset(); }, false},
        {"both versions empty", [](auto& s) { s.installedVersion = BundleVersionSnapshot{}; s.payloadVersion = BundleVersionSnapshot{}; }, true},
        {"tab in a build", [](auto& s) { s.payloadVersion->build = "1\t2"; }, false},
        {"older payload", [](auto& s) { s.payloadVersion = BundleVersionSnapshot{"0.9", "200"}; }, false},
        {"same version, older build", [](auto& s) { s.payloadVersion = BundleVersionSnapshot{"1.0", "99"}; }, false},
        {"empty bundle id", [](auto& s) { s.bundleID.clear(); }, false},
        {"bundle id with line feed", [](auto& s) { s.bundleID = "com.example\nApp"; }, false},
        {"short digest", [](auto& s) { s.archiveSHA256 = std::string(63, 'a'); }, false},
        {"digest not hex", [](auto& s) { s.archiveSHA256 = std::string(64, 'g'); }, false},
        {"destination at the root", [](auto& s) { s.destinationPath = "/App.app"; }, false},
        {"destination .APP", [](auto& s) { s.destinationPath = "/Applications/App.APP"; }, false},
        {"destination doubled slash", [](auto& s) { s.destinationPath = "/Applications//App.app"; }, true},
        {"owner _www", [](auto& s) { s.owner = "_www"; }, true},
        {"owner with space", [](auto& s) { s.owner = "first last"; }, false},
        {"group not ASCII", [](auto& s) { s.group = "st\xC3\xA4" "ff"; }, false},
        {"team of 33", [](auto& s) { s.expectedTeamID = std::string(33, 'A'); }, false},
        {"team with hyphen", [](auto& s) { s.expectedTeamID = "ABCDE-1234"; }, false},
        {"negative size ignored", [](auto& s) { s.payloadBytes = -5; }, true},
    };
    for (const auto& c : cases) {
        auto swap = goodSwap();
        c.change(swap);
        EXPECT_EQ(PrivilegedSwapWire::swap(swap).isWellFormed(), c.wellFormed) << c.what;
    }
}

TEST(SwapWireWellFormed, PackageRules) {
    EXPECT_TRUE(PrivilegedSwapWire::pkg(goodPackage()).isWellFormed());
    auto mpkg = goodPackage();
    mpkg.packagePath = "/tmp/Tool.MPKG";
    mpkg.expectedTeamID.reset();
    EXPECT_TRUE(PrivilegedSwapWire::pkg(mpkg).isWellFormed());

    auto emptyTeam = goodPackage();
    emptyTeam.expectedTeamID = "";
    EXPECT_FALSE(PrivilegedSwapWire::pkg(emptyTeam).isWellFormed());
    auto notPackage = goodPackage();
    notPackage.packagePath = "/tmp/Tool.dmg";
    EXPECT_FALSE(PrivilegedSwapWire::pkg(notPackage).isWellFormed());
    auto dotInFolder = goodPackage();
    dotInFolder.packagePath = "/tmp/a.pkg/Tool";
    EXPECT_FALSE(PrivilegedSwapWire::pkg(dotInFolder).isWellFormed());
    auto escaping = goodPackage();
    escaping.packagePath = "/tmp/../Tool.pkg";
    EXPECT_FALSE(PrivilegedSwapWire::pkg(escaping).isWellFormed());
}

TEST(SwapWireCoding, RoundTripAndStrictDecoding) {
    auto bare = goodSwap();
    bare.installedVersion.reset();
    bare.payloadBytes.reset();
    const std::vector<PrivilegedSwapWire> batch = {PrivilegedSwapWire::swap(goodSwap()),
                                                   PrivilegedSwapWire::pkg(goodPackage()),
                                                   PrivilegedSwapWire::swap(bare)};
    const auto body = privileged_batch::encode(batch);
    EXPECT_EQ(body.find("null"), std::string::npos) << "absent optionals are left out";
    EXPECT_EQ(privileged_batch::decode(body), batch);
    EXPECT_EQ(batch[1].bundleID(), "com.example.Tool");

    // A "pkg" entry that also carries a "swap" object is a package; nulls read as absent.
    const auto mixed = privileged_batch::decode(
        R"([{"kind":"pkg","swap":{},"pkg":{"bundleID":"b","packagePath":"/t/x.pkg",)"
        R"("archiveSHA256":"aa","expectedTeamID":null,"extra":1}}])");
    ASSERT_TRUE(mixed);
    EXPECT_EQ((*mixed)[0], PrivilegedSwapWire::pkg({"b", "/t/x.pkg", "aa", std::nullopt, std::nullopt}));

    const std::string good = R"({"kind":"pkg","pkg":{"bundleID":"b","packagePath":"/p.pkg","archiveSHA256":"a"}})";
    for (const std::string bad : {
             R"({"kind":"zip","pkg":{"bundleID":"b","packagePath":"/p.pkg","archiveSHA256":"a"}})",
             R"({"pkg":{"bundleID":"b","packagePath":"/p.pkg","archiveSHA256":"a"}})",
             R"({"kind":"swap","pkg":{"bundleID":"b","packagePath":"/p.pkg","archiveSHA256":"a"}})",
             R"({"kind":"pkg","pkg":{"bundleID":null,"packagePath":"/p.pkg","archiveSHA256":"a"}})",
             R"({"kind":"pkg","pkg":{"bundleID":1,"packagePath":"/p.pkg","archiveSHA256":"a"}})",
             R"({"kind":"pkg","pkg":{"bundleID":"b","packagePath":"/p.pkg","archiveSHA256":"a","payloadBytes":"9"}})",
             R"({"kind":"pkg","pkg":"b"})",
         }) {
        EXPECT_FALSE(privileged_batch::decode("[" + good + "," + bad + "]")) << bad;
    }
    EXPECT_TRUE(privileged_batch::decode("[" + good + "]"));
    EXPECT_TRUE(privileged_batch::decode("[]"));
    EXPECT_FALSE(privileged_batch::decode(good));
    EXPECT_FALSE(privileged_batch::decode("[not json"));
}

TEST(SwapWireCoding, VersionSnapshotNeedsBothKeys) {
    const std::string start = R"([{"kind":"swap","swap":{"bundleID":"b","archivePath":"/a.zip","archiveSHA256":"a",)"
                              R"("archiveFormat":"zip","payloadRelativePath":"A.app","destinationPath":"/x/A.app",)"
                              R"("owner":"o","group":"g","expectedTeamID":"T","installedVersion":)";
    EXPECT_TRUE(privileged_batch::decode(start + R"({"marketing":"1","build":""}}}])"));
    EXPECT_FALSE(privileged_batch::decode(start + R"({"marketing":"1"}}}])"));
}

}  // namespace
}  // namespace quellmark
