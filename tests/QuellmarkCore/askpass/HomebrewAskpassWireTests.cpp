// The askpass request and replies byte for byte, their limits, the secret holder, the socket path
// both programs compute and the names of the two ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuellmarkCore/askpass/AskpassSecret.hpp"
#include "QuellmarkCore/askpass/HomebrewAskpassIdentity.hpp"
#include "QuellmarkCore/askpass/HomebrewAskpassWire.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Wire = HomebrewAskpassWire;
using WireBytes = std::vector<std::uint8_t>;

WireBytes wireBytesOf(std::string_view text) {
    return WireBytes(text.begin(), text.end());
}

std::string wirePayloadText(const WireBytes& request) {
    return std::string(request.begin() + Wire::requestHeaderLength, request.end());
}

TEST(AskpassWireRequest, APromptIsCutBeforeTheCharacterThatWouldPass512Bytes) {
    const std::string a511(511, 'a');
    struct Case {
        std::string prompt;
        std::string payload;
    };
    const Case cases[] = {
        {"", ""},
        {"Password:", "Password:"},
        {std::string(600, 'p'), std::string(512, 'p')},
        {std::string(512, 'p'), std::string(512, 'p')},
        {a511 + "\xC3\xA9", a511},  // é would end at byte 513
        {std::string(510, 'a') + "\xE2\x82\xAC", std::string(510, 'a')},      // €
        {std::string(509, 'a') + "\xF0\x9F\x94\x91", std::string(509, 'a')},  // 🔑
        {std::string(508, 'a') + "\xF0\x9F\x94\x91", std::string(508, 'a') + "\xF0\x9F\x94\x91"},
        // Bytes that are not UTF-8 travel as U+FFFD, which may itself not fit.
        {"x\xFFy", "x\xEF\xBF\xBDy"},
        {a511 + "\xFF", a511},
    };
    for (const auto& c : cases) {
        const auto request = Wire::encodeRequest(c.prompt);
        ASSERT_GE(request.size(), Wire::requestHeaderLength);
        EXPECT_EQ(wirePayloadText(request), c.payload) << c.prompt.size();
        EXPECT_LE(request.size(), Wire::requestHeaderLength + Wire::maximumPromptBytes);
        const auto header = std::span(request).first(Wire::requestHeaderLength);
        EXPECT_EQ(Wire::requestPayloadLength(header), c.payload.size());
        EXPECT_EQ(Wire::decodePrompt(std::span(request).subspan(Wire::requestHeaderLength)),
                  c.payload);
    }
    const auto empty = Wire::encodeRequest("");
    EXPECT_EQ(empty, wireBytesOf(std::string("QUELLMARK-ASKPASS-1\n") + '\0' + '\0'));
}

TEST(AskpassWireRequest, OnlyAWholeHeaderWithTheMagicAndAPromptInBoundsIsRead) {
    const auto header = [](std::size_t length) {
        auto bytes = wireBytesOf("QUELLMARK-ASKPASS-1\n");
        bytes.push_back(static_cast<std::uint8_t>(length >> 8));
        bytes.push_back(static_cast<std::uint8_t>(length & 0xFF));
        return bytes;
    };
    EXPECT_EQ(Wire::requestPayloadLength(header(0)), 0u);
    EXPECT_EQ(Wire::requestPayloadLength(header(512)), 512u);
    EXPECT_EQ(Wire::requestPayloadLength(header(513)), std::nullopt);
    EXPECT_EQ(Wire::requestPayloadLength(header(0xFFFF)), std::nullopt);

    auto short21 = header(5);
    short21.pop_back();
    auto long23 = header(5);
    long23.push_back(0);
    EXPECT_EQ(Wire::requestPayloadLength(short21), std::nullopt);
    EXPECT_EQ(Wire::requestPayloadLength(long23), std::nullopt);
    // Any byte of the magic changed, the final line feed included.
    for (std::size_t at = 0; at < 20; ++at) {
        auto bad = header(5);
        bad[at] ^= 0x20;
        EXPECT_EQ(Wire::requestPayloadLength(bad), std::nullopt) << at;
    }
    auto noLineFeed = wireBytesOf("QUELLMARK-ASKPASS-1 ");
    noLineFeed.insert(noLineFeed.end(), {0, 5});
    EXPECT_EQ(Wire::requestPayloadLength(noLineFeed), std::nullopt);
}

