// Receipt payload walking, the CMS content reader, and signing identities read from real Mach-O
// files whose signatures the test makes with its own CA.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "QuellmarkCore/scanning/StoreReceipt.hpp"
#include "QuellmarkCore/scanning/UnsignedBuilds.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/CodeSigningFixtures.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using namespace quellmark::testing;

std::span<const std::uint8_t> receiptBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::optional<std::int64_t> payloadID(const std::string& payload) {
    return StoreReceipt::releaseIDInPayload(receiptBytes(payload));
}

TEST(StoreReceiptDER, ElementRefusesMalformedLengths) {
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> limit;
        std::optional<StoreReceipt::DER::Element> expected;
    };
    const std::string long256 = std::string("\x04\x82\x01\x00", 4) + std::string(256, 'a');
    const std::vector<Row> rows = {
        {"short form", std::string("\x02\x01\x05", 3), std::nullopt, {{0x02, 2, 3}}},
        {"two length bytes give 256", long256, std::nullopt, {{0x04, 4, 260}}},
        {"indefinite form", std::string("\x30\x80\x00\x00", 4), std::nullopt, std::nullopt},
        {"five length bytes", std::string("\x30\x85\x00\x00\x00\x00\x01\x00", 8), std::nullopt,
         std::nullopt},
        {"content past the end", std::string("\x04\x05\x01", 3), std::nullopt, std::nullopt},
        {"content past the limit", std::string("\x04\x02\x01\x02", 4), 3, std::nullopt},
        {"length bytes past the end", std::string("\x04\x82\x01", 3), std::nullopt, std::nullopt},
        {"huge length", std::string("\x04\x84\xff\xff\xff\xff", 6), std::nullopt, std::nullopt},
        {"one byte only", std::string("\x04", 1), std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StoreReceipt::DER::element(receiptBytes(row.bytes), 0, row.limit), row.expected)
            << row.name;
    }
    EXPECT_EQ(StoreReceipt::DER::element(receiptBytes(rows[0].bytes), -1), std::nullopt);
    EXPECT_EQ(StoreReceipt::DER::element(receiptBytes(rows[0].bytes), 2), std::nullopt);
}

