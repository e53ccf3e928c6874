#include "QuellmarkCore/viewmodels/UpdateListLayout.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;

DigestItem layoutItem(const std::string& id, UpdateChannel channel = UpdateChannel::sparkle,
                      std::optional<ReleaseStability> stability = std::nullopt,
                      UpdateAttention attention = UpdateAttention::straightforward) {
    auto update = digestOffer(id, "2.0", channel);
    update.release.stability = stability;
    return digestItemOf(std::move(update), attention);
}

SecurityPresentation::SecurityTest securityFor(std::set<std::string> ids) {
    return [ids = std::move(ids)](const AvailableUpdate& update) {
        return ids.contains(update.release.latestVersion + "@" + update.app.id) ||
               ids.contains(update.app.id);
    };
}

std::vector<std::string> layoutKeys(const std::vector<UpdateListLayout::Section>& sections) {
    std::vector<std::string> keys;
    for (const auto& section : sections) {
        keys.push_back(section.key);
    }
    return keys;
}

TEST(SecurityPresentationTest, AnApplicationWithOneSecurityOfferBringsAllItsItems) {
    auto older = layoutItem("twin");
    older.update.release.latestVersion = "1.5";
    const std::vector<DigestItem> attention = {layoutItem("a"), layoutItem("twin"),
                                               layoutItem("b")};
    const std::vector<DigestItem> plain = {layoutItem("c"), older, layoutItem("a")};

    // Only the 2.0 offer of "twin" passes; its 1.5 item still joins the security group.
    const auto split = SecurityPresentation::partition(attention, plain, securityFor({"2.0@twin"}));
    EXPECT_EQ(appIDsOf(split.security), (std::vector<std::string>{"twin", "twin"}));
    EXPECT_EQ(split.security[1].update.release.latestVersion, "1.5");
    EXPECT_EQ(appIDsOf(split.attention), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(appIDsOf(split.plain), (std::vector<std::string>{"c", "a"}));

    // Without security results nothing moves.
    const auto none = SecurityPresentation::partition(attention, plain, {});
    EXPECT_TRUE(none.security.empty());
    EXPECT_EQ(none.attention, attention);
    EXPECT_EQ(none.plain, plain);
}

TEST(BetaVersionsSectionTest, PrereleasesLeaveAttentionAndPlainOnlyWhenListedApart) {
    using enum ReleaseStability;
    const SecurityPresentation::Partition split{
        .security = {layoutItem("secBeta", UpdateChannel::sparkle, prerelease)},
        .attention = {layoutItem("a1", UpdateChannel::sparkle, prerelease),
                      layoutItem("a2", UpdateChannel::sparkle, unstated),
                      layoutItem("a3", UpdateChannel::sparkle, prerelease)},
        .plain = {layoutItem("p1", UpdateChannel::sparkle, prerelease),
                  layoutItem("p2", UpdateChannel::sparkle, stable), layoutItem("p3")},
    };

    const auto together = BetaVersionsSection::partition(split, false);
    EXPECT_EQ(together, (BetaVersionsSection::Partition{split.security, split.attention,
                                                         split.plain, {}}));

    const auto apart = BetaVersionsSection::partition(split, true);
    EXPECT_EQ(appIDsOf(apart.security), (std::vector<std::string>{"secBeta"}));
    EXPECT_EQ(appIDsOf(apart.attention), (std::vector<std::string>{"a2"}));
    EXPECT_EQ(appIDsOf(apart.plain), (std::vector<std::string>{"p2", "p3"}));
    EXPECT_EQ(appIDsOf(apart.beta), (std::vector<std::string>{"a1", "a3", "p1"}));
}

TEST(BetaVersionsSectionTest, FooterFollowsGroupingAndWhatTheBetasAskOfThePerson) {
    using Footer = BetaVersionsSection::Footer;
    const auto brew = layoutItem("brew", UpdateChannel::homebrew);
    const auto brew2 = layoutItem("brew2", UpdateChannel::homebrew);
    const auto feed = layoutItem("feed");
    const auto password = layoutItem("pw", UpdateChannel::sparkle, std::nullopt,
                                     UpdateAttention::needsPassword);
    const auto vendor = layoutItem("pkg", UpdateChannel::sparkle, std::nullopt,
                                   UpdateAttention::needsVendorInstaller);
    auto store = layoutItem("store", UpdateChannel::appStore);
    store.update.release.downloadURL.reset();
    auto refused = layoutItem("refused");
    refused.update.refusal = RefusedRelease{};

    struct Case {
        const char* name;
        std::vector<DigestItem> betas;
        bool grouped;
        bool withoutAsking;
        std::size_t passwords;
        Footer expected;
    };
    const std::vector<Case> cases = {
        {"one channel", {brew, brew2}, true, false, 0, Footer::source(UpdateChannel::homebrew)},
        {"two channels", {brew, feed}, true, true, 3, Footer::none()},
        {"grouped, empty", {}, true, true, 0, Footer::none()},
        {"asking, no password", {feed}, false, false, 0, Footer::none()},
        {"asking, one password", {feed}, false, false, 1, Footer::passwordReason()},
        {"without asking, empty", {}, false, true, 0, Footer::handledWithoutAsking()},
        {"needs password", {feed, password}, false, true, 0, Footer::none()},
        {"vendor installer", {vendor}, false, true, 0, Footer::none()},
        {"store without download", {store, feed}, false, true, 0,
         Footer::handledWithoutAsking()},
        {"refused download", {feed, refused}, false, true, 0, Footer::none()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BetaVersionsSection::footer(c.betas, c.grouped, c.withoutAsking, c.passwords),
                  c.expected)
            << c.name;
    }
}

TEST(UpdateListLayoutTest, SearchTrimsAndLowerCasesThenLooksInNameAndId) {
    auto safari = layoutItem("com.apple.Safari");
    safari.update.app.finderName = "Safari";
    struct Case {
        const char* search;
        bool matches;
    };
    for (const auto& c : std::vector<Case>{{"", true},
                                           {" \n\t ", true},
                                           {"  SAF \n", true},
                                           {"apple.saf", true},
                                           {"fari", true},
                                           {"chrome", false},
                                           {"s a", false}}) {
        EXPECT_EQ(UpdateListLayout::matches(safari, c.search), c.matches) << '"' << c.search << '"';
    }
}

TEST(UpdateListLayoutTest, SectionsAppearInTheirFixedOrderWhenTheyHaveRows) {
    using enum ReleaseStability;
    const ListedRows rows{
        .attention = {layoutItem("secure", UpdateChannel::homebrew),
                      layoutItem("brewA", UpdateChannel::homebrew),
                      layoutItem("feedBeta", UpdateChannel::sparkle, prerelease)},
        .plain = {layoutItem("feedA", UpdateChannel::sparkle),
                  layoutItem("brewB", UpdateChannel::homebrew)},
        .notCounted = {layoutItem("community", UpdateChannel::community)},
    };
    const auto parts = UpdateListLayout::parts(rows, securityFor({"secure"}), true);
    ASSERT_EQ(appIDsOf(parts.beta), (std::vector<std::string>{"feedBeta"}));

    struct Case {
        const char* name;
        bool grouped;
        bool withoutAsking;
        std::vector<std::string> keys;
    };
    const std::string brewKey = UpdateListLayout::sourceKey(UpdateChannel::homebrew);
    const std::string feedKey = UpdateListLayout::sourceKey(UpdateChannel::sparkle);
    EXPECT_EQ(brewKey, "source.homebrew");
    const std::vector<Case> cases = {
        {"grouped", true, false, {"security", brewKey, feedKey, "beta", "notCounted"}},
        {"grouped ignores asking", true, true, {"security", brewKey, feedKey, "beta", "notCounted"}},
        {"attention and plain", false, true, {"security", "attention", "plain", "beta", "notCounted"}},
        {"all together", false, false, {"security", "all", "beta", "notCounted"}},
    };
    for (const auto& c : cases) {
        const auto sections =
            UpdateListLayout::sections(parts, rows.notCounted, c.grouped, c.withoutAsking);
        EXPECT_EQ(layoutKeys(sections), c.keys) << c.name;
    }

    const auto grouped = UpdateListLayout::sections(parts, rows.notCounted, true, false);
    // The source groups follow the channel order, each keeping the attention-then-plain order.
    EXPECT_EQ(appIDsOf(grouped[1].rows), (std::vector<std::string>{"brewA", "brewB"}));
    const auto all = UpdateListLayout::sections(parts, rows.notCounted, false, false);
    EXPECT_EQ(appIDsOf(all[1].rows), (std::vector<std::string>{"brewA", "feedA", "brewB"}));

    // Only plain rows: no "attention" section; nothing at all gives no sections.
    const BetaVersionsSection::Partition plainOnly{{}, {}, {layoutItem("p")}, {}};
    EXPECT_EQ(layoutKeys(UpdateListLayout::sections(plainOnly, {}, false, true)),
              (std::vector<std::string>{"plain"}));
    EXPECT_TRUE(UpdateListLayout::sections({}, {}, true, true).empty());
    EXPECT_TRUE(UpdateListLayout::drawnRows({}, UpdateListOrder::name, {}, UpdateNameRank{}).empty());
}

TEST(UpdateListLayoutTest, SectionLookupAndDrawnRowsWalkTheSectionsInOrder) {
    auto named = [](const std::string& id, const std::string& name) {
        auto item = layoutItem(id);
        item.update.app.finderName = name;
        return item;
    };
    const std::vector<UpdateListLayout::Section> sections = {
        {"security", {named("z", "Zeta"), named("a", "Alpha")}},
        {"all", {named("m", "Mu"), named("b", "Beta"), named("a", "Alpha")}},
    };
    EXPECT_EQ(UpdateListLayout::section("a", sections), "security");
    EXPECT_EQ(UpdateListLayout::section("b", sections), "all");
    EXPECT_EQ(UpdateListLayout::section("A", sections), std::nullopt);
    EXPECT_EQ(UpdateListLayout::section("nowhere", sections), std::nullopt);

    // Each section is ordered on its own; a row in two sections is drawn twice.
    std::vector<DigestItem> everything;
    for (const auto& section : sections) {
        everything.insert(everything.end(), section.rows.begin(), section.rows.end());
    }
    const UpdateNameRank names(everything);
    EXPECT_EQ(appIDsOf(UpdateListLayout::drawnRows(sections, UpdateListOrder::name, {}, names)),
              (std::vector<std::string>{"a", "z", "a", "b", "m"}));
}

}  // namespace
}  // namespace quellmark
