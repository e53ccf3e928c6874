#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QuellmarkCore/privileged/PrivilegedHelperIdentity.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/RootScriptPrologue.hpp"
#include "QuellmarkCore/security/SignedFile.hpp"
#include "QuellmarkCore/support/ShellWord.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/RootSandbox.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kSwapTeam = "ABCDE12345";
constexpr std::string_view kSwapToken = "T0K3N";

std::string swapScriptFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

PrivilegedSwapWire::Swap plainSwapRequest(std::string id = "com.example.Editor") {
    return {.bundleID = std::move(id),
            .archivePath = "/private/var/tmp/Editor.zip",
            .archiveSHA256 = std::string(64, 'a'),
            .archiveFormat = "zip",
            .payloadRelativePath = "Editor.app",
            .destinationPath = "/Applications/Editor.app",
            .owner = "root",
            .group = "wheel",
            .expectedTeamID = std::string(kSwapTeam),
            .installedVersion = BundleVersionSnapshot{"1.0", "100"},
            .payloadVersion = BundleVersionSnapshot{"2.0", "200"},
            .payloadBytes = std::nullopt};
}

std::string fixedToken() {
    return std::string(kSwapToken);
}

TEST(SwapScriptAssembly, EntriesThatCannotBeSwappedStillGetTheirBlock) {
    const std::string prologue = root_script::prologue("/");
    EXPECT_EQ(PrivilegedSwap::script(std::vector<PrivilegedSwapWire>{}, fixedToken),
              prologue + "\n");

    auto withoutTeam = plainSwapRequest();
    withoutTeam.expectedTeamID.clear();
    auto older = plainSwapRequest("com.example.Older");
    older.payloadVersion = BundleVersionSnapshot{"0.9", "90"};
    const std::string longID(201, 'x');
    auto tabbed = plainSwapRequest("com.example.\tEditor");
    tabbed.expectedTeamID.clear();
    auto tooLong = plainSwapRequest(longID);
    tooLong.expectedTeamID.clear();

    int tokensDrawn = 0;
    const std::string text = PrivilegedSwap::script(
        {PrivilegedSwapWire::swap(withoutTeam), PrivilegedSwapWire::swap(older),
         PrivilegedSwapWire::swap(tabbed), PrivilegedSwapWire::swap(tooLong)},
        [&] {
            ++tokensDrawn;
            return fixedToken();
        });
    EXPECT_EQ(tokensDrawn, 0);
    EXPECT_EQ(text, prologue + "\n" +
                        "/usr/bin/printf '%s\\n' 'QUELLMARK_FAILED com.example.Editor'\n" +
                        "/usr/bin/printf '%s\\n' 'QUELLMARK_FAILED com.example.Older'\n" +
                        "# refused: an entry arrived in a shape preparation never produces\n" +
                        "# refused: an entry arrived in a shape preparation never produces\n");
    // An older payload is refused by the block generator itself, whatever the wire check says.
    EXPECT_EQ(PrivilegedSwap::swapBlock(older, 0, "x"),
              "/usr/bin/printf '%s\\n' 'QUELLMARK_FAILED com.example.Older'");
}

TEST(SwapScriptAssembly, DiskImageOpeningMakesThePayloadsFolderOnlyForOneFolderLevel) {
    struct Case {
        std::string path;
        std::size_t preparationLines;
    };
    for (const Case& c :
         {Case{"Editor.app", 1}, Case{"Editor 2/Editor.app", 2}, Case{"a/b/Editor.app", 1}}) {
        const auto open = PrivilegedSwap::opening(ArchiveFormat::dmg, c.path);
        ASSERT_TRUE(open.has_value());
        EXPECT_EQ(open->fileName, "payload.dmg");
        EXPECT_EQ(open->preparation.size(), c.preparationLines) << c.path;
        EXPECT_THAT(open->extraction, Not(HasSubstr("hdiutil")));
    }
    EXPECT_EQ(PrivilegedSwap::opening(ArchiveFormat::dmg, "Editor 2/Editor.app")->preparation[1],
              "'/bin/mkdir' \"$quellmark_work/unpacked/\"'Editor 2'");
    EXPECT_FALSE(PrivilegedSwap::opening(ArchiveFormat::package, "Editor.app").has_value());
    EXPECT_EQ(PrivilegedSwap::opening(ArchiveFormat::tarball, "Editor.app")->fileName,
              "payload.tar");
}

