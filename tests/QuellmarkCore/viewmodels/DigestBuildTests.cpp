#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/viewmodels/Digest.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using Kind = ScanResult::StoredStatus::Kind;

AvailableUpdate digestPackageOffer(const std::string& id, std::string offered = "2.0") {
    auto update = digestOffer(id, std::move(offered));
    update.release.downloadURL = Url::parse("https://example.com/" + id + ".pkg");
    return update;
}

KnownAttention digestRememberedAnswer(UpdateAttention attention, std::string version) {
    KnownAttention known;
    known.attention = attention;
    known.version = std::move(version);
    return known;
}

ScanResult digestBuildScan(const std::vector<AvailableUpdate>& updates) {
    ScanResult scan;
    for (const auto& update : updates) {
        scan.statuses.push_back(offerRow(update));
    }
    return scan;
}

/// One call of `build` with everything settable; the defaults describe a Mac where every
/// install may ask for the password and every path is writable.
struct DigestBuildCall {
    ScanResult scan;
    UpdatePreferences preferences;
    AttentionRules rules{[](const std::filesystem::path&) { return true; }};
    DigestModel::KnownAttentions known;
    bool promptless = false;
    bool passwordMayBeAsked = true;
    DigestModel::Settled settled;
    DigestModel::UpdateTest routesThroughHomebrew = [](const AvailableUpdate&) { return false; };
    DigestModel::UpdateTest needsAdmin = [](const AvailableUpdate&) { return false; };

    Digest operator()() const {
        return DigestModel::build(scan, preferences, rules, known, promptless, passwordMayBeAsked,
                                  settled, routesThroughHomebrew, needsAdmin, Date{});
    }
};

const DigestItem& builtItemFor(const Digest& digest, const std::string& id) {
    for (const auto* list : {&digest.needsAttention, &digest.straightforward}) {
        for (const auto& item : *list) {
            if (item.update.app.id == id) {
                return item;
            }
        }
    }
    throw std::out_of_range("no digest item for " + id);
}

TEST(DigestBuild, APromptlessPackageInstallsWithoutAskingUnlessItOpensForReview) {
    DigestBuildCall call;
    call.scan = digestBuildScan(
        {digestPackageOffer("pkg"), digestPackageOffer("brew"), digestOffer("zip")});
    call.promptless = true;
    call.routesThroughHomebrew = [](const AvailableUpdate& u) { return u.app.id == "brew"; };

    auto digest = call();
    EXPECT_EQ(builtItemFor(digest, "pkg"),
              DigestItem(digestPackageOffer("pkg"), UpdateAttention::straightforward, true, false,
                         false));
    EXPECT_EQ(appIDsOf(digest.needsAttention), std::vector<std::string>{});
    EXPECT_EQ(appIDsOf(digest.straightforward), (std::vector<std::string>{"pkg", "brew", "zip"}));
    EXPECT_TRUE(builtItemFor(digest, "zip").installsWithoutAsking);

    call.preferences.openPackagesForReview = true;
    digest = call();
    EXPECT_EQ(builtItemFor(digest, "pkg"),
              DigestItem(digestPackageOffer("pkg"), UpdateAttention::needsVendorInstaller, true,
                         false, true));
    // Homebrew runs its update, so the package never opens for review.
    EXPECT_EQ(builtItemFor(digest, "brew"),
              DigestItem(digestPackageOffer("brew"), UpdateAttention::straightforward, true));
    EXPECT_EQ(appIDsOf(digest.needsAttention), std::vector<std::string>{"pkg"});
    EXPECT_EQ(appIDsOf(digest.straightforward), (std::vector<std::string>{"brew", "zip"}));
}

TEST(DigestBuild, ARememberedAttentionCountsOnlyForItsOwnVersion) {
    DigestBuildCall call;
    call.scan = digestBuildScan(
        {digestOffer("same", "2.0"), digestOffer("other", "2.1"), digestPackageOffer("pkg"),
         digestOffer("store", "2.0", UpdateChannel::appStore), digestOffer("locked")});
    call.known["same"] = digestRememberedAnswer(UpdateAttention::needsPassword, "2.0");
    call.known["other"] = digestRememberedAnswer(UpdateAttention::needsPassword, "2.0");
    call.known["pkg"] = digestRememberedAnswer(UpdateAttention::straightforward, "2.0");
    call.known["store"] = digestRememberedAnswer(UpdateAttention::identityChanged, "2.0");
    call.promptless = true;
    // The rules see a locked application folder only for "locked".
    call.rules.isWritable = [](const std::filesystem::path& path) {
        return path.filename() != "locked.app";
    };

    const auto digest = call();
    EXPECT_EQ(builtItemFor(digest, "same").attention, UpdateAttention::needsPassword);
    EXPECT_EQ(builtItemFor(digest, "other").attention, UpdateAttention::straightforward);
    EXPECT_EQ(builtItemFor(digest, "locked").attention, UpdateAttention::needsPassword);
    // A remembered answer bypasses the promptless shortcut but still installs without asking.
    EXPECT_EQ(builtItemFor(digest, "pkg"),
              DigestItem(digestPackageOffer("pkg"), UpdateAttention::straightforward, true));
    EXPECT_EQ(builtItemFor(digest, "store"),
              DigestItem(digestOffer("store", "2.0", UpdateChannel::appStore),
                         UpdateAttention::straightforward));
    EXPECT_EQ(appIDsOf(digest.needsAttention), (std::vector<std::string>{"same", "locked"}));

    call.promptless = false;
    const auto asking = call();
    EXPECT_TRUE(builtItemFor(asking, "same").mayAskForPassword);
    EXPECT_FALSE(builtItemFor(asking, "same").installsWithoutAsking);
    EXPECT_FALSE(builtItemFor(asking, "store").mayAskForPassword);
    EXPECT_EQ(builtItemFor(asking, "pkg").attention, UpdateAttention::straightforward);
}