TEST(AskpassWireRequest, APromptDecodesWithReplacementsAndNoMoreThan512Bytes) {
    EXPECT_EQ(Wire::decodePrompt(wireBytesOf("ok \xC3\xA9")), "ok \xC3\xA9");
    EXPECT_EQ(Wire::decodePrompt(wireBytesOf("a\x80z")), "a\xEF\xBF\xBDz");
    EXPECT_EQ(Wire::decodePrompt(wireBytesOf("\xE2\x82")), "\xEF\xBF\xBD");  // cut short
    EXPECT_EQ(Wire::decodePrompt(wireBytesOf("\xED\xA0\x80")),               // a surrogate
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(Wire::decodePrompt(wireBytesOf(std::string(700, 'q'))), std::string(512, 'q'));
    EXPECT_EQ(Wire::decodePrompt({}), "");
}

TEST(AskpassWireReply, StatusAndSecretLengthHoldToTheirBounds) {
    EXPECT_EQ(Wire::replyStatus(0x00), Wire::ReplyStatus::deny);
    EXPECT_EQ(Wire::replyStatus(0x01), Wire::ReplyStatus::secret);
    EXPECT_EQ(Wire::replyStatus(0x02), std::nullopt);
    EXPECT_EQ(Wire::replyStatus(0xFF), std::nullopt);
    EXPECT_EQ(Wire::denyReply, 0x00);

    struct Case {
        WireBytes bytes;
        std::optional<std::size_t> length;
    };
    const Case cases[] = {
        {{0, 0}, std::nullopt},
        {{0, 1}, 1},
        {{4, 0}, 1024},
        {{4, 1}, std::nullopt},
        {{0xFF, 0xFF}, std::nullopt},
        {{0}, std::nullopt},
        {{0, 1, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wire::secretLength(c.bytes), c.length);
    }
    EXPECT_EQ(Wire::secretReplyHeader(1024), (WireBytes{1, 4, 0}));
    EXPECT_EQ(Wire::secretReplyHeader(1), (WireBytes{1, 0, 1}));
    for (const std::size_t length : {1u, 300u, 1024u}) {
        const auto header = Wire::secretReplyHeader(length);
        EXPECT_EQ(Wire::secretLength(std::span(header).subspan(1)), length);
    }
}

TEST(AskpassSecretHolder, HoldsOneToThousandTwentyFourBytesWithoutLineFeedOrNul) {
    struct Case {
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"", false},
        {"s", true},
        {std::string(1024, 's'), true},
        {std::string(1025, 's'), false},
        {"pass\nword", false},
        {"\n", false},
        {std::string("pass\0word", 9), false},
        {std::string("secret\0", 7), false},
        {"\xFF\xFE not UTF-8 \x80", true},
    };
    for (const auto& c : cases) {
        const auto secret = AskpassSecret::make(
            {reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()});
        EXPECT_EQ(secret != nullptr, c.accepted) << c.bytes.size();
        EXPECT_EQ(AskpassSecret::fromUtf8(c.bytes) != nullptr, c.accepted) << c.bytes.size();
        if (secret) {
            EXPECT_EQ(secret->count(), c.bytes.size());
            secret->withBytes([&](AskpassSecret::Bytes held) {
                EXPECT_EQ(std::string(held.begin(), held.end()), c.bytes);
            });
        }
    }
}

TEST(AskpassSecretHolder, ForgetWipesAndAThrowReleasesTheLock) {
    const auto secret = AskpassSecret::fromUtf8("hunter2");
    ASSERT_TRUE(secret);
    EXPECT_THROW(
        secret->withBytes([](AskpassSecret::Bytes) -> int { throw std::runtime_error("x"); }),
        std::runtime_error);
    // The lock was released: these would deadlock otherwise.
    EXPECT_EQ(secret->count(), 7u);
    const std::uint8_t* storage =
        secret->withBytes([](AskpassSecret::Bytes held) { return held.data(); });
    secret->forget();
    EXPECT_EQ(secret->count(), 0u);
    secret->withBytes([](AskpassSecret::Bytes held) { EXPECT_TRUE(held.empty()); });
    // Still this secret's own allocation, now zeros.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage), 7), std::string(7, '\0'));
    secret->forget();
    EXPECT_EQ(secret->count(), 0u);
}

TEST(AskpassSocketPath, FitsTheAddressAndRefusesAnUnsafeFolder) {
    const std::string name = "com.quellmark.Quellmark.askpass";
    EXPECT_EQ(Wire::directoryName(), name);
    EXPECT_EQ(Wire::socketPath("/run/user/1000"), "/run/user/1000/" + name + "/broker");
    EXPECT_EQ(Wire::socketPath("/run/user/1000/"), "/run/user/1000/" + name + "/broker");
    EXPECT_EQ(Wire::socketPath("/run/user/1000//"), "/run/user/1000/" + name + "/broker");
    EXPECT_EQ(Wire::socketDirectory("/run/user/1000"), "/run/user/1000/" + name);
    EXPECT_EQ(Wire::socketPath("/"), "/" + name + "/broker");
    for (const char* unsafe : {"", "run/user/1000", "./run", "/run/./user", "/run/../tmp",
                               "/run/user/..", "/run/user/."}) {
        EXPECT_EQ(Wire::socketPath(unsafe), std::nullopt) << unsafe;
        EXPECT_EQ(Wire::socketDirectory(unsafe), std::nullopt) << unsafe;
    }
    // "/<folder>/" + name + "/broker": 103 bytes fit, 104 do not.
    const std::size_t around = 1 + name.size() + 7;
    const std::string fits = "/" + std::string(103 - around - 1, 'f');
    const std::string over = "/" + std::string(104 - around - 1, 'f');
    ASSERT_TRUE(Wire::socketPath(fits));
    EXPECT_EQ(Wire::socketPath(fits)->size(), 103u);
    EXPECT_EQ(Wire::socketPath(over), std::nullopt);
    EXPECT_EQ(Wire::socketDirectory(over), std::nullopt);
    EXPECT_EQ(Wire::socketPath(fits + "/"), Wire::socketPath(fits));
}

TEST(AskpassSocketPath, TheRuntimeFolderMustBeTheUsersOwnAndPrivate) {
    testing::TempDir dir;
    const auto runtime = dir / "runtime";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    EXPECT_EQ(Wire::userTemporaryDirectory(runtime.string()), runtime.string());
    ::chmod(runtime.c_str(), 0755);
    EXPECT_EQ(Wire::userTemporaryDirectory(runtime.string()), std::nullopt);
    ::chmod(runtime.c_str(), 01700);
    EXPECT_EQ(Wire::userTemporaryDirectory(runtime.string()), std::nullopt);
    ::chmod(runtime.c_str(), 0700);

    std::filesystem::create_directory_symlink(runtime, dir / "link");
    EXPECT_EQ(Wire::userTemporaryDirectory((dir / "link").string()), std::nullopt);
    EXPECT_EQ(Wire::userTemporaryDirectory(dir.write("file", "x").string()), std::nullopt);
    EXPECT_EQ(Wire::userTemporaryDirectory((dir / "missing").string()), std::nullopt);
    EXPECT_EQ(Wire::userTemporaryDirectory("relative/runtime"), std::nullopt);
    EXPECT_EQ(Wire::userTemporaryDirectory(""), std::nullopt);
    EXPECT_EQ(Wire::userTemporaryDirectory(std::nullopt), std::nullopt);
    EXPECT_TRUE(Wire::isPrivateDirectory(runtime.string()));
}

TEST(AskpassIdentityNames, BothEndsDeriveFromTheApplicationsIdentifier) {
    using Identity = HomebrewAskpassIdentity;
    EXPECT_EQ(Identity::appBundleID, kBundleIdentifier);
    EXPECT_EQ(Identity::askpassBundleID(), std::string(kBundleIdentifier) + ".askpass");
    EXPECT_EQ(Identity::requirement("com.maker.App", "ABCDE12345"),
              "anchor apple generic and identifier \"com.maker.App\" and certificate "
              "1[field.1.2.840.113635.100.6.2.6] exists and certificate "
              "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = "
              "\"ABCDE12345\"");
    EXPECT_EQ(Identity::appRequirement(),
              Identity::requirement(Identity::appBundleID, Identity::teamID()));
    EXPECT_EQ(Identity::askpassRequirement(),
              Identity::requirement(Identity::askpassBundleID(), Identity::teamID()));
}

}  // namespace
}  // namespace quellmark
