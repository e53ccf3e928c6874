#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

class BatchPreparationTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    testing::FakeMacTools mac{dir / "mac"};
    fs::path scratch = dir / "scratch";

    void SetUp() override { fs::create_directories(scratch); }

    fs::path bundle(const fs::path& folder, const std::string& id, const std::string& version) {
        return testing::BundleBuilder("Editor")
            .info({{"CFBundleIdentifier", id},
                   {"CFBundleShortVersionString", version},
                   {"CFBundleVersion", version}})
            .build(folder);
    }

    // An app entry whose inspected payload is signed by `team` (unsigned when empty).
    PrivilegedSwap::BatchEntry app(const std::string& name, const std::string& team,
                                   const std::string& payloadVersion = "2.0") {
        const fs::path installed =
            bundle(dir / "Applications" / name, "com.example." + name, "1.0");
        const fs::path payload =
            bundle(dir / "payloads" / name, "com.example." + name, payloadVersion);
        if (team.empty()) {
            mac.unsignedCode(payload);
        } else {
            mac.signedCode(payload, {.identifier = "com.example." + name, .team = team});
        }
        return PrivilegedSwap::BatchEntry::swap({.bundleID = "com.example." + name,
                                                 .archive = dir / (name + ".zip"),
                                                 .format = ArchiveFormat::zip,
                                                 .archiveSHA256 = std::string(64, 'a'),
                                                 .payloadRelativePath = "Editor.app",
                                                 .payloadForInspection = payload,
                                                 .destination = installed,
                                                 .backup = dir / "backups" / (name + ".zip"),
                                                 .owner = "root",
                                                 .group = "wheel"});
    }

    std::vector<fs::path> snapshots() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(scratch)) {
            found.push_back(entry.path());
        }
        return found;
    }
};

TEST_F(BatchPreparationTest, PreparesRequestsWithTheTeamTheVersionsAndTheSizes) {
    const fs::path package = dir / "Tool.pkg";
    std::ofstream(package) << "package bytes";
    const auto batch = PrivilegedSwap::prepare(
        {app("Editor", "ABCDE12345"),
         PrivilegedSwap::BatchEntry::pkg(
             {"com.example.Tool", package, std::string(64, 'b'), std::nullopt})},
        scratch, SignatureTools::over(mac.tools()));

    ASSERT_EQ(batch.entries.size(), 2u);
    const auto& swap = std::get<PrivilegedSwapWire::Swap>(batch.entries[0].request);
    EXPECT_EQ(swap.expectedTeamID, "ABCDE12345");
    EXPECT_EQ(swap.installedVersion, (BundleVersionSnapshot{"1.0", "1.0"}));
    EXPECT_EQ(swap.payloadVersion, (BundleVersionSnapshot{"2.0", "2.0"}));
    EXPECT_GT(swap.payloadBytes.value_or(0), 0);
    EXPECT_TRUE(batch.entries[0].isWellFormed());
    const auto& pkg = std::get<PrivilegedSwapWire::Package>(batch.entries[1].request);
    EXPECT_EQ(pkg.payloadBytes, 13);

    ASSERT_EQ(snapshots(), std::vector<fs::path>{batch.scratch});
    EXPECT_TRUE(batch.scratch.filename().string().starts_with("quellmark-snapshots-"));
    struct stat info {};
    ASSERT_EQ(stat(batch.scratch.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    batch.discardPayloads();
    EXPECT_TRUE(snapshots().empty());
}

TEST_F(BatchPreparationTest, OneRefusedEntryRefusesTheBatchAndLeavesNothing) {
    struct Case {
        std::string name;
        PrivilegedSwapErrorKind kind;
    };
    for (const Case& c : {Case{"unsigned", PrivilegedSwapErrorKind::unsignedPayload},
                          Case{"older", PrivilegedSwapErrorKind::invalidVersionBaseline}}) {
        SCOPED_TRACE(c.name);
        const auto refused =
            c.name == "unsigned" ? app("Second", "") : app("Second", "ABCDE12345", "0.9");
        try {
            PrivilegedSwap::prepare(
                {app("First", "ABCDE12345"), refused, app("Third", "ABCDE12345")}, scratch,
                SignatureTools::over(mac.tools()));
            ADD_FAILURE() << "the batch was prepared";
        } catch (const PrivilegedSwap::EntryRefusal& refusal) {
            EXPECT_EQ(refusal.bundleID(), "com.example.Second");
            try {
                std::rethrow_exception(refusal.error());
            } catch (const PrivilegedSwapError& error) {
                EXPECT_EQ(error.kind(), c.kind);
            }
        }
        EXPECT_TRUE(snapshots().empty());
        fs::remove_all(dir / "Applications");
        fs::remove_all(dir / "payloads");
    }
}

TEST_F(BatchPreparationTest, ScriptOfEntriesKeepsAFailedLineForASwapWithoutATeam) {
    auto entry = app("Editor", "ABCDE12345");
    int tokens = 0;
    const std::string text =
        PrivilegedSwap::script(std::vector<PrivilegedSwap::BatchEntry>{entry}, [&] {
            ++tokens;
            return std::string("T");
        });
    EXPECT_EQ(tokens, 0);
    EXPECT_TRUE(
        text.ends_with("\n/usr/bin/printf '%s\\n' 'QUELLMARK_FAILED com.example.Editor'\n"));
}

}  // namespace
}  // namespace quellmark
