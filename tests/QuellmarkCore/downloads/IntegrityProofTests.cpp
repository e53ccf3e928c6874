// The proofs of a download: digests streamed from the file, strict base64, the EdDSA check, the
// order of the published proofs, whether a proof is required at all (and a signature, once the
// installed copy names its key), when a rotated signing key may still be proved after unpacking,
// and one strict reading of keys and signatures on every path. Real files and real Ed25519 keys;
// the installed signature is injected.

#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/install/SparkleKeyRotation.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/security/SignedFile.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/Ed25519Signer.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace quellmark {
namespace {

constexpr const char* kSha512OfAbc =
    "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==";
constexpr const char* kSha256OfAbc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kTeam = "ABCDE12345";

std::filesystem::path writeProofFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::optional<DownloadErrorKind> proofFailure(const std::function<void()>& body) {
    try {
        body();
    } catch (const DownloadError& error) {
        return error.kind();
    }
    return std::nullopt;
}

SignatureState stateWithTeam(std::optional<std::string> team) {
    return {SignatureState::Valid{std::move(team)}};
}

struct IntegrityProofTest : ::testing::Test {
    testing::TempDir dir;
    testing::Ed25519KeyPair keys = testing::Ed25519KeyPair::make();
    std::filesystem::path file = writeProofFile(dir / "Editor.zip", "abc");
    SignatureState installed = stateWithTeam(kTeam);
    std::optional<SignatureState> cached;
    std::atomic<int> readings{0};

    Downloader downloader() {
        return Downloader(
            dir / "Staging", nullptr, Downloader::defaultMinimumFreeBytes,
            [this](const std::filesystem::path&, std::stop_token) {
                ++readings;
                return installed;
            },
            [this](const std::filesystem::path&) { return cached; });
    }