TEST(SwapScriptAssembly, CanonicalScriptIsValidShellAndItsDigestIsTheIdentity) {
    const std::string canonical = PrivilegedSwap::canonicalScript();
    EXPECT_EQ(canonical, PrivilegedSwap::canonicalScript());
    EXPECT_EQ(canonical.find("@@"), std::string::npos);
    EXPECT_THAT(canonical, HasSubstr("'QUELLMARK_FAILED com.quellmark.canonical.refused'"));
    EXPECT_THAT(canonical, HasSubstr("# refused: an entry arrived in a shape"));
    EXPECT_THAT(canonical, HasSubstr("'/''.quellmark-new-2-canonical'"));
    EXPECT_THAT(canonical, HasSubstr("'/usr/sbin/installer' -pkg"));
    EXPECT_THAT(canonical, HasSubstr("quellmark_pkg_team="));

    testing::TempDir dir;
    const fs::path file = dir.write("canonical.sh", canonical);
    const fs::path digested = dir.write("digest", canonical);
    EXPECT_EQ(PrivilegedSwap::scriptIdentity(),
              signed_file::digestHex(digested, signed_file::FileDigest::sha256));
    EXPECT_EQ(std::system(("/bin/sh -n " + shellWord(file.string())).c_str()), 0);

    // The readiness checks compare against this build's identity unless told otherwise.
    PrivilegedSwap::BatchReply reply;
    reply.protocolVersion = 2;
    reply.scriptIdentity = PrivilegedSwap::scriptIdentity();
    EXPECT_TRUE(PrivilegedHelperReadiness::isCurrent(reply));
    reply.scriptIdentity = std::string(64, '0');
    EXPECT_FALSE(PrivilegedHelperReadiness::isCurrent(reply));
}

TEST(SwapScriptReport, ReadsResultLinesAndKeepsOnlyWhatMayCrossBack) {
    const auto report = PrivilegedSwap::report(
        "QUELLMARK_STEP com.a copy-archive quellmark.X1\n"
        "QUELLMARK_OK com.a\r\n"
        "QUELLMARK_NOTE com.a finder-metadata-ignored\n"
        "  QUELLMARK_FAILED com.b\n"
        "QUELLMARK_DIAGNOSTIC com.b verify-stage: codesign refused: /Users/x/secret\n"
        "QUELLMARK_UNTRUSTED Bob's Editor 2\n"
        "QUELLMARK_DIAGNOSTIC Bob's Editor 2 verify-payload\n"
        "QUELLMARK_FAILED com.c\xe2\x80\xa8QUELLMARK_DIAGNOSTIC com.c version-and-journal\n"
        "QUELLMARK_NOTE com.c finder-metadata-ignored\n"
        "QUELLMARK_DIAGNOSTIC com.a verify-payload\n"
        "QUELLMARK_OK\n"
        "QUELLMARK_OK com.d");
    const PrivilegedSwap::Outcomes outcomes{{"com.a", true},
                                            {"com.b", false},
                                            {"Bob's Editor 2", false},
                                            {"com.c", false},
                                            {"com.d", true}};
    EXPECT_EQ(report.outcomes, outcomes);
    EXPECT_EQ(report.untrusted, std::vector<std::string>{"Bob's Editor 2"});
    const PrivilegedSwap::Texts diagnostics{{"Bob's Editor 2", "verify-payload"},
                                            {"com.c", "version-and-journal"}};
    EXPECT_EQ(report.diagnostics, diagnostics);
    const PrivilegedSwap::Texts notes{{"com.a", "finder-metadata-ignored"}};
    EXPECT_EQ(report.notes, notes);
    EXPECT_TRUE(report.cutShort.empty());
}

// ---- Swap blocks run as root inside the sandbox.

// The fake codesign reads a bundle's signature from "Contents/Resources/signature" (team and
// code directory hash), so a copy carries its signature with it, as on a Mac.
constexpr std::string_view kSwapDescribeScript = R"sh(for p; do :; done
s="$p/Contents/Resources/signature"
if [ ! -f "$s" ]; then echo "$p: code object is not signed at all" >&2; exit 1; fi
printf 'Executable=%s\nIdentifier=x\nCDHash=%s\nTeamIdentifier=%s\n' "$p" \
    "$(sed -n 's/^cdhash=//p' "$s")" "$(sed -n 's/^team=//p' "$s")" >&2
exit 0
)sh";
constexpr std::string_view kSwapVerifyScript = R"sh(for p; do :; done
if [ ! -f "$p/Contents/Resources/signature" ]; then
    echo "$p: code object is not signed at all" >&2; exit 1
