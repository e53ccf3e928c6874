#include "QuellmarkCore/viewmodels/Digest.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;

AvailableUpdate storeOffer(const std::string& id, std::optional<StoreOfferVerdict> verdict) {
    auto update = digestOffer(id, "2.0", UpdateChannel::appStore);
    update.release.downloadURL.reset();
    update.release.storeOffer = verdict;
    return update;
}

Digest digestOver(std::vector<DigestItem> attention, std::vector<DigestItem> plain,
                  Digest::Settled settled = {}) {
    return Digest(std::move(attention), std::move(plain), 0, 0, 0, 0, std::move(settled), {});
}

TEST(DigestCounting, TheEmptyDigestWaitsForNothing) {
    const Digest empty;
    EXPECT_EQ(empty.totalCount(), 0u);
    EXPECT_TRUE(empty.allUpdates().empty());
    EXPECT_TRUE(empty.waitingUpdates().empty());
    EXPECT_TRUE(empty.majorUpgrades().empty());
    EXPECT_TRUE(empty.runnableUpdates(true, [](const auto&) { return true; }).empty());
    EXPECT_TRUE(empty.decisions([](const auto&) { return true; }).empty());
    EXPECT_FALSE(empty.allBlocked([](const auto&) { return true; }));
    EXPECT_EQ(empty.estimatedMinutes(1'000'000), 1);
    EXPECT_EQ(empty.listedRows({}, false), ListedRows{});
    EXPECT_EQ(empty, digestOver({}, {}));
}

