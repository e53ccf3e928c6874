// Sharing one reading of a bundle's signature among the checks of one bundle reading: the shared
// probes answer exactly as probes that read afresh for every question, a reading reuses what it
// read, and the next reading sees what changed on disk, even where decodings are remembered by
// content across readings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/SignatureReading.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/CodeSigningFixtures.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using namespace quellmark::testing;
using Path = std::filesystem::path;

constexpr std::int32_t kArm64CpuType = 0x0100000C;

void writeSignatureFile(const Path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class SharedSignatureReading : public ::testing::Test {
  protected:
    TempDir dir;
    SigningChain developerID{{kDeveloperIdIntermediateMarker}, {kDeveloperIdLeafMarker}};
    SigningChain development{{}, {kDevelopmentLeafMarker}};
    SigningChain testFlight{{}, {kTestFlightLeafMarker}};
    SigningChain plain{{}, {}};
    StaticCodeSignatureReader reader{
        {developerID.rootFile(), development.rootFile(), testFlight.rootFile(), plain.rootFile()}};

    std::string executable(const SigningChain& chain, const std::string& team) const {
        return signedExecutable(
            codeSignatureBlob(CodeSignatureSpec().withTeam(team).signedBy(chain)));
    }
    std::string receipt() const {
        return developerID.signEmbedding(der(0x31, receiptAttribute(16, derInteger(5))));
    }
    static BundleBuilder app(const std::string& name, const std::string& bytes) {
        return BundleBuilder(name)
            .set("CFBundleIdentifier", "com.example." + name)
            .set("CFBundleExecutable", name)
            .executable(name, bytes);
    }
};

TEST_F(SharedSignatureReading, ProbesOfOneReadingAnswerAsProbesThatReadAfresh) {
    struct Row {
        const char* name;
        Path bundle;
        bool hasMASReceipt;
        bool isTestFlightBuild;
        bool isDevelopmentBuild;
        bool hasNoSigningIdentity;
    };
    const Path apps = dir / "Applications";
    // A wrapped application whose inner bundle carries a TestFlight signature of its own: the
    // TestFlight question is asked of the inner bundle, never answered from the outer one.
    const Path wrapped = BundleBuilder("Wrapped")
                             .withoutInfo()
                             .withoutExecutable()
                             .file("Wrapper/iTunesMetadata.plist", "meta")
                             .build(apps);
    app("Inner", executable(testFlight, "TF")).build(wrapped / "Wrapper");
    writePlistFile(wrapped / "Wrapper/Inner.app/Info.plist",
                   PlistValue::Dict{{"CFBundleIdentifier", "com.example.wrapped"}});
    const std::vector<Row> rows = {
        {"store copy", app("Store", executable(plain, "T")).receipt(receipt()).build(apps), true,
         false, false, false},
        {"developer id with a receipt",
         app("DevID", executable(developerID, "T")).receipt(receipt()).build(apps), false, false,
         false, false},
        {"testflight", app("Flight", executable(testFlight, "T")).receipt(receipt()).build(apps),
         true, true, false, false},
        {"development", app("Dev", executable(development, "DEV1")).build(apps), false, false, true,
         false},
        {"ad hoc",
         app("AdHoc", signedExecutable(codeSignatureBlob(CodeSignatureSpec().withFlags(0x2))))
             .build(apps),
         false, false, false, true},
        {"unsigned", app("Unsigned", signedExecutable("")).build(apps), false, false, false, true},
        {"not mach-o", app("Script", "#!/bin/sh\n").build(apps), false, false, false, false},
        {"wrapped", wrapped, true, true, false, false},
    };
    StoreReceipt::IdentityMemo sharedMemo;
    StoreReceipt::IdentityMemo freshMemo;
    const auto shared = AppScanner::SigningProbes::withReader(reader, sharedMemo);
    auto fresh = AppScanner::SigningProbes::withReader(reader, freshMemo);
    fresh.forOneReading = nullptr;
    ASSERT_TRUE(shared.forOneReading);
    for (const auto& row : rows) {
        // Twice: the second reading meets a remembered identity.
        for (int pass = 0; pass < 2; ++pass) {
            const auto one =
                AppScanner::readBundle(row.bundle, dir / "Support", kArm64CpuType, shared);
            const auto other =
                AppScanner::readBundle(row.bundle, dir / "Support", kArm64CpuType, fresh);
            ASSERT_TRUE(one && other) << row.name;
            EXPECT_EQ(*one, *other) << row.name;
            EXPECT_EQ(one->hasMASReceipt, row.hasMASReceipt) << row.name;
            EXPECT_EQ(one->isTestFlightBuild, row.isTestFlightBuild) << row.name;
            EXPECT_EQ(one->isDevelopmentBuild, row.isDevelopmentBuild) << row.name;
            EXPECT_EQ(one->hasNoSigningIdentity, row.hasNoSigningIdentity) << row.name;
        }
    }
}

TEST_F(SharedSignatureReading, ReusesWithinOneReadingOnlyAndTakesTheGivenInfoPlistForItsBundle) {
    // On disk the Info.plist names "App" (ad hoc); the reading is handed one naming "Other".
    const Path bundle =
        app("App", signedExecutable(codeSignatureBlob(CodeSignatureSpec().withFlags(0x2))))
            .file("Contents/MacOS/Other", executable(development, "FIRST"))
            .build(dir.path());
    const Path neighbour = app("Neighbour", executable(developerID, "N")).build(dir.path());
    const plist::Dictionary given{
        {"CFBundleExecutable", plist::Value(plist::Value::Storage(std::string("Other")))}};
    StoreReceipt::IdentityMemo memo;

    SignatureReading reading(reader, memo, bundle, &given);
    EXPECT_EQ(reading.signature(bundle).teamIdentifier, "FIRST");
    EXPECT_EQ(reading.identity(bundle), StoreReceipt::SigningIdentity::development("FIRST"));
    // The given Info.plist is that bundle's only: another path is read from its own.
    EXPECT_EQ(reading.signature(neighbour).teamIdentifier, "N");

    // Changed on disk, with a newer Info.plist so that the memo would read again: this reading
    // keeps what it read, a new one reads the change.
    writeSignatureFile(bundle / "Contents/MacOS/Other", executable(development, "SECOND"));
    const Path info = bundle / "Contents/Info.plist";
    std::filesystem::last_write_time(
        info, std::filesystem::last_write_time(info) + std::chrono::seconds(5));
    EXPECT_EQ(reading.signature(bundle).teamIdentifier, "FIRST");
    EXPECT_EQ(reading.identity(bundle), StoreReceipt::SigningIdentity::development("FIRST"));

    SignatureReading next(reader, memo, bundle, &given);
    EXPECT_EQ(next.signature(bundle).teamIdentifier, "SECOND");
    EXPECT_EQ(next.identity(bundle), StoreReceipt::SigningIdentity::development("SECOND"));
    // Without a given Info.plist the bundle's own names the ad hoc "App".
    SignatureReading own(reader, memo, bundle, nullptr);
    EXPECT_EQ(own.signature(bundle).flags, StaticCodeSignature::kAdHocFlag);
    EXPECT_EQ(own.signature(bundle).teamIdentifier, std::nullopt);
}

TEST_F(SharedSignatureReading, ARememberedDecodingNeverAnswersForChangedBytes) {
    // One reader and one process-wide receipt memo across "scans" of the same bundle.
    const std::string good =
        codeSignatureBlob(CodeSignatureSpec().withTeam("T").signedBy(developerID));
    const Path bundle =
        app("Changing", signedExecutable(good))
            .receipt(developerID.signEmbedding(der(0x31, receiptAttribute(16, derInteger(11)))))
            .build(dir.path());
    const auto signature = [&] { return reader.read(bundle); };
    ASSERT_EQ(signature().trust, SignatureTrust::anchored);
    EXPECT_TRUE(StoreReceipt::isSignedForDirectDistribution(signature()));
    EXPECT_EQ(StoreReceipt::releaseID(bundle), 11);

    // The same CMS bytes over another code directory (one flag bit of the directory, which sits
    // first after the blob index, flipped) are another signature: broken.
    std::string tampered = good;
    tampered[12 + 2 * 8 + 15] ^= 0x40;
    writeSignatureFile(bundle / "Contents/MacOS/Changing", signedExecutable(tampered));
    ASSERT_EQ(signature().flags, 0x40u);
    EXPECT_EQ(signature().trust, SignatureTrust::broken);
    EXPECT_FALSE(StoreReceipt::isSignedForDirectDistribution(signature()));
    writeSignatureFile(bundle / "Contents/MacOS/Changing", executable(testFlight, "T"));
    EXPECT_TRUE(StoreReceipt::isSignedByTestFlight(signature()));
    EXPECT_FALSE(StoreReceipt::isSignedForDirectDistribution(signature()));
    writeSignatureFile(bundle / "Contents/_MASReceipt/receipt",
                       developerID.signEmbedding(der(0x31, receiptAttribute(16, derInteger(12)))));
    EXPECT_EQ(StoreReceipt::releaseID(bundle), 12);

    // What one reader's anchors made of a signature is not another reader's answer.
    EXPECT_EQ(StaticCodeSignatureReader().read(bundle).trust, SignatureTrust::notAnchored);
    EXPECT_EQ(signature().trust, SignatureTrust::anchored);
}

}  // namespace
}  // namespace quellmark