fi
exit 0
)sh";

class SwapBlockTest : public ::testing::Test {
  public:
    testing::TempDir dir;
    testing::RootSandbox sandbox{dir / "mac"};
    fs::path apps = sandbox.rooted("/Applications");
    fs::path destination = apps / "Editor.app";
    fs::path stageDir = apps / (".quellmark-new-0-" + std::string(kSwapToken));
    fs::path oldDir = apps / (".quellmark-old-0-" + std::string(kSwapToken));
    fs::path workGlob = sandbox.rooted("/private/var/tmp") / "quellmark.*";
    std::string bundleID = "com.example.Editor";

    void SetUp() override {
        sandbox.mac()
            .when(MacTool::codesign, "-d* *", {.script = std::string(kSwapDescribeScript)})
            .when(MacTool::codesign, "--verify* *", {.script = std::string(kSwapVerifyScript)})
            .when(MacTool::spctl, "--assess --type execute* *", {.err = "accepted\n"});
    }

    fs::path editor(const fs::path& folder, std::string_view marker, std::string_view version,
                    std::string_view build, std::string_view team, std::string_view cdhash,
                    std::string id = {}) const {
        return testing::BundleBuilder("Editor")
            .info({{"CFBundleIdentifier", id.empty() ? bundleID : id},
                   {"CFBundleShortVersionString", std::string(version)},
                   {"CFBundleVersion", std::string(build)}})
            .file("Contents/Resources/marker", std::string(marker))
            .file("Contents/Resources/signature",
                  "team=" + std::string(team) + "\ncdhash=" + std::string(cdhash) + "\n")
            .build(folder);
    }

    void installed(std::string id = {}) const {
        editor(apps, "installed", "1.0", "100", kSwapTeam, std::string(40, '1'), std::move(id));
    }

    // The payload as a gzip tarball (or an ISO standing for a disk image) inside the sandbox,
    // with a set-user-id helper inside it.
    PrivilegedSwapWire::Swap request(std::string_view team = kSwapTeam,
                                     std::string format = "tarball") const {
        const fs::path app =
            editor(dir / "payload", "staged", "2.0", "200", team, std::string(40, '2'));
        fs::permissions(app / "Contents/MacOS/Editor", fs::perms(04755));
        const bool image = format == "dmg";
        const fs::path archive = image ? testing::ArchiveBuilder(testing::ArchiveKind::iso9660)
                                             .tree(app, "Editor.app")
                                             .write(sandbox.rooted("/private/tmp/Editor.dmg"))
                                       : testing::ArchiveBuilder(testing::ArchiveKind::tar,
                                                                 testing::ArchiveCompression::gzip)
                                             .tree(app, "Editor.app")
                                             .write(sandbox.rooted("/private/tmp/Editor.tar.gz"));
        std::string digest = signed_file::digestHex(archive, signed_file::FileDigest::sha256);
        for (auto& c : digest) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return {.bundleID = bundleID,
                .archivePath = archive.string(),
                .archiveSHA256 = digest,
                .archiveFormat = std::move(format),
                .payloadRelativePath = "Editor.app",
                .destinationPath = destination.string(),
                .owner = "root",
                .group = "wheel",
                .expectedTeamID = std::string(kSwapTeam),
                .installedVersion = BundleVersionSnapshot{"1.0", "100"},
                .payloadVersion = BundleVersionSnapshot{"2.0", "200"},
                .payloadBytes = std::nullopt};
    }

    // Runs the block and reads it back as the application does.
    PrivilegedSwap::BatchReport run(const PrivilegedSwapWire& entry) const {
        const auto result =
            sandbox.run(PrivilegedSwap::script({entry}, fixedToken, sandbox.root()));
        EXPECT_EQ(result.status, 0) << result.err;
        return PrivilegedSwap::report(result.out);
    }

    // A fake codesign answer, for the last check `qmj_record` makes of the staged copy, that
    // first runs `shell`: a way to act between the journal and the gate.
    void beforeTheGate(const std::string& shell) {
        sandbox.mac().when(MacTool::codesign,
                           "--verify --deep " + (stageDir / "Editor.app").string(),
                           {.script = shell + "\nexit 0\n"});
    }

    std::string marker() const { return swapScriptFile(destination / "Contents/Resources/marker"); }
};

