// A file's digest and its EdDSA proof, on real files; pipes and devices are never read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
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
    EXPECT_TRUE(signed_file::verifiesEdDSA(archive, " " + signature + "\n",
                                           "\n" + keys.publicKeyBase64() + " "));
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

}  // namespace
}  // namespace quellmark