    AvailableUpdate update(std::optional<std::string> sha256, std::optional<std::string> sha512,
                           std::optional<std::string> signature, std::optional<std::string> key,
                           std::filesystem::path bundle = {}) const {
        AvailableUpdate offer;
        offer.app.id = "com.example.Editor";
        offer.app.path = Url::fileUrl(bundle.empty() ? dir / "Editor.app" : bundle);
        offer.app.sparklePublicEDKey = std::move(key);
        offer.release.sha256 = std::move(sha256);
        offer.release.sha512 = std::move(sha512);
        offer.release.edSignature = std::move(signature);
        return offer;
    }
};

TEST_F(IntegrityProofTest, DigestsAreStreamedFromTheFileAndFileErrorsAreNotMismatches) {
    EXPECT_EQ(Downloader::sha256Hex(file), kSha256OfAbc);
    EXPECT_EQ(Downloader::sha256Hex(writeProofFile(dir / "empty", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_NO_THROW(Downloader::verifySHA512(file, kSha512OfAbc));

    // A file larger than one read block is digested whole.
    const std::string large(3 * 1'048'576 + 17, 'x');
    const auto big = writeProofFile(dir / "big", large);
    EXPECT_EQ(Downloader::sha256Hex(big), Downloader::sha256Hex(writeProofFile(dir / "copy", large)));
    EXPECT_NE(Downloader::sha256Hex(big),
              Downloader::sha256Hex(writeProofFile(dir / "shorter", large.substr(1))));

    EXPECT_THROW(Downloader::sha256Hex(dir / "gone"), std::filesystem::filesystem_error);
    EXPECT_THROW(Downloader::verifySHA512(dir / "gone", kSha512OfAbc),
                 std::filesystem::filesystem_error);
    EXPECT_THROW(Downloader::verifyEdDSA(dir / "gone", keys.signatureBase64("abc"),
                                         keys.publicKeyBase64()),
                 std::filesystem::filesystem_error);
    EXPECT_THROW(Downloader::sha256Hex(dir.path()), std::filesystem::filesystem_error);
}

TEST_F(IntegrityProofTest, Base64IsDecodedStrictly) {
    const std::string signature = keys.signatureBase64("abc");
    const std::string key = keys.publicKeyBase64();
    EXPECT_NO_THROW(Downloader::verifyEdDSA(file, signature, key));

    struct Case {
        const char* name;
        std::string sha512;
        std::string signature;
        std::string key;
    };
    const std::string goodSha = kSha512OfAbc;
    const Case cases[] = {
        {"trailing line break", goodSha + "\n", signature + "\n", key + "\n"},
        {"leading space", " " + goodSha, " " + signature, " " + key},
        {"line break inside", goodSha.substr(0, 40) + "\n" + goodSha.substr(40),
         signature.substr(0, 40) + "\n" + signature.substr(40), key.substr(0, 20) + "\n" +
                                                                    key.substr(20)},
        {"url-safe alphabet", "_" + goodSha.substr(1), "_" + signature.substr(1),
         "_" + key.substr(1)},
        {"misplaced padding", "=" + goodSha, "=" + signature, "=" + key},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proofFailure([&] { Downloader::verifySHA512(file, c.sha512); }),
                  DownloadErrorKind::checksumMismatch)
            << c.name;
        EXPECT_EQ(proofFailure([&] { Downloader::verifyEdDSA(file, c.signature, key); }),
                  DownloadErrorKind::signatureInvalid)
            << c.name;
        EXPECT_EQ(proofFailure([&] { Downloader::verifyEdDSA(file, signature, c.key); }),
                  DownloadErrorKind::signatureInvalid)
            << c.name;
    }
    // Bad base64 never reaches the file: a SHA-512 that does not decode is a mismatch even for a
    // file that is not there.
    EXPECT_EQ(proofFailure([&] { Downloader::verifySHA512(dir / "gone", goodSha + "\n"); }),
              DownloadErrorKind::checksumMismatch);
}

TEST_F(IntegrityProofTest, EdDSAChecksEveryByteWithAKeyOfThirtyTwoBytes) {
    EXPECT_NO_THROW(Downloader::verifyEdDSA(writeProofFile(dir / "none", ""),
                                            keys.signatureBase64(""), keys.publicKeyBase64()));
    EXPECT_EQ(proofFailure([&] {
                  Downloader::verifyEdDSA(file, keys.signatureBase64("abd"),
                                          keys.publicKeyBase64());
              }),
              DownloadErrorKind::signatureInvalid);
    const auto other = testing::Ed25519KeyPair::make();
    EXPECT_EQ(proofFailure([&] {
                  Downloader::verifyEdDSA(file, keys.signatureBase64("abc"),
                                          other.publicKeyBase64());
              }),
              DownloadErrorKind::signatureInvalid);
    const std::string shortKey(reinterpret_cast<const char*>(keys.publicKey.data()), 31);
    EXPECT_EQ(proofFailure([&] {
                  Downloader::verifyEdDSA(file, keys.signatureBase64("abc"),
                                          testing::base64(shortKey));
              }),
              DownloadErrorKind::signatureInvalid);
}

TEST_F(IntegrityProofTest, PublishedProofsAreCheckedInOrderAndAllOfThemCount) {
    const std::string goodSig = keys.signatureBase64("abc");
    const std::string badSig = keys.signatureBase64("abd");
    const std::string key = keys.publicKeyBase64();
    const std::string badSha512 = testing::base64(std::string(64, 'z'));
    struct Case {
        const char* name;
        std::optional<std::string> sha256, sha512, signature, key;
        std::optional<DownloadErrorKind> failure;
    };
    const Case cases[] = {
        {"nothing published passes", {}, {}, {}, {}, std::nullopt},
        {"empty texts are absent", "", "", "", "", std::nullopt},
        {"upper-case SHA-256 matches", std::string("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9C"
                                                   "B410FF61F20015AD"),
         {}, {}, {}, std::nullopt},
        {"every proof passes", kSha256OfAbc, kSha512OfAbc, goodSig, key, std::nullopt},
        {"SHA-256 first", std::string(64, '0'), badSha512, badSig, key,
         DownloadErrorKind::checksumMismatch},
        {"SHA-512 before the signature", kSha256OfAbc, badSha512, badSig, key,
         DownloadErrorKind::checksumMismatch},
        {"signature last", kSha256OfAbc, kSha512OfAbc, badSig, key,
         DownloadErrorKind::signatureInvalid},
        {"a signature without a key is not checked", {}, {}, badSig, {}, std::nullopt},
        {"a key without a signature checks nothing", {}, {}, {}, key, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto offer = update(c.sha256, c.sha512, c.signature, c.key);
        EXPECT_EQ(proofFailure([&] {
                      Downloader::verifyPublished(file, Downloader::sha256Hex(file), offer);
                  }),
                  c.failure)
            << c.name;
    }
}

TEST_F(IntegrityProofTest, AProofIsRequiredUnlessTheInstalledAppIsSignedByADeveloper) {
    const std::string signature = keys.signatureBase64("abc");
    const std::string key = keys.publicKeyBase64();
    struct Case {
        const char* name;
        AvailableUpdate offer;
        SignatureState state;
        bool passes;
        bool readsSignature;
    };
    const Case cases[] = {
        {"digest, unsigned app",
         update(kSha256OfAbc, {}, {}, {}),
         {SignatureState::Unsigned{}},
         true,
         false},
        {"SHA-512, invalid app",
         update({}, kSha512OfAbc, {}, {}),
         {SignatureState::Invalid{}},
         true,
         false},
        {"signature and key",
         update({}, {}, signature, key),
         {SignatureState::Unsigned{}},
         true,
         false},
        {"empty digest, developer app", update("", {}, {}, {}), stateWithTeam(kTeam), true, true},
        {"empty digest, unsigned app",
         update("", {}, {}, {}),
         {SignatureState::Unsigned{}},
         false,
         true},
        {"signature without key, developer app", update({}, {}, signature, {}),
         stateWithTeam(kTeam), true, true},
        {"signature without key, unsigned app",
         update({}, {}, signature, {}),
         {SignatureState::Unsigned{}},
         false,
         true},
        {"valid without a team", update({}, {}, {}, {}), stateWithTeam(std::nullopt), false, true},
        {"invalid signature", update({}, {}, {}, {}), {SignatureState::Invalid{}}, false, true},
        // codesign gave no answer: only the team the embedded signature names vouches.
        {"unknown, embedded team",
         update({}, {}, {}, {}),
         {SignatureState::Unknown{kTeam}},
         true,
         true},
        {"unknown, no team", update({}, {}, {}, {}), {SignatureState::Unknown{}}, false, true},
    };
    for (const auto& c : cases) {
        installed = c.state;
        readings = 0;
        std::optional<DownloadErrorKind> failure =
            proofFailure([&] { downloader().requireIntegrity(c.offer, {}); });
        EXPECT_EQ(failure, c.passes ? std::nullopt
                                    : std::optional(DownloadErrorKind::missingIntegrity))
            << c.name;
        EXPECT_EQ(readings.load(), c.readsSignature ? 1 : 0) << c.name;
    }
}

TEST_F(IntegrityProofTest, TheCachedSignatureIsAskedFirstAndAStopEndsTheReading) {
    const auto offer = update({}, {}, {}, {});
    installed = {SignatureState::Unsigned{}};
    cached = stateWithTeam(kTeam);
    EXPECT_NO_THROW(downloader().requireIntegrity(offer, {}));
    EXPECT_EQ(readings.load(), 0);

    cached.reset();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(downloader().requireIntegrity(offer, stop.get_token()), CancelledError);
    EXPECT_EQ(readings.load(), 0);

    // The reading's own error ends the check unchanged.
    Downloader failing(dir / "Staging", nullptr, Downloader::defaultMinimumFreeBytes,
                       [](const std::filesystem::path&, std::stop_token) -> SignatureState {
                           throw std::runtime_error("codesign overran");
                       });
    EXPECT_THROW(failing.requireIntegrity(offer, {}), std::runtime_error);
}

TEST_F(IntegrityProofTest, ARotatedKeyIsNeverProvedForPackagesOrAppsThatVerifyFirst) {
    const auto plain = testing::BundleBuilder("Editor").build(dir / "plain");
    const auto strict =
        testing::BundleBuilder("Editor").set("SUVerifyUpdateBeforeExtraction", true).build(dir / "strict");
    struct Case {
        const char* name;
        std::filesystem::path bundle;
        const char* download;
        SignatureState state;
        bool mayProve;
    };
    const Case cases[] = {
        {"archive, developer app", plain, "Editor.zip", stateWithTeam(kTeam), true},
        {"disk image, developer app", plain, "Editor.DMG", stateWithTeam(kTeam), true},
        {"package", plain, "Editor.pkg", stateWithTeam(kTeam), false},
        {"meta package in capitals", plain, "Editor.MPKG", stateWithTeam(kTeam), false},
        {"package named by its extension alone", plain, ".pkg", stateWithTeam(kTeam), false},
        {"verifies before extraction", strict, "Editor.zip", stateWithTeam(kTeam), false},
        {"unsigned app", plain, "Editor.zip", {SignatureState::Unsigned{}}, false},
        {"valid without a team", plain, "Editor.zip", stateWithTeam(std::nullopt), false},
    };
    for (const auto& c : cases) {
        installed = c.state;
        const auto offer = update({}, {}, keys.signatureBase64("x"), keys.publicKeyBase64(),
                                  c.bundle);
        EXPECT_EQ(downloader().mayProveRotatedKey(offer, dir / c.download, {}), c.mayProve)
            << c.name;
    }
}

// An installed copy that names its key takes only releases that carry a signature: a missing or
// empty one is refused before anything is fetched, whatever the installed copy's signature and
// whatever else the release publishes; the code-signing team never stands in for it.
TEST_F(IntegrityProofTest, ADeclaredKeyTakesOnlyReleasesThatCarryASignature) {
    const std::string key = keys.publicKeyBase64();
    struct InstalledCase {
        const char* name;
        SignatureState state;
    };
    const InstalledCase installedCases[] = {
        {"signed by the developer's team", stateWithTeam(kTeam)},
        {"signed by another team", stateWithTeam("ZZZZZ99999")},
        {"signed without a team", stateWithTeam(std::nullopt)},
        {"unsigned", {SignatureState::Unsigned{}}},
        {"invalid", {SignatureState::Invalid{}}},
    };
    struct ReleaseCase {
        const char* name;
        std::optional<std::string> signature;
        std::optional<std::string> sha256;
        std::optional<std::string> sha512;
    };
    const ReleaseCase releaseCases[] = {
        {"no signature", std::nullopt, std::nullopt, std::nullopt},
        {"an empty signature", "", std::nullopt, std::nullopt},
        {"no signature but a SHA-256", std::nullopt, kSha256OfAbc, std::nullopt},
        {"an empty signature but a SHA-512", "", std::nullopt, kSha512OfAbc},
    };
    for (const auto& installedCase : installedCases) {
        for (const auto& release : releaseCases) {
            SCOPED_TRACE(std::string(installedCase.name) + ", " + release.name);
            installed = installedCase.state;
            readings = 0;
            const auto offer = update(release.sha256, release.sha512, release.signature, key);
            EXPECT_EQ(proofFailure([&] { downloader().requireIntegrity(offer, {}); }),
                      DownloadErrorKind::signatureMissing);
            EXPECT_EQ(readings.load(), 0) << "refused before the installed copy is read";
        }
    }
    // The same releases without a key in the installed copy are judged as before.
    installed = stateWithTeam(kTeam);
    for (const auto& release : releaseCases) {
        SCOPED_TRACE(std::string("no installed key, ") + release.name);
        const auto offer = update(release.sha256, release.sha512, release.signature, {});
        EXPECT_EQ(proofFailure([&] { downloader().requireIntegrity(offer, {}); }), std::nullopt);
        const auto emptyKey = update(release.sha256, release.sha512, release.signature, "");
        EXPECT_EQ(proofFailure([&] { downloader().requireIntegrity(emptyKey, {}); }), std::nullopt);
    }
    // A signature is all it takes: the check proper comes after the transfer.
    EXPECT_EQ(proofFailure([&] {
                  downloader().requireIntegrity(update({}, {}, keys.signatureBase64("abc"), key),
                                                {});
              }),
              std::nullopt);
}

// White space around a signature or a key is refused on every path that checks one: the
// download's own check, its published proofs, the plain file check and the rotation proof, which
// would otherwise forgive what the direct check refuses.
TEST_F(IntegrityProofTest, EveryPathRefusesAKeyOrSignatureWithWhiteSpaceAroundIt) {
    testing::FakeMacTools mac(dir / "root");
    const auto newKeys = testing::Ed25519KeyPair::make();
    const auto installedBundle = testing::BundleBuilder("Editor")
                                     .set("SUPublicEDKey", keys.publicKeyBase64())
                                     .build(dir / "installed");
    int made = 0;
    const auto rotatedTo = [&](const std::string& newKey) {
        const auto bundle = testing::BundleBuilder("Editor")
                                .set("SUPublicEDKey", newKey)
                                .build(dir / ("payload-" + std::to_string(++made)));
        mac.signedCode(bundle, {.team = kTeam});
        return bundle;
    };
    mac.signedCode(installedBundle, {.team = kTeam});
    const auto rotationProves = [&](const std::string& signature, const std::string& newKey) {
        return SparkleKeyRotation::proves(SignatureTools::over(mac.tools()),
                                          {installedBundle, keys.publicKeyBase64(), signature},
                                          rotatedTo(newKey), file);
    };

    struct Case {
        const char* name;
        std::string (*altered)(const std::string&);
        bool passes;
    };
    const Case cases[] = {
        {"as written", [](const std::string& t) { return t; }, true},
        {"trailing line break", [](const std::string& t) { return t + "\n"; }, false},
        {"trailing space", [](const std::string& t) { return t + " "; }, false},
        {"trailing carriage return", [](const std::string& t) { return t + "\r"; }, false},
        {"leading space", [](const std::string& t) { return " " + t; }, false},
    };
    const std::string signature = keys.signatureBase64("abc");
    const std::string key = keys.publicKeyBase64();
    const std::optional<DownloadErrorKind> invalid = DownloadErrorKind::signatureInvalid;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = c.passes ? std::nullopt : invalid;
        // In the signature.
        EXPECT_EQ(proofFailure([&] { Downloader::verifyEdDSA(file, c.altered(signature), key); }),
                  expected);
        EXPECT_EQ(proofFailure([&] {
                      Downloader::verifyPublished(
                          file, kSha256OfAbc,
                          update(kSha256OfAbc, kSha512OfAbc, c.altered(signature), key));
                  }),
                  expected);
        EXPECT_EQ(signed_file::verifiesEdDSA(file, c.altered(signature), key), c.passes);
        EXPECT_EQ(
            rotationProves(c.altered(newKeys.signatureBase64("abc")), newKeys.publicKeyBase64()),
            c.passes);
        // In the key: the installed copy's for the download, the new build's for the rotation.
        EXPECT_EQ(proofFailure([&] { Downloader::verifyEdDSA(file, signature, c.altered(key)); }),
                  expected);
        EXPECT_EQ(proofFailure([&] {
                      Downloader::verifyPublished(file, kSha256OfAbc,
                                                  update({}, {}, signature, c.altered(key)));
                  }),
                  expected);
        EXPECT_EQ(signed_file::verifiesEdDSA(file, signature, c.altered(key)), c.passes);
        EXPECT_EQ(
            rotationProves(newKeys.signatureBase64("abc"), c.altered(newKeys.publicKeyBase64())),
            c.passes);
    }
}

}  // namespace
}  // namespace quellmark
