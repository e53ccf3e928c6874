// App Store updates through the privileged installer: which requests root acts on, which tokens
// and diagnostics survive a reply, how chunk replies fold, and when the store lane is offered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/privileged/PrivilegedHelperIdentity.hpp"
#include "QuellmarkCore/privileged/PrivilegedStoreWire.hpp"

namespace quellmark {
namespace {

using Update = PrivilegedStoreWire::Update;
using Reply = PrivilegedStoreWire::Reply;
using Token = PrivilegedStoreWire::Token;

Update goodUpdate() {
    return {497799835, "com.example.Store", "/Applications/Store.app", {"1.2", ""}, 675'000'000,
            "1.3"};
}

StoreUpdateDiagnostic diagnosticWithStatus(std::int64_t status) {
    StoreUpdateDiagnostic d;
    d.exitStatus = status;
    d.output = StoreUpdateDiagnostic::Output::downloading;
    d.bundle = StoreUpdateDiagnostic::Bundle::changed;
    return d;
}

TEST(StoreWireUpdate, WellFormedBounds) {
    EXPECT_TRUE(goodUpdate().isWellFormed());
    struct Case {
        const char* what;
        void (*change)(Update&);
        bool wellFormed;
    };
    const std::vector<Case> cases = {
        {"store id 0", [](Update& u) { u.storeID = 0; }, false},
        {"store id 1", [](Update& u) { u.storeID = 1; }, true},
        {"store id top", [](Update& u) { u.storeID = 999'999'999'999; }, true},
        {"store id over", [](Update& u) { u.storeID = 1'000'000'000'000; }, false},
        {"size over", [](Update& u) { u.downloadSizeBytes = 675'000'001; }, false},
        {"size negative", [](Update& u) { u.downloadSizeBytes = -1; }, false},
        {"size absent", [](Update& u) { u.downloadSizeBytes.reset(); }, true},
        {"marketing empty", [](Update& u) { u.installedVersion.marketing.clear(); }, false},
        {"offered empty", [](Update& u) { u.offeredVersion = ""; }, false},
        {"offered absent", [](Update& u) { u.offeredVersion.reset(); }, true},
        {"destination at root", [](Update& u) { u.destinationPath = "/Store.app"; }, false},
        {"destination escapes", [](Update& u) { u.destinationPath = "/Applications/../Store.app"; }, false},
        {"bundle id control", [](Update& u) { u.bundleID = "a\x01"; }, false},
    };
    for (const auto& c : cases) {
        auto update = goodUpdate();
        c.change(update);
        EXPECT_EQ(update.isWellFormed(), c.wellFormed) << c.what;
    }
}

TEST(StoreWireCoding, RequestAndReplyRoundTrip) {
    auto lean = goodUpdate();
    lean.downloadSizeBytes.reset();
    lean.offeredVersion.reset();
    const std::vector<Update> chunk = {goodUpdate(), lean};
    EXPECT_EQ(privileged_store_batch::decode(privileged_store_batch::encode(chunk)), chunk);
    EXPECT_FALSE(privileged_store_batch::decode(
        R"([{"storeID":1,"bundleID":"b","destinationPath":"/A/b.app"}])"));

    const auto reply = Reply::fromTokens({{"a", Token::updated}, {"b", Token::notSignedIn}},
                                         {{"b", diagnosticWithStatus(1)}});
    EXPECT_EQ(Reply::decode(reply.encode()), reply);
    EXPECT_EQ(reply.tokenFor("b"), Token::notSignedIn);
    EXPECT_EQ(reply.tokenFor("c"), std::nullopt);
    for (const auto token : PrivilegedStoreWire::allTokens) {
        EXPECT_EQ(PrivilegedStoreWire::token(PrivilegedStoreWire::rawValue(token)), token);
    }
}

TEST(StoreWireReply, DecodeKeepsKnownTokensAndTheirDiagnostics) {
    const auto diagnostic = R"({"output":"updated","hasStandardError":false,"bundle":"changed"})";
    const auto reply = Reply::decode(std::string(R"({"outcomes":{"one":"updated","two":"exploded"},)") +
                                     R"("diagnostics":{"one":)" + diagnostic + R"(,"two":)" + diagnostic +
                                     R"(,"three":)" + diagnostic + "}}");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcomes, (std::map<std::string, std::string>{{"one", "updated"}}));
    EXPECT_EQ(reply->diagnostics.size(), 1u);
    EXPECT_TRUE(reply->diagnostics.contains("one"));

    const auto noOutcomes = Reply::decode(std::string(R"({"diagnostics":{"one":)") + diagnostic + "}}");
    ASSERT_TRUE(noOutcomes);
    EXPECT_EQ(*noOutcomes, Reply{});

    const auto badDiagnostic = Reply::decode(
        std::string(R"({"outcomes":{"one":"failed","two":"failed"},"diagnostics":{"one":)") + diagnostic +
        R"(,"two":{"output":"sideways","hasStandardError":true,"bundle":"changed"}}})");
    ASSERT_TRUE(badDiagnostic);
    EXPECT_EQ(badDiagnostic->outcomes.size(), 2u);
    EXPECT_TRUE(badDiagnostic->diagnostics.empty());

    EXPECT_FALSE(Reply::decode(R"({"outcomes":{"one":1}})"));
    EXPECT_FALSE(Reply::decode(R"({"outcomes":["updated"]})"));
    EXPECT_FALSE(Reply::decode("[]"));
}

TEST(StoreWireReply, LaterChunkWinsAndDropsEarlierDiagnostic) {
    const auto first = Reply::fromTokens({{"a", Token::failed}, {"b", Token::timedOut}},
                                         {{"a", diagnosticWithStatus(1)}, {"b", diagnosticWithStatus(2)}});
    const auto later = Reply::fromTokens({{"a", Token::updated}}, {});
    const auto merged = Reply{}.merging(first).merging(later);
    EXPECT_EQ(merged.tokenFor("a"), Token::updated);
    EXPECT_FALSE(merged.diagnostics.contains("a"));
    EXPECT_EQ(merged.diagnostics.at("b"), diagnosticWithStatus(2));
}

TEST(StoreLane, FromProbeReplyFailureAndRefusal) {
    const std::string own(64, 'c');
    const auto replyWith = [&](std::int64_t version, std::string identity, std::vector<std::string> caps) {
        return PrivilegedSwap::BatchReply({}, {}, {}, version, {}, std::move(identity), "1",
                                          std::move(caps), std::nullopt, std::nullopt, {});
    };
    using Lane = PrivilegedHelperReadiness::StoreLane;
    const auto never = PrivilegedHelperDelivery::neverDelivered;
    const auto possibly = PrivilegedHelperDelivery::possiblyDelivered;
    EXPECT_EQ(PrivilegedHelperReadiness::storeLane(std::nullopt, never, true, own), Lane::unavailable);
    EXPECT_EQ(PrivilegedHelperReadiness::storeLane(std::nullopt, never, false, own), Lane::repairable);
    EXPECT_EQ(PrivilegedHelperReadiness::storeLane(std::nullopt, possibly, false, own), Lane::unavailable);
    EXPECT_EQ(PrivilegedHelperReadiness::storeLane(std::nullopt, std::nullopt, false, own), Lane::unavailable);
    EXPECT_EQ(PrivilegedHelperReadiness::storeLane(replyWith(2, own, {"storeUpdate"}), std::nullopt, true, own),
              Lane::offered);
    for (const bool refused : {false, true}) {
        EXPECT_EQ(PrivilegedHelperReadiness::storeLane(replyWith(3, own, {}), std::nullopt, refused, own),
                  Lane::unavailable);
    }
    EXPECT_EQ(PrivilegedHelperReadiness::storeLane(replyWith(1, own, {"storeUpdate"}), std::nullopt, false, own),
              Lane::repairable);
    EXPECT_EQ(PrivilegedHelperReadiness::storeLane(replyWith(2, "other", {"storeUpdate"}), std::nullopt, true, own),
              Lane::unavailable);
    EXPECT_TRUE(PrivilegedHelperReadiness::rowMayOfferIt(Lane::repairable));
    EXPECT_FALSE(PrivilegedHelperReadiness::rowMayOfferIt(Lane::unavailable));
}

}  // namespace
}  // namespace quellmark
