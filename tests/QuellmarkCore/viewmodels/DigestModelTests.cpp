#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using Kind = ScanResult::StoredStatus::Kind;

TEST(DigestModelChannels, EveryRowBelongsToOneChannelFirstRuleWins) {
    const auto uncovered = [] { return plainRow("x", Kind::uncovered); };
    struct Case {
        const char* what;
        ScanResult::StoredStatus row;
        UpdateChannel channel;
    };
    std::vector<Case> cases;
    cases.push_back({"an offer's channel", offerRow(digestOffer("x", "2", UpdateChannel::github)),
                     UpdateChannel::github});
    cases.push_back({"a self-updater offer reads as sparkle",
                     offerRow(digestOffer("x", "2", UpdateChannel::selfUpdater)),
                     UpdateChannel::sparkle});
    auto vendor = uncovered();
    vendor.managedBy = ManagedSource::vendor(ManagedUpdater{});
    cases.push_back({"vendor", vendor, UpdateChannel::managedElsewhere});
    auto discontinued = uncovered();
    discontinued.managedBy = ManagedSource::discontinued();
    cases.push_back({"discontinued", discontinued, UpdateChannel::curated});
    auto internal = uncovered();
    internal.managedBy = ManagedSource::companyInternal();
    cases.push_back({"company internal", internal, UpdateChannel::managedElsewhere});
    auto mdmReceipt = uncovered();
    mdmReceipt.managedBy = ManagedSource::mdm();
    mdmReceipt.app.hasMASReceipt = true;
    cases.push_back({"device management with a receipt", mdmReceipt, UpdateChannel::appStore});
    auto setapp = uncovered();
    setapp.app.isSetappManaged = true;
    cases.push_back({"Setapp", setapp, UpdateChannel::appStore});
    auto resolved = plainRow("x", Kind::upToDate);
    resolved.resolvedBy = UpdateChannel::selfUpdater;
    cases.push_back({"resolved by a self-updater", resolved, UpdateChannel::sparkle});
    auto feed = uncovered();
    feed.app.sparkleFeedURL = Url::parse("https://example.com/appcast.xml");
    cases.push_back({"uncovered with a feed", feed, UpdateChannel::sparkle});
    cases.push_back({"uncovered without a feed", uncovered(), UpdateChannel::uncovered});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DigestModel::channel(c.row), c.channel);
    }
}

TEST(DigestModelChannels, GroupsFollowTheFixedOrderAndDockerComesLast) {
    const std::vector<DigestItem> items = {
        digestItemOf(digestOffer("d", "2", UpdateChannel::docker)),
        digestItemOf(digestOffer("s", "2", UpdateChannel::selfUpdater)),
        digestItemOf(digestOffer("h", "2", UpdateChannel::homebrew)),
        digestItemOf(digestOffer("p", "2", UpdateChannel::sparkle)),
    };
    const auto sections = DigestModel::sourceSections(items);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].channel, UpdateChannel::homebrew);
    EXPECT_EQ(sections[1].channel, UpdateChannel::sparkle);
    ASSERT_EQ(sections[1].rows.size(), 2u);  // no section of its own for the self-updater
    EXPECT_EQ(sections[1].rows[0].update.app.id, "s");
    EXPECT_EQ(sections[1].rows[1].update.app.id, "p");
    EXPECT_EQ(sections[2].channel, UpdateChannel::docker);

    ScanResult scan;
    scan.statuses = {offerRow(digestOffer("a", "2", UpdateChannel::homebrew)),
                     offerRow(digestOffer("b", "2", UpdateChannel::community)),
                     offerRow(digestOffer("c", "2", UpdateChannel::homebrew))};
    UpdatePreferences preferences;
    preferences.ignoredBundleIDs.insert("c");
    const auto groups = DigestModel::ledgerGroups(scan, preferences, Date{});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].channel, UpdateChannel::homebrew);
    EXPECT_EQ(groups[0].updates.size(), 1u);
    EXPECT_EQ(groups[1].channel, UpdateChannel::community);

    scan.statuses.push_back(plainRow("u", Kind::uncovered));
    EXPECT_EQ(DigestModel::sourceCounts(scan),
              (std::map<UpdateChannel, std::size_t>{{UpdateChannel::homebrew, 2},
                                                    {UpdateChannel::uncovered, 1},
                                                    {UpdateChannel::community, 1}}));
    scan.statuses[0].app.homebrewToken = "a";
    scan.statuses[1].app.hasMASReceipt = true;
    EXPECT_EQ(DigestModel::originCounts(scan),
              (std::map<InstallOrigin, std::size_t>{{InstallOrigin::homebrew, 1},
                                                    {InstallOrigin::appStore, 1},
                                                    {InstallOrigin::direct, 2}}));
}