// A bundle id with a quote and spaces is quoted everywhere and still prints its exact line.
TEST_F(SwapBlockTest, SwapsAVerifiedPayloadAndLeavesNothingBehind) {
    bundleID = "com.example.Bob's Editor";
    installed();
    const auto result = sandbox.run(
        PrivilegedSwap::script({PrivilegedSwapWire::swap(request())}, fixedToken, sandbox.root()));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("\nQUELLMARK_OK com.example.Bob's Editor\n"));
    const auto report = PrivilegedSwap::report(result.out);
    EXPECT_EQ(report.outcomes, (PrivilegedSwap::Outcomes{{bundleID, true}}));
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_EQ(marker(), "staged");
    struct stat info {};
    ASSERT_EQ(stat((destination / "Contents/MacOS/Editor").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 06000, 0u) << "set-id bits are cleared";
    EXPECT_FALSE(fs::exists(stageDir));
    EXPECT_FALSE(fs::exists(oldDir));
    EXPECT_TRUE(fs::is_empty(sandbox.rooted("/private/var/tmp")));
    EXPECT_TRUE(fs::is_empty(root_script::journalFolder(sandbox.root())));
}

TEST_F(SwapBlockTest, DiskImageIsUnpackedNeverAttached) {
    installed();
    const auto report = run(PrivilegedSwapWire::swap(request(kSwapTeam, "dmg")));
    EXPECT_EQ(report.outcomes, (PrivilegedSwap::Outcomes{{bundleID, true}}));
    EXPECT_EQ(marker(), "staged");
    EXPECT_TRUE(sandbox.hdiutil().calls().empty());
    EXPECT_TRUE(fs::is_empty(sandbox.rooted("/private/var/tmp")));
}

struct SwapRefusalCase {
    std::string name;
    std::function<void(SwapBlockTest&, PrivilegedSwapWire::Swap&)> arrange;
    bool untrusted;
    std::string diagnostic;
};

class SwapRefusalTest : public SwapBlockTest,
                        public ::testing::WithParamInterface<SwapRefusalCase> {};

TEST_P(SwapRefusalTest, LeavesTheInstalledAppAndSaysWhere) {
    installed();
    auto entry = request();
    GetParam().arrange(*this, entry);
    const auto report = run(PrivilegedSwapWire::swap(entry));
    EXPECT_EQ(report.outcomes, (PrivilegedSwap::Outcomes{{bundleID, false}}));
    EXPECT_EQ(report.untrusted, GetParam().untrusted ? std::vector<std::string>{bundleID}
                                                     : std::vector<std::string>{});
    EXPECT_EQ(report.diagnostics, (PrivilegedSwap::Texts{{bundleID, GetParam().diagnostic}}));
    EXPECT_EQ(marker(), "installed");
    EXPECT_FALSE(fs::exists(stageDir / "Editor.app"));
    EXPECT_TRUE(fs::is_empty(sandbox.rooted("/private/var/tmp")));
    EXPECT_TRUE(fs::is_empty(root_script::journalFolder(sandbox.root())));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SwapRefusalTest,
    ::testing::Values(
        SwapRefusalCase{"HashMismatch",
                        [](SwapBlockTest&, PrivilegedSwapWire::Swap& e) {
                            e.archiveSHA256 = std::string(64, '0');
                        },
                        false, "verify-archive"},
        SwapRefusalCase{"Untrusted",
                        [](SwapBlockTest& t, PrivilegedSwapWire::Swap&) {
                            t.sandbox.mac().when(MacTool::spctl, "--assess --type execute* *",
                                                 {.err = "rejected\n", .exitCode = 3});
                        },
                        true, "verify-payload"},
        SwapRefusalCase{
            "PayloadOfAnotherTeam",
            [](SwapBlockTest& t, PrivilegedSwapWire::Swap& e) { e = t.request("ZZZZZ99999"); },
            false, "verify-identity"},
        SwapRefusalCase{"DestinationCarriesAnotherId",
                        [](SwapBlockTest& t, PrivilegedSwapWire::Swap&) {
                            fs::remove_all(t.destination);
                            t.installed("com.example.Other");
                        },
                        false, "verify-identity"},
        SwapRefusalCase{"DestinationOfAnotherTeam",
                        [](SwapBlockTest& t, PrivilegedSwapWire::Swap&) {
                            fs::remove_all(t.destination);
                            t.editor(t.apps, "installed", "1.0", "100", "OTHER12345",
                                     std::string(40, '1'));
                        },
                        false, "verify-identity"},
        SwapRefusalCase{"InstalledVersionMoved",
                        [](SwapBlockTest&, PrivilegedSwapWire::Swap& e) {
                            e.installedVersion = BundleVersionSnapshot{"1.0", "99"};
                        },
                        false,
                        "version-and-journal: the installed copy reports 1.0 (100), expected "
                        "1.0 (99)"},
        SwapRefusalCase{"GateAlreadyTaken",
                        [](SwapBlockTest& t, PrivilegedSwapWire::Swap&) {
                            t.beforeTheGate("for w in " +
                                            shellWord(t.workGlob.parent_path().string()) +
                                            "/quellmark.*; do mkdir \"$w/gate\"; done");
                        },
                        false, "version-and-journal"},
        SwapRefusalCase{"FirstRenameFails",
                        [](SwapBlockTest& t, PrivilegedSwapWire::Swap&) {
                            t.beforeTheGate("rmdir " + shellWord(t.oldDir.string()) + " && : > " +
                                            shellWord(t.oldDir.string()));
                        },
                        false, "move-original"}),
    [](const auto& info) { return info.param.name; });