TEST(StoreReceiptDER, IntegerBounds) {
    struct Row {
        const char* name;
        std::string content;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Row> rows = {
        {"leading zero", std::string("\x00\xff", 2), 255},
        {"zero", std::string("\x00", 1), 0},
        {"negative", std::string("\x80", 1), std::nullopt},
        {"empty", "", std::nullopt},
        {"nine bytes, eight 0x7f", std::string(1, '\0') + std::string(8, '\x7f'),
         0x7f7f7f7f7f7f7f7fLL},
        {"nine bytes, eight from 0x80", std::string(1, '\0') + '\x80' + std::string(7, '\x01'),
         std::nullopt},
        {"nine significant bytes", std::string(9, '\x01'), std::nullopt},
    };
    for (const auto& row : rows) {
        const std::string element = der(0x02, row.content);
        const auto parsed = StoreReceipt::DER::element(receiptBytes(element), 0);
        ASSERT_TRUE(parsed) << row.name;
        EXPECT_EQ(StoreReceipt::DER::integer(receiptBytes(element), *parsed), row.expected)
            << row.name;
    }
}

TEST(StoreReceiptPayload, FindsTheReleaseAttribute) {
    struct Row {
        const char* name;
        std::string payload;
        std::optional<std::int64_t> expected;
    };
    const std::string id255 = der(0x02, std::string("\x00\xff", 2));
    const std::vector<Row> rows = {
        {"type 16 with 255", der(0x31, receiptAttribute(16, id255)), 255},
        {"after another type",
         der(0x31, receiptAttribute(2, der(0x0c, "com.example")) +
                       receiptAttribute(16, derInteger(987654321))),
         987654321},
        {"zero release", der(0x31, receiptAttribute(16, derInteger(0))), std::nullopt},
        {"non-sequence first", der(0x31, der(0x04, "x") + receiptAttribute(16, derInteger(7))),
         std::nullopt},
        {"value not an integer", der(0x31, receiptAttribute(16, der(0x0c, "7"))), std::nullopt},
        {"no type 16", der(0x31, receiptAttribute(2, derInteger(7))), std::nullopt},
        {"not a set", der(0x30, receiptAttribute(16, derInteger(7))), std::nullopt},
        {"empty set", der(0x31, ""), std::nullopt},
        {"truncated entry", der(0x31, receiptAttribute(16, derInteger(7))).substr(0, 6),
         std::nullopt},
        {"malformed sequence skipped",
         der(0x31,
             der(0x30, derInteger(16) + der(0x04, "x")) + receiptAttribute(16, derInteger(9))),
         9},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(payloadID(row.payload), row.expected) << row.name;
    }
}

TEST(StoreReceiptFile, ReadsTheSignedReceiptsContentOnly) {
    TempDir dir;
    const SigningChain chain({}, {});
    const std::string payload = der(0x31, receiptAttribute(16, derInteger(123456)));
    const auto store =
        BundleBuilder("Store").receipt(chain.signEmbedding(payload)).build(dir.path());
    EXPECT_EQ(StoreReceipt::releaseID(store), 123456);

    const auto notCms = BundleBuilder("NotCms").receipt(payload).build(dir.path());
    EXPECT_EQ(StoreReceipt::releaseID(notCms), std::nullopt);

    const auto empty = BundleBuilder("Empty").receipt("").build(dir.path());
    EXPECT_EQ(StoreReceipt::releaseID(empty), std::nullopt);

    // One byte above the cap is not read, even though its start is a valid receipt.
    std::string big = chain.signEmbedding(payload);
    big.resize(StoreReceipt::kMaxReceiptBytes + 1, '\0');
    const auto large = BundleBuilder("Large").receipt(big).build(dir.path());
    EXPECT_EQ(StoreReceipt::releaseID(large), std::nullopt);
}

// A bundle whose executable carries the given signature (or none when the blob is empty).
std::filesystem::path signedBundle(const TempDir& dir, const std::string& name,
                                   const std::string& blob) {
    return BundleBuilder(name)
        .set("CFBundleExecutable", name)
        .executable(name, signedExecutable(blob))
        .build(dir.path());
}

TEST(SigningIdentity, ReadsEachKindOfSignature) {
    TempDir dir;
    const SigningChain developerID({kDeveloperIdIntermediateMarker}, {kDeveloperIdLeafMarker});
    const SigningChain development({}, {kDevelopmentLeafMarker});
    const SigningChain testFlight({}, {kTestFlightLeafMarker});
    // The anchors this reader trusts as Apple's: the three test roots.
    const StaticCodeSignatureReader anchored(
        {developerID.rootFile(), development.rootFile(), testFlight.rootFile()});
    const StaticCodeSignatureReader unanchored;

    using Kind = StoreReceipt::SigningIdentity::Kind;
    struct Row {
        const char* name;
        std::string blob;
        bool directDistribution;
        bool testFlightSigned;
        StoreReceipt::SigningIdentity identity;
    };
    const std::vector<Row> rows = {
        {"unsigned", "", false, false, StoreReceipt::SigningIdentity::none()},
        {"ad hoc", codeSignatureBlob(CodeSignatureSpec().withFlags(0x2)), false, false,
         StoreReceipt::SigningIdentity::none()},
        {"no certificates, not ad hoc", codeSignatureBlob(CodeSignatureSpec()), false, false,
         StoreReceipt::SigningIdentity::other()},
        {"developer id",
         codeSignatureBlob(CodeSignatureSpec().withTeam("TEAM1").signedBy(developerID)), true,
         false, StoreReceipt::SigningIdentity::other()},
        {"development with team",
         codeSignatureBlob(CodeSignatureSpec().withTeam("DEV1").signedBy(development)), false,
         false, StoreReceipt::SigningIdentity::development("DEV1")},
        {"development without team", codeSignatureBlob(CodeSignatureSpec().signedBy(development)),
         false, false, StoreReceipt::SigningIdentity::development(std::nullopt)},
        {"testflight", codeSignatureBlob(CodeSignatureSpec().withTeam("TF1").signedBy(testFlight)),
         false, true, StoreReceipt::SigningIdentity::other()},
        {"broken developer id",
         codeSignatureBlob(CodeSignatureSpec().withTeam("TEAM1").signedBy(developerID).corrupted()),
         false, false, StoreReceipt::SigningIdentity::other()},
        {"broken development",
         codeSignatureBlob(CodeSignatureSpec().withTeam("DEV1").signedBy(development).corrupted()),
         false, false, StoreReceipt::SigningIdentity::other()},
    };
    int index = 0;
    for (const auto& row : rows) {
        const auto bundle = signedBundle(dir, "App" + std::to_string(index++), row.blob);
        EXPECT_EQ(StoreReceipt::isSignedForDirectDistribution(bundle, anchored),
                  row.directDistribution)
            << row.name;
        EXPECT_EQ(StoreReceipt::isSignedByTestFlight(bundle, anchored), row.testFlightSigned)
            << row.name;
        EXPECT_EQ(StoreReceipt::readSigningIdentity(bundle, anchored), row.identity) << row.name;
        // Without Apple's anchor nothing anchored can be judged, so nothing counts as signed
        // that way; unsigned and ad hoc code still reads as having no identity.
        EXPECT_FALSE(StoreReceipt::isSignedForDirectDistribution(bundle, unanchored)) << row.name;
        EXPECT_FALSE(StoreReceipt::isSignedByTestFlight(bundle, unanchored)) << row.name;
        const auto plain = StoreReceipt::readSigningIdentity(bundle, unanchored);
        EXPECT_EQ(plain.kind == Kind::none, row.identity.kind == Kind::none) << row.name;
        EXPECT_NE(plain.kind, Kind::development) << row.name;
    }
}

TEST(SigningIdentity, CertificateFactsComeFromTheSignersChain) {
    TempDir dir;
    const SigningChain chain({kDeveloperIdIntermediateMarker}, {kDeveloperIdLeafMarker},
                             "Developer ID Application: Example Ltd (TEAM1)", "TEAM1");
    const auto bundle = signedBundle(dir, "Facts",
                                     codeSignatureBlob(CodeSignatureSpec()
                                                           .withIdentifier("com.example.facts")
                                                           .withTeam("TEAM1")
                                                           .withFlags(0x10000)
                                                           .signedBy(chain)));
    const auto signature = StaticCodeSignatureReader({chain.rootFile()}).read(bundle);
    ASSERT_EQ(signature.state, StaticCodeSignature::State::signed_);
    EXPECT_EQ(signature.identifier, "com.example.facts");
    EXPECT_EQ(signature.teamIdentifier, "TEAM1");
    EXPECT_EQ(signature.flags, 0x10000u);
    EXPECT_EQ(signature.trust, SignatureTrust::anchored);
    // The signature carries the leaf and its intermediate; the root is the reader's anchor.
    ASSERT_EQ(signature.certificates.size(), 2u);
    EXPECT_EQ(signature.certificates[0].commonName,
              "Developer ID Application: Example Ltd (TEAM1)");
    EXPECT_EQ(signature.certificates[0].organizationalUnit, "TEAM1");
    EXPECT_TRUE(signature.certificates[0].hasExtension(kDeveloperIdLeafMarker));
    EXPECT_TRUE(signature.certificates[1].hasExtension(kDeveloperIdIntermediateMarker));
}

TEST(SigningIdentity, MalformedSignaturesAreUnreadableNotSigned) {
    TempDir dir;
    const std::string good = codeSignatureBlob(CodeSignatureSpec().withIdentifier("com.example.x"));
    struct Row {
        const char* name;
        std::string blob;
    };
    std::string badMagic = good;
    badMagic[0] = 0;
    std::string hugeCount = good;
    hugeCount[8] = '\x7f';
    std::string offsetOut = good;
    offsetOut[16] = '\x7f';  // the code directory's offset
    std::string unterminated = good;
    unterminated.resize(good.size() - 8 - 1);  // cuts the identifier's terminator and the CMS
    const std::vector<Row> rows = {
        {"bad magic", badMagic},
        {"huge count", hugeCount},
        {"offset out of the blob", offsetOut},
        {"truncated", unterminated},
    };
    int index = 0;
    for (const auto& row : rows) {
        const auto bundle = signedBundle(dir, "Bad" + std::to_string(index++), row.blob);
        const auto signature = StaticCodeSignatureReader::shared().read(bundle);
        EXPECT_EQ(signature.state, StaticCodeSignature::State::unreadable) << row.name;
        EXPECT_EQ(StoreReceipt::readSigningIdentity(bundle).kind,
                  StoreReceipt::SigningIdentity::Kind::other)
            << row.name;
    }
    // An unsigned bundle whose executable is not Mach-O is `other`, not `none`.
    const auto script =
        BundleBuilder("Script").set("CFBundleExecutable", "Script").build(dir.path());
    EXPECT_EQ(StoreReceipt::readSigningIdentity(script).kind,
              StoreReceipt::SigningIdentity::Kind::other);
}

TEST(SignatureMemo, ReusesUntilTheSignatureFilesChangeAndEmptiesAtItsLimit) {
    TempDir dir;
    const auto bundle =
        signedBundle(dir, "Memo", codeSignatureBlob(CodeSignatureSpec().withFlags(0x2)));
    StoreReceipt::IdentityMemo memo(3);
    int reads = 0;
    const auto read = [&reads](const std::filesystem::path& path) {
        ++reads;
        return StoreReceipt::readSigningIdentity(path);
    };
    EXPECT_EQ(memo.verdict(bundle, read), StoreReceipt::SigningIdentity::none());
    EXPECT_EQ(memo.verdict(bundle, read), StoreReceipt::SigningIdentity::none());
    EXPECT_EQ(reads, 1);

    // A new modification time on the Info.plist makes the next question read again.
    const auto info = bundle / "Contents" / "Info.plist";
    std::filesystem::last_write_time(
        info, std::filesystem::last_write_time(info) + std::chrono::seconds(5));
    memo.verdict(bundle, read);
    EXPECT_EQ(reads, 2);

    // The fourth distinct bundle empties the memo before it is stored.
    memo.verdict(dir / "b.app", read);
    memo.verdict(dir / "c.app", read);
    EXPECT_EQ(memo.count(), 3u);
    memo.verdict(dir / "d.app", read);
    EXPECT_EQ(memo.count(), 1u);
    memo.verdict(bundle, read);
    EXPECT_EQ(reads, 6);
}

TEST(UnsignedBuilds, RefusesOnlyUnsignedDirectDownloadsWhenTheCaskFailsGatekeeper) {
    InstalledApp app;
    app.hasNoSigningIdentity = true;
    RemoteRelease release;
    release.latestVersion = "2.0";
    release.downloadURL = Url::parse("https://example.com/a.zip");
    const AvailableUpdate sparkle(app, UpdateChannel::sparkle, release);

    const auto refused = UnsignedBuilds::refusal(sparkle, true);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->refusal, ReleaseRefusal::signedWorse);
    EXPECT_EQ(refused->version, "2.0");
    EXPECT_EQ(refused->unsignedBuilds, true);

    EXPECT_FALSE(UnsignedBuilds::refusal(sparkle, false));
    EXPECT_FALSE(
        UnsignedBuilds::refusal(AvailableUpdate(app, UpdateChannel::homebrew, release), true));
    InstalledApp store = app;
    store.hasMASReceipt = true;
    EXPECT_FALSE(
        UnsignedBuilds::refusal(AvailableUpdate(store, UpdateChannel::github, release), true));
    InstalledApp signedApp = app;
    signedApp.hasNoSigningIdentity = false;
    EXPECT_FALSE(UnsignedBuilds::refusal(
        AvailableUpdate(signedApp, UpdateChannel::electron, release), true));
    RemoteRelease noDownload = release;
    noDownload.downloadURL.reset();
    EXPECT_FALSE(
        UnsignedBuilds::refusal(AvailableUpdate(app, UpdateChannel::sparkle, noDownload), true));
}

}  // namespace
}  // namespace quellmark