TEST(DigestModelChannels, ChannelOrderLeavesOutOnlyDockerAndTheSelfUpdater) {
    const auto& order = DigestModel::channelOrder();
    EXPECT_EQ(order.size(), 12u);
    EXPECT_EQ(order.front(), UpdateChannel::homebrew);
    EXPECT_EQ(order.back(), UpdateChannel::uncovered);
    const std::set<UpdateChannel> listed(order.begin(), order.end());
    EXPECT_EQ(listed.size(), 12u);
    EXPECT_FALSE(listed.contains(UpdateChannel::docker));
    EXPECT_FALSE(listed.contains(UpdateChannel::selfUpdater));
    EXPECT_EQ(DigestModel::originOrder().size(), 5u);
    EXPECT_EQ(displayName(UpdateChannel::docker), "Docker");
    EXPECT_EQ(explainer(UpdateChannel::selfUpdater), explainer(UpdateChannel::sparkle));
    EXPECT_EQ(sourcePageExplainer(UpdateChannel::github), explainer(UpdateChannel::github));
    EXPECT_NE(sourcePageExplainer(UpdateChannel::homebrew), explainer(UpdateChannel::homebrew));
}

TEST(DigestModelRows, NotCountedFooterNamesEachKindOfRowOnce) {
    auto phone = digestOffer("phone", "2", UpdateChannel::appStore);
    phone.release.storeRecordIsIOSApp = true;
    const auto mac = digestOffer("mac", "2", UpdateChannel::appStore);
    const auto reported = digestOffer("reported", "2", UpdateChannel::community);
    const std::string phoneSentence =
        "The App Store lists a newer version of these iPhone and iPad apps, and this Mac's App "
        "Store is not offering it, or Quellmark cannot confirm that it is. They are counted once "
        "it is offered here.";
    const std::string macSentence =
        "The App Store lists a newer version of these Mac apps, and this Mac's App Store is not "
        "offering it. They are counted once it is offered here.";
    const std::string reportedSentence =
        "Other Macs reported a newer version of these apps, and no source Quellmark checks offers "
        "it yet. They are counted once one does. Quellmark never installs a reported version.";

    EXPECT_EQ(ListedRows{}.notCountedFooter(), std::nullopt);
    EXPECT_EQ((ListedRows{{}, {}, {digestItemOf(reported)}}.notCountedFooter()), reportedSentence);
    EXPECT_EQ((ListedRows{{}, {}, {digestItemOf(reported), digestItemOf(mac), digestItemOf(phone)}}
                   .notCountedFooter()),
              phoneSentence + " " + macSentence + " " + reportedSentence);

    const ListedRows rows{{digestItemOf(mac)}, {digestItemOf(phone)}, {digestItemOf(reported)}};
    const auto all = rows.inOrder();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].update.app.id, "mac");
    EXPECT_EQ(all[2].update.app.id, "reported");
}

TEST(AttentionRulesTest, PackagesNeedTheVendorAndUnwritablePlacesThePassword) {
    std::set<std::filesystem::path> readOnly;
    AttentionRules rules{[&](const std::filesystem::path& path) { return !readOnly.contains(path); }};

    auto plain = digestOffer("plain");
    EXPECT_EQ(rules.attention(plain), UpdateAttention::straightforward);

    auto package = digestOffer("pkg");
    package.release.downloadURL = Url::parse("https://example.com/Setup.PKG");
    EXPECT_EQ(rules.attention(package), UpdateAttention::needsVendorInstaller);
    EXPECT_TRUE(DigestModel::isPackage(package));
    auto zipped = digestOffer("zipped");
    zipped.release.downloadURL = Url::parse("https://example.com/Setup.pkg.zip");
    EXPECT_FALSE(DigestModel::isPackage(zipped));

    readOnly.insert("/Applications");  // the app itself is writable, its folder is not
    EXPECT_EQ(rules.attention(plain), UpdateAttention::needsPassword);
    EXPECT_TRUE(rules.requiresAdministrator(plain.app));
    readOnly = {"/Applications/plain.app"};
    EXPECT_EQ(rules.attention(plain), UpdateAttention::needsPassword);
    readOnly.clear();
    EXPECT_FALSE(rules.requiresAdministrator(plain.app));

    const DigestItem item(plain, UpdateAttention::straightforward, true, true, false);
    EXPECT_TRUE(item.installsWithoutAsking);
    EXPECT_FALSE(item.mayAskForPassword);
    EXPECT_FALSE(fromRawValue<UpdateAttention>("needsAdmin"));
}

}  // namespace
}  // namespace quellmark
