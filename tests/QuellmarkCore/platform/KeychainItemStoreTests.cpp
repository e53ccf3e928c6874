#include "QuellmarkCore/platform/KeychainItemStore.hpp"
#include "QuellmarkCore/platform/LibsecretSecretStore.hpp"
#include "tests/support/InMemorySecretStore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quellmark {
namespace {

using testing::InMemorySecretStore;
using Op = InMemorySecretStore::Operation;

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

struct KeychainItemStoreTest : ::testing::Test {
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    KeychainItemStore store{"svc", "acct", secrets};
};

TEST_F(KeychainItemStoreTest, RemembersWhatItReadUntilTheNextSave) {
    secrets->setItem("svc", "acct", bytes("secret"));
    EXPECT_EQ(store.load(), bytes("secret"));
    EXPECT_EQ(store.load(), bytes("secret"));
    EXPECT_EQ(secrets->calls(Op::copyMatching), 1);

    // "No item" is remembered as well.
    KeychainItemStore empty("svc", "other", secrets);
    EXPECT_EQ(empty.load(), std::nullopt);
    secrets->setItem("svc", "other", bytes("appeared behind our back"));
    EXPECT_EQ(empty.load(), std::nullopt);
    EXPECT_EQ(secrets->calls(Op::copyMatching), 2);
}

TEST_F(KeychainItemStoreTest, SaveAddsThenUpdatesAndRemoves) {
    store.save(bytes("one"));
    EXPECT_EQ(secrets->calls(Op::update), 1);
    EXPECT_EQ(secrets->calls(Op::add), 1);
    store.save(bytes("two"));
    EXPECT_EQ(secrets->calls(Op::update), 2);
    EXPECT_EQ(secrets->calls(Op::add), 1);  // updated in place
    EXPECT_EQ(secrets->item("svc", "acct"), bytes("two"));
    EXPECT_EQ(store.load(), bytes("two"));
    EXPECT_EQ(secrets->calls(Op::copyMatching), 0);  // the save left what it wrote in memory

    store.save(std::nullopt);
    EXPECT_EQ(secrets->item("svc", "acct"), std::nullopt);
    EXPECT_NO_THROW(store.save(std::nullopt));  // removing nothing is no error
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST_F(KeychainItemStoreTest, FailedSaveReportsTheStatusAndRereadsNextTime) {
    secrets->setItem("svc", "acct", bytes("old"));
    EXPECT_EQ(store.load(), bytes("old"));
    secrets->refuse(Op::update, -25293);
    secrets->setMessage(-25293, "The keyring refused.");
    try {
        store.save(bytes("new"));
        FAIL() << "save should have failed";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), -25293);
        EXPECT_STREQ(error.what(), "The keyring refused.");
    }
    EXPECT_EQ(store.load(), bytes("old"));
    EXPECT_EQ(secrets->calls(Op::copyMatching), 2);

    // A status without a message of the store's own gets the fallback sentence.
    secrets->refuse(Op::remove, -123);
    try {
        store.save(std::nullopt);
        FAIL() << "save should have failed";
    } catch (const KeychainError& error) {
        EXPECT_STREQ(error.what(), "Keychain error -123");
    }
}

TEST_F(KeychainItemStoreTest, RefusedReadIsNoItem) {
    secrets->setItem("svc", "acct", bytes("x"));
    secrets->refuse(Op::copyMatching, secretStatus::interactionNotAllowed);
    EXPECT_EQ(store.load(), std::nullopt);
}

// The real Secret Service: a round trip where one is reachable; otherwise the refusal must be a
// plain "not available" and nothing kept.
TEST(LibsecretSecretStore, RoundTripsOrSaysItIsNotAvailable) {
    auto secrets = std::make_shared<LibsecretSecretStore>();
    const std::string service =
        "com.quellmark.tests." +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    KeychainItemStore store(service, "account", secrets);
    const auto probe = secrets->copyMatching(service, "account");
    if (probe.status == secretStatus::notAvailable) {
        try {
            store.save(bytes("token"));
            FAIL() << "save without a Secret Service should fail";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.status(), secretStatus::notAvailable);
            EXPECT_NE(std::string(error.what()).find("No keychain is available"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(store.load(), std::nullopt);
        GTEST_SKIP() << "no Secret Service reachable on a session bus";
    }
    store.save(bytes("token"));
    KeychainItemStore fresh(service, "account", secrets);
    EXPECT_EQ(fresh.load(), bytes("token"));
    fresh.save(std::nullopt);
    KeychainItemStore after(service, "account", secrets);
    EXPECT_EQ(after.load(), std::nullopt);
}

}  // namespace
}  // namespace quellmark