// ---- Package blocks.

// The fake pkgutil and spctl read what they say about a package from the package itself: the
// team it is signed by and whether Gatekeeper accepts it.
constexpr std::string_view kPackageSignatureScript = R"sh(for p; do :; done
t=$(sed -n 's/^team=//p' "$p")
if [ -z "$t" ]; then printf 'Package "payload.pkg":\n   Status: no signature\n'; exit 1; fi
printf 'Package "payload.pkg":\n   Status: signed by a developer certificate issued by Apple for distribution\n'
printf '   Certificate Chain:\n    1. Developer ID Installer: Example Ltd (%s)\n' "$t"
printf '    2. Developer ID Certification Authority\n    3. Apple Root CA\n'
exit 0
)sh";
constexpr std::string_view kPackageAssessScript = R"sh(for p; do :; done
if grep -q '^gatekeeper=refuses' "$p"; then echo "$p: rejected" >&2; exit 3; fi
echo "$p: accepted" >&2
exit 0
)sh";

TEST_F(SwapBlockTest, PackagesInOneBatchAreInstalledOnlyWhenTrustedAndOfTheExpectedTeam) {
    sandbox.mac()
        .when(MacTool::pkgutil, "--check-signature *",
              {.script = std::string(kPackageSignatureScript)})
        .when(MacTool::spctl, "--assess --type install* *",
              {.script = std::string(kPackageAssessScript)});
    struct Case {
        std::string id;
        std::optional<std::string> expectedTeam;
        std::string contents;
        bool installed;
    };
    const std::vector<Case> cases{
        {"com.example.Trusted", "ABCDE12345", "team=ABCDE12345\n", true},
        {"com.example.NoTeamAsked", std::nullopt, "team=OTHER12345\n", true},
        {"com.example.OtherTeam", "ABCDE12345", "team=OTHER12345\n", false},
        {"com.example.Refused", std::nullopt, "team=ABCDE12345\ngatekeeper=refuses\n", false},
        {"com.example.Unsigned", std::nullopt, "no signature\n", false},
    };
    std::vector<PrivilegedSwapWire> entries;
    for (const auto& c : cases) {
        const fs::path package = sandbox.rooted("/private/tmp") / (c.id + ".pkg");
        std::ofstream(package, std::ios::binary) << c.contents;
        entries.push_back(PrivilegedSwapWire::pkg(
            {c.id, package.string(),
             signed_file::digestHex(package, signed_file::FileDigest::sha256), c.expectedTeam,
             std::nullopt}));
    }
    const auto result = sandbox.run(PrivilegedSwap::script(entries, fixedToken, sandbox.root()));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out,
                HasSubstr("QUELLMARK_STEP com.example.Trusted check-package quellmark-pkg."));
    const auto report = PrivilegedSwap::report(result.out);
    std::vector<std::string> untrusted;
    for (const auto& c : cases) {
        EXPECT_EQ(report.outcomes.at(c.id), c.installed) << c.id;
        if (!c.installed) {
            untrusted.push_back(c.id);
        }
    }
    EXPECT_EQ(report.untrusted, untrusted);
    EXPECT_TRUE(report.diagnostics.empty());
    const auto calls = sandbox.mac().calls(MacTool::installer);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], "-pkg");
    EXPECT_EQ(calls[0][3], sandbox.root().string());
    EXPECT_TRUE(fs::is_empty(sandbox.rooted("/private/var/tmp")));
}

}  // namespace
}  // namespace quellmark
