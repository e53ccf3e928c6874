#include "QuellmarkCore/sources/curated/CuratedSigning.hpp"

#include "QuellmarkCore/sources/curated/TemplatedDownload.hpp"
#include "tests/QuellmarkCore/sources/curated/SignedDocumentFixture.hpp"

#include <chrono>

namespace quellmark::testing {
namespace {

Bytes hex(std::string_view text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

TEST(CuratedSigningTest, MatchesThePublishedEd25519Vector) {
    // RFC 8032, section 7.1, test 1: the empty message.
    const Bytes secret = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const Bytes expectedPublic =
        hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const Bytes expectedSignature = hex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701c"
        "f9b46bd25bf5f0595bbe24655141438e7a100b");

    EXPECT_EQ(CuratedSigning::publicKey(secret), expectedPublic);
    EXPECT_EQ(CuratedSigning::sign({}, secret), expectedSignature);
    EXPECT_TRUE(CuratedSigning::verify({}, expectedSignature, expectedPublic));
    EXPECT_EQ(CuratedSigning::publicKeyBase64(secret),
              "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
}

TEST(CuratedSigningTest, SignFileWritesTheSignatureBesideTheFile) {
    TempDir dir;
    const auto keys = KeyPair::make();
    const auto file = dir.write("catalog.json", R"({"apps": []})");
    dir.write("catalog.json.sig", "an older signature");

    const Bytes signature = CuratedSigning::signFile(file, keys.privateKey);
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_EQ(bytesOf(dir.read("catalog.json.sig")), signature);
    EXPECT_TRUE(
        CuratedSigning::verify(bytesOf(dir.read("catalog.json")), signature, keys.publicKey));
    EXPECT_FALSE(CuratedSigning::verify(bytesOf(R"({"apps": [] })"), signature, keys.publicKey));
}

TEST(CuratedSigningTest, RefusesUnreadableFilesAndKeysWithTheirSentences) {
    TempDir dir;
    const auto keys = KeyPair::make();
    const auto missing = dir / "missing.json";
    try {
        CuratedSigning::signFile(missing, keys.privateKey);
        ADD_FAILURE() << "a missing file was signed";
    } catch (const CuratedSigningFailure& failure) {
        EXPECT_EQ(failure.kind(), CuratedSigningFailureKind::unreadableFile);
        EXPECT_EQ(std::string(failure.what()), "could not read " + missing.string());
    }

    const Bytes shortKey(16, 7);
    try {
        CuratedSigning::sign(bytesOf("x"), shortKey);
        ADD_FAILURE() << "a 16-byte key signed";
    } catch (const CuratedSigningFailure& failure) {
        EXPECT_EQ(failure.kind(), CuratedSigningFailureKind::unreadableKey);
        EXPECT_STREQ(failure.what(), "the signing key is not a 32 byte Ed25519 private key");
    }
    EXPECT_THROW(CuratedSigning::publicKeyBase64(shortKey), CuratedSigningFailure);

    const Bytes signature = CuratedSigning::sign(bytesOf("x"), keys.privateKey);
    EXPECT_FALSE(CuratedSigning::verify(bytesOf("x"), signature, {}));
    EXPECT_THROW(CuratedSigning::verifyWithKeyCheck(bytesOf("x"), signature, Bytes(31, 1)),
                 Ed25519KeyError);
}

TEST(CuratedSigningTest, SignatureAddressAppendsSigToTheLastSegment) {
    const struct {
        const char* document;
        const char* signature;
    } rows[] = {
        {"https://example.com/catalog.json", "https://example.com/catalog.json.sig"},
        {"https://example.com/a/curated.json?v=2", "https://example.com/a/curated.json.sig?v=2"},
        {"https://example.com/feeds/", "https://example.com/feeds.sig/"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CuratedSigning::signatureURL(*Url::parse(row.document)).string(), row.signature)
            << row.document;
    }
}

TEST(TemplatedDownloadTest, AnswersByStatusAndNeverAskedAnswersUnknownAtOnce) {
    using Answer = TemplatedDownload::Answer;
    const std::pair<std::optional<int>, Answer> rows[] = {
        {std::nullopt, Answer::unknown}, {200, Answer::served},  {299, Answer::served},
        {300, Answer::unknown},          {304, Answer::unknown}, {403, Answer::unknown},
        {404, Answer::missing},          {410, Answer::missing}, {500, Answer::unknown},
        {100, Answer::unknown},
    };
    for (const auto& [status, answer] : rows) {
        EXPECT_EQ(TemplatedDownload::answer(status), answer) << status.value_or(-1);
    }
    TestHttpServer server;  // strict: any request fails the test
    EXPECT_EQ(TemplatedDownload::neverAsked()(*Url::parse(server.url("/file.dmg")), {}),
              Answer::unknown);
}

}  // namespace
}  // namespace quellmark::testing
