// A file's digest and its EdDSA proof, on real files; pipes and devices are never read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/security/SignedFile.hpp"
#include "tests/support/Ed25519Signer.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::Ed25519KeyPair;

TEST(SignedFile, Sha256OfRegularFilesOnly) {
    testing::TempDir dir;
    EXPECT_EQ(signed_file::sha256Hex(dir.write("abc", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(signed_file::sha256Hex(dir.write("empty", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(signed_file::sha256Hex(dir.write("big", std::string(200'000, 'x'))),
              signed_file::sha256Hex(dir.write("big2", std::string(200'000, 'x'))));
    EXPECT_FALSE(signed_file::sha256Hex(dir.path() / "missing"));
    EXPECT_FALSE(signed_file::sha256Hex(dir.path()));
    const auto pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(signed_file::sha256Hex(pipe));  // would wait for a writer forever
    EXPECT_FALSE(signed_file::sha256Hex("/dev/zero"));  // would never end
}

TEST(SignedFile, EdDSAProofOfAFile) {
    testing::TempDir dir;
    const auto keys = Ed25519KeyPair::make();
    const auto other = Ed25519KeyPair::make();
    const std::string bytes = "the archive";
    const auto archive = dir.write("Editor.zip", bytes);
    const auto signature = keys.signatureBase64(bytes);

    EXPECT_TRUE(signed_file::verifiesEdDSA(archive, signature, keys.publicKeyBase64()));
    // Nothing is trimmed: white space around either text fails the proof.
    EXPECT_FALSE(signed_file::verifiesEdDSA(archive, signature + "\n", keys.publicKeyBase64()));
    EXPECT_FALSE(signed_file::verifiesEdDSA(archive, signature, keys.publicKeyBase64() + " "));
    EXPECT_FALSE(signed_file::verifiesEdDSA(archive, signature, other.publicKeyBase64()));
    EXPECT_FALSE(signed_file::verifiesEdDSA(dir.write("changed.zip", "the archivE"), signature,
                                            keys.publicKeyBase64()));
    EXPECT_FALSE(signed_file::verifiesEdDSA(dir.path() / "missing.zip", signature,
                                            keys.publicKeyBase64()));
    EXPECT_FALSE(signed_file::verifiesEdDSA(archive, "", keys.publicKeyBase64()));
    EXPECT_FALSE(signed_file::verifiesEdDSA(archive, signature, testing::base64("short key")));
    EXPECT_FALSE(signed_file::verifiesEdDSA(archive, testing::base64(std::string(63, 'x')),
                                            keys.publicKeyBase64()));
    const auto empty = dir.write("empty.zip", "");
    EXPECT_TRUE(signed_file::verifiesEdDSA(empty, keys.signatureBase64(""),
                                           keys.publicKeyBase64()));
}

TEST(SignedFile, Base64) {
    auto text = [](const std::optional<std::vector<std::uint8_t>>& bytes) {
        return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end()))
                     : std::nullopt;
    };
    EXPECT_EQ(text(signed_file::decodeBase64("aGVsbG8=")), "hello");
    EXPECT_EQ(text(signed_file::decodeBase64("aGVsbG8")), "hello");
    EXPECT_EQ(text(signed_file::decodeBase64("aGVsbA==")), "hell");
    EXPECT_EQ(text(signed_file::decodeBase64("")), "");
    for (const std::string bad : {"aGVsbG8==", "aGVsb", "aGV=sbG8", "aGVs bG8=", "aGVsbG9=",
                                  "aGVsbA=", "a===", "-_-_"}) {
        EXPECT_FALSE(signed_file::decodeBase64(bad)) << bad;
    }
}

// One text per key and per signature: exactly what an encoder writes for 32 or 64 bytes.
TEST(SignedFile, Ed25519KeysAndSignaturesDecodeOnlyFromTheirCanonicalText) {
    const auto keys = Ed25519KeyPair::make();
    const std::string key = keys.publicKeyBase64();
    const std::string signature = keys.signatureBase64("the archive");
    ASSERT_EQ(signed_file::decodeEd25519PublicKey(key), keys.publicKey);
    ASSERT_EQ(signed_file::decodeEd25519Signature(signature), keys.sign("the archive"));

    // The last character before the padding with a bit set that an encoder leaves zero.
    const auto strayBit = [](std::string text) {
        static constexpr std::string_view kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto last = text.find_last_not_of('=');
        text[last] = kAlphabet[kAlphabet.find(text[last]) | 1];
        return text;
    };
    const auto unpadded = [](std::string text) {
        return text.substr(0, text.find_last_not_of('=') + 1);
    };
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> altered;
    };
    const Case cases[] = {
        {"trailing line break", [](const std::string& t) { return t + "\n"; }},
        {"trailing space", [](const std::string& t) { return t + " "; }},
        {"trailing carriage return and line break",
         [](const std::string& t) { return t + "\r\n"; }},
        {"leading tab", [](const std::string& t) { return "\t" + t; }},
        {"line break inside",
         [](const std::string& t) { return t.substr(0, 20) + "\n" + t.substr(20); }},
        {"padding left off", unpadded},
        {"one more =", [](const std::string& t) { return t + "="; }},
        {"a stray bit", strayBit},
        {"url-safe alphabet", [](const std::string& t) { return "-" + t.substr(1); }},
        {"empty", [](const std::string&) { return std::string(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(signed_file::decodeEd25519PublicKey(c.altered(key)));
        EXPECT_FALSE(signed_file::decodeEd25519Signature(c.altered(signature)));
    }
    // A well-formed text of another length is neither: a key is no signature and the reverse.
    EXPECT_FALSE(signed_file::decodeEd25519PublicKey(signature));
    EXPECT_FALSE(signed_file::decodeEd25519Signature(key));
    EXPECT_FALSE(signed_file::decodeEd25519PublicKey(testing::base64(std::string(31, 'k'))));
    EXPECT_FALSE(signed_file::decodeEd25519PublicKey(testing::base64(std::string(33, 'k'))));
    EXPECT_FALSE(signed_file::decodeEd25519Signature(testing::base64(std::string(63, 's'))));
}

}  // namespace
}  // namespace quellmark