TEST(DigestBuild, CountsCoverOnlyTheUpdatesThatWait) {
    auto sized = [](AvailableUpdate update, std::int64_t bytes) {
        update.release.fileSizeBytes = bytes;
        return update;
    };
    auto admin = sized(digestOffer("admin"), 100);
    auto pkg = sized(digestPackageOffer("pkg"), 1'000);
    auto settledPkg = sized(digestPackageOffer("settled"), 10'000);
    auto store = sized(digestOffer("store", "2.0", UpdateChannel::appStore), 100'000);
    auto settledStore = digestOffer("store.settled", "2.0", UpdateChannel::appStore);
    auto community = sized(digestOffer("community", "2.0", UpdateChannel::community), 1'000'000);
    auto unsized = digestPackageOffer("unsized");
    auto plain = digestOffer("plain");
    auto unverifiable = digestPackageOffer("unverifiable");
    unverifiable.unverifiable = true;
    auto refused = digestPackageOffer("refused");
    refused.refusal = RefusedRelease{};
    auto noDownload = digestPackageOffer("nodownload");
    noDownload.release.downloadURL.reset();
    auto storeHeldElsewhere = digestOffer("store.elsewhere", "2.0", UpdateChannel::appStore);
    storeHeldElsewhere.release.storeOffer = StoreOfferVerdict::notOfferedHere;

    DigestBuildCall call;
    call.preferences.showCrowdVersions = true;
    call.scan = digestBuildScan({admin, pkg, settledPkg, store, settledStore, community, unsized,
                                 plain, unverifiable, refused, noDownload, storeHeldElsewhere});
    call.settled = {"settled", "store.settled"};
    call.needsAdmin = [](const AvailableUpdate& u) { return u.app.id == "admin"; };

    auto digest = call();
    // Settled updates keep their items (the package one among those that need attention).
    EXPECT_EQ(builtItemFor(digest, "settled").attention, UpdateAttention::needsVendorInstaller);
    EXPECT_EQ(digest.knownBytes, 100 + 1'000 + 100'000);
    EXPECT_EQ(digest.passwordCount, 3U);  // admin, pkg, unsized
    EXPECT_EQ(digest.storeCount, 1U);
    EXPECT_EQ(digest.settled, call.settled);

    call.preferences.openPackagesForReview = true;
    EXPECT_EQ(call().passwordCount, 1U);  // the packages open for review instead

    call.promptless = true;
    call.needsAdmin = [](const AvailableUpdate&) { return true; };
    call.preferences.openPackagesForReview = false;
    EXPECT_EQ(call().passwordCount, 0U);
}

TEST(DigestBuild, CountsUncoveredAppsAndListsPinsThatAreNotSettled) {
    DigestBuildCall call;
    call.scan = digestBuildScan(
        {digestOffer("pinned"), digestOffer("pinned.settled"), digestOffer("free")});
    for (const char* id : {"uncovered", "com.apple.Notes", "ignored"}) {
        call.scan.statuses.push_back(plainRow(id, Kind::uncovered));
    }
    call.scan.statuses.push_back(plainRow("current", Kind::upToDate));
    call.preferences.ignoredBundleIDs = {"ignored"};
    for (const char* id : {"pinned", "pinned.settled"}) {
        call.preferences.versionPins[id] = VersionPin::made("1.0", VersionPin::Scope::exact, {});
    }
    call.settled = {"pinned.settled"};

    const auto digest = call();
    EXPECT_EQ(digest.uncoveredCount, 1U);
    ASSERT_EQ(digest.pinned.size(), 1U);
    EXPECT_EQ(digest.pinned[0].id(), "pinned");
    EXPECT_EQ(appIDsOf(digest.straightforward), std::vector<std::string>{"free"});
}

}  // namespace
}  // namespace quellmark