TEST(DigestCounting, SettledCommunityAndStoreVerdictsDecideWhatWaits) {
    struct Case {
        const char* what;
        AvailableUpdate update;
        bool settled;
        bool waits;
        bool listedAsCounted;
    };
    const std::vector<Case> cases = {
        {"plain offer", digestOffer("a"), false, true, true},
        {"settled since the scan", digestOffer("a"), true, false, true},
        {"reported by other Macs", digestOffer("a", "2.0", UpdateChannel::community), false, false,
         false},
        {"store, no verdict", storeOffer("a", std::nullopt), false, true, true},
        {"store, offered here", storeOffer("a", StoreOfferVerdict::offeredHere), false, true, true},
        {"store, not offered here", storeOffer("a", StoreOfferVerdict::notOfferedHere), false,
         false, false},
        {"store, unconfirmed", storeOffer("a", StoreOfferVerdict::unconfirmed), false, false,
         false},
        {"store, not listed yet", storeOffer("a", StoreOfferVerdict::notListedYet), false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Digest::Settled settled =
            c.settled ? Digest::Settled{"a"} : Digest::Settled{};
        const auto item = digestItemOf(c.update, UpdateAttention::needsPassword);
        const Digest digest = digestOver({item}, {}, settled);
        EXPECT_EQ(digest.isWaiting(c.update), c.waits);
        EXPECT_EQ(digest.totalCount(), c.waits ? 1u : 0u);
        EXPECT_EQ(digest.waitingUpdates().size(), c.waits ? 1u : 0u);
        const ListedRows rows = digest.listedRows({}, false);
        EXPECT_EQ(rows.attention.size(), c.listedAsCounted ? 1u : 0u);
        EXPECT_EQ(rows.notCounted.size(), c.listedAsCounted ? 0u : 1u);
        EXPECT_TRUE(rows.plain.empty());
    }
}

TEST(DigestCounting, WaitingUpdatesPutTheAppStoreLastInEveryOrder) {
    auto zeta = digestOffer("zeta");
    zeta.app.finderName = "Zeta";
    auto alpha = digestOffer("alpha");
    alpha.app.finderName = "Alpha";
    auto store = storeOffer("aardvark", std::nullopt);
    store.app.finderName = "Aardvark";
    auto late = digestOffer("late");
    late.app.finderName = "Late";
    const Digest digest = digestOver({digestItemOf(store), digestItemOf(zeta)},
                                     {digestItemOf(late), digestItemOf(alpha)}, {"late"});

    EXPECT_EQ(appIDsOf(digest.allUpdates()), (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_EQ(appIDsOf(digest.waitingUpdates()),
              (std::vector<std::string>{"zeta", "alpha", "aardvark"}));
    EXPECT_EQ(appIDsOf(digest.waitingUpdates(UpdateListOrder::name, FirstSeenOffers{})),
              (std::vector<std::string>{"alpha", "zeta", "aardvark"}));
    FirstSeenOffers firstSeen;
    firstSeen.sightings["zeta"] = {"2.0", dates::fromSecondsSinceReferenceDate(100)};
    EXPECT_EQ(appIDsOf(digest.waitingUpdates(UpdateListOrder::newestFirst, firstSeen)),
              (std::vector<std::string>{"zeta", "alpha", "aardvark"}));
}

TEST(DigestCounting, RunnableUpdatesLeaveOutWhatUpdateAllMustNotRun) {
    auto refused = digestOffer("refused", "1.1");
    refused.refusal = RefusedRelease{};
    auto unverifiable = digestOffer("unverifiable", "1.1");
    unverifiable.unverifiable = true;
    auto noDownload = digestOffer("no.download", "1.1");
    noDownload.release.downloadURL.reset();
    const auto major = digestOffer("major", "3.0", UpdateChannel::sparkle, "2.4");
    const auto implausible = digestOffer("implausible", "2024.1", UpdateChannel::sparkle, "5.1");
    const auto majorStore = [] {
        auto update = storeOffer("store.major", std::nullopt);
        update.app.shortVersion = "1.0";
        update.release.latestVersion = "2.0";
        return update;
    }();
    auto minorStore = storeOffer("store.minor", StoreOfferVerdict::offeredHere);
    minorStore.release.latestVersion = "1.1";
    auto held = storeOffer("store.held", StoreOfferVerdict::unconfirmed);
    held.release.latestVersion = "1.1";
    const Digest digest =
        digestOver({digestItemOf(refused), digestItemOf(majorStore), digestItemOf(unverifiable)},
                   {digestItemOf(noDownload), digestItemOf(major), digestItemOf(implausible),
                    digestItemOf(digestOffer("fine", "1.1")), digestItemOf(minorStore),
                    digestItemOf(held)});
    const auto everyStore = [](const AvailableUpdate&) { return true; };

    EXPECT_EQ(appIDsOf(digest.runnableUpdates(true, everyStore)),
              (std::vector<std::string>{"major", "fine", "store.major", "store.minor"}));
    EXPECT_EQ(appIDsOf(digest.runnableUpdates(false, everyStore)),
              (std::vector<std::string>{"fine", "store.minor"}));
    EXPECT_EQ(appIDsOf(digest.runnableUpdates(
                  true, [](const AvailableUpdate& u) { return u.app.id != "store.minor"; })),
              (std::vector<std::string>{"major", "fine", "store.major"}));
    // Major upgrades are listed whether they run or not.
    EXPECT_EQ(appIDsOf(digest.majorUpgrades({"implausible"})),
              (std::vector<std::string>{"store.major", "major"}));
    EXPECT_EQ(appIDsOf(digest.majorUpgrades({"implausible", "major"})),
              (std::vector<std::string>{"store.major"}));
    // Left out of Update All, still counted.
    EXPECT_EQ(digest.totalCount(), 8u);
}

TEST(DigestCounting, AllBlockedOnlyWhenEveryWaitingItemWaitsForADecision) {
    const auto vendor = [](const AvailableUpdate&) { return true; };
    const auto noVendor = [](const AvailableUpdate&) { return false; };
    auto reviewed = digestItemOf(digestOffer("reviewed"), UpdateAttention::needsVendorInstaller);
    reviewed.opensForReview = true;
    const auto installer =
        digestItemOf(digestOffer("installer"), UpdateAttention::needsVendorInstaller);
    const auto identity = digestItemOf(digestOffer("identity"), UpdateAttention::identityChanged);
    const auto password = digestItemOf(digestOffer("password"), UpdateAttention::needsPassword);

    EXPECT_TRUE(digestOver({installer}, {}).allBlocked(vendor));
    EXPECT_FALSE(digestOver({installer}, {}).allBlocked(noVendor));
    EXPECT_TRUE(digestOver({installer, identity}, {}).allBlocked(vendor));
    EXPECT_FALSE(digestOver({installer, password}, {}).allBlocked(vendor));
    EXPECT_FALSE(digestOver({reviewed}, {}).allBlocked(vendor));
    EXPECT_FALSE(digestOver({installer}, {digestItemOf(digestOffer("plain"))}).allBlocked(vendor));
    // Nothing waits: the one decision is of a settled application.
    const Digest settled = digestOver({identity}, {}, {"identity"});
    EXPECT_FALSE(settled.allBlocked(vendor));
    EXPECT_EQ(appIDsOf(settled.decisions(vendor)), (std::vector<std::string>{"identity"}));
    EXPECT_EQ(appIDsOf(digestOver({reviewed, installer, password, identity}, {})
                                .decisions(vendor)),
              (std::vector<std::string>{"installer", "identity"}));
}

TEST(DigestCounting, ListedRowsFilterBySearchAndSelfUpdatingButNotBySettled) {
    auto selfUpdating = digestOffer("self");
    selfUpdating.selfUpdatingHint = true;
    const Digest digest = digestOver(
        {digestItemOf(digestOffer("reported", "2.0", UpdateChannel::community),
                      UpdateAttention::needsPassword),
         digestItemOf(digestOffer("attention"), UpdateAttention::needsPassword)},
        {digestItemOf(selfUpdating), digestItemOf(storeOffer("held", StoreOfferVerdict::unconfirmed)),
         digestItemOf(digestOffer("settled"))},
        {"settled"});

    const ListedRows all = digest.listedRows({}, false);
    EXPECT_EQ(appIDsOf(all.attention), (std::vector<std::string>{"attention"}));
    EXPECT_EQ(appIDsOf(all.plain), (std::vector<std::string>{"self", "settled"}));
    EXPECT_EQ(appIDsOf(all.notCounted), (std::vector<std::string>{"reported", "held"}));

    const ListedRows narrowed = digest.listedRows(
        [](const DigestItem& item) { return item.update.app.id != "attention"; }, true);
    EXPECT_TRUE(narrowed.attention.empty());
    EXPECT_EQ(appIDsOf(narrowed.plain), (std::vector<std::string>{"settled"}));
}

TEST(DigestCounting, EstimatedMinutesRoundUpAndNeverFallBelowOne) {
    const auto minutes = [](std::int64_t bytes, std::int64_t rate) {
        return Digest({}, {}, 0, bytes, 0, 0, {}, {}).estimatedMinutes(rate);
    };
    EXPECT_EQ(minutes(1, 1'000'000), 1);
    EXPECT_EQ(minutes(60'000'000, 1'000'000), 1);
    EXPECT_EQ(minutes(60'000'001, 1'000'000), 2);
    EXPECT_EQ(minutes(60'000'001, 0), 1);
    EXPECT_EQ(minutes(-5, 1'000'000), 1);
}

TEST(DigestCounting, HandledWithoutAskingIgnoresTheAppStore) {
    EXPECT_TRUE(Digest::handledWithoutAsking({}));
    EXPECT_TRUE(Digest::handledWithoutAsking({digestItemOf(storeOffer("s", std::nullopt))}));
    auto noDownload = digestOffer("n");
    noDownload.release.downloadURL.reset();
    EXPECT_FALSE(Digest::handledWithoutAsking(
        {digestItemOf(storeOffer("s", std::nullopt)), digestItemOf(noDownload)}));
    auto unverifiable = digestOffer("u");
    unverifiable.unverifiable = true;
    EXPECT_FALSE(Digest::handledWithoutAsking({digestItemOf(unverifiable)}));
    EXPECT_TRUE(Digest::handledWithoutAsking({digestItemOf(digestOffer("plain"))}));
}

}  // namespace
}  // namespace quellmark
