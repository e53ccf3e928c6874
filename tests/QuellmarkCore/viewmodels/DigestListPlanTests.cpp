#include "QuellmarkCore/viewmodels/DigestListPlan.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestPassFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using Extra = DigestListPlan::Extra;

std::vector<std::string> keysOf(const DigestListPlan& plan) {
    std::vector<std::string> keys;
    for (const auto& section : plan.sections) {
        keys.push_back(section.key);
    }
    return keys;
}

DigestListPlan planOf(const DigestPageFacts& facts) {
    return DigestListPlan::make(DigestPass::compute(facts), facts, {}, std::nullopt);
}

TEST(DigestFoldState, StoredKeysAreReadLooselyAndWrittenSorted) {
    struct Case {
        const char* raw;
        DigestFolds::Keys keys;
    };
    const Case cases[] = {
        {"", {}},
        {",plain,,attention,", {"attention", "plain"}},
        {"source.docker", {"source.docker"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DigestFolds::parse(c.raw), c.keys) << c.raw;
    }
    std::string raw = DigestFolds::setting("", "plain", true);
    raw = DigestFolds::setting(raw, "attention", true);
    EXPECT_EQ(raw, "attention,plain");
    EXPECT_EQ(DigestFolds::setting(",source.docker,plain", "plain", false), "source.docker");
    EXPECT_EQ(DigestFolds::setting("plain", "plain", true), "plain");
}

TEST(DigestFoldState, RevealUnfoldsOnlyTheSectionHoldingTheApplication) {
    auto facts = pageFacts(
        pageDigest({digestItemOf(digestOffer("attention.app"), UpdateAttention::needsPassword)},
                   {digestItemOf(digestOffer("plain.app"))}));
    const DigestPass pass = DigestPass::compute(facts);
    const std::string raw = "attention,beta,plain";
    EXPECT_EQ(DigestFolds::revealing(raw, pass, "plain.app", false, true), "attention,beta");
    EXPECT_EQ(DigestFolds::revealing(raw, pass, "attention.app", false, true), "beta,plain");
    EXPECT_EQ(DigestFolds::revealing(raw, pass, "elsewhere.app", false, true), std::nullopt);
    EXPECT_EQ(DigestFolds::revealing("beta", pass, "plain.app", false, true), std::nullopt);
    // Grouped by source, the row lives in its channel's section.
    EXPECT_EQ(DigestFolds::revealing("source.sparkle,all", pass, "plain.app", true, false), "all");
}

TEST(DigestListSections, TheGroupingDecidesTheSectionsAndTheirFooters) {
    auto docker = digestOffer("docker.app", "2.0", UpdateChannel::docker);
    auto facts = pageFacts(pageDigest(
        {digestItemOf(digestOffer("attention.app"), UpdateAttention::needsPassword)},
        {digestItemOf(digestOffer("plain.app", "2.0", UpdateChannel::github)), digestItemOf(docker),
         digestItemOf(digestOffer("reported.app", "2.0", UpdateChannel::community))}));

    facts.passwordPromise = PasswordPromise::mayAsk(InstallerHearing::notAsked);
    auto plan = planOf(facts);
    EXPECT_EQ(keysOf(plan), (std::vector<std::string>{"all", "notCounted"}));
    EXPECT_EQ(plan.sections[0].title, "Updates");
    EXPECT_FALSE(plan.sections[0].footer);  // no listed update needs the password
    facts.digest.passwordCount = 1;
    EXPECT_EQ(planOf(facts).sections[0].footer, facts.passwordPromise.reason());

    facts.passwordPromise = PasswordPromise::noPassword();
    plan = planOf(facts);
    EXPECT_EQ(keysOf(plan), (std::vector<std::string>{"attention", "plain", "notCounted"}));
    EXPECT_FALSE(plan.sections[0].footer);
    EXPECT_EQ(plan.sections[1].footer, "Quellmark handles these without asking.");

    facts.settings.groupBySource = true;
    plan = planOf(facts);
    EXPECT_EQ(keysOf(plan), (std::vector<std::string>{"source.sparkle", "source.github",
                                                      "source.docker", "notCounted"}));
    EXPECT_EQ(plan.sections[1].channel, UpdateChannel::github);
    EXPECT_EQ(plan.sections[1].title, displayName(UpdateChannel::github));
    EXPECT_EQ(plan.sections[1].footer, explainer(UpdateChannel::github));
    EXPECT_EQ(plan.sections[3].heading(), "Not counted as updates \u00B7 1");
}

TEST(DigestListSections, CountsTicksFoldsAndShading) {
    auto facts = pageFacts(
        pageDigest({}, {digestItemOf(digestOffer("a.app")), digestItemOf(digestOffer("b.app")),
                        digestItemOf(digestOffer("c.app")),
                        digestItemOf(digestOffer("reported.app", "2.0", UpdateChannel::community)),
                        digestItemOf(digestOffer("also.app", "2.0", UpdateChannel::community))}));
    facts.digest.settled = {"c.app"};  // listed, but no longer waiting
    facts.picks = {"a.app"};
    facts.pickRefusal = [](const AvailableUpdate& update, const std::set<std::string>&,
                           const Digest::Settled&) -> std::optional<UpdatePicks::Refusal> {
        if (update.app.id == "a.app" || update.app.id == "b.app") {
            return std::nullopt;
        }
        return UpdatePicks::Refusal::noDirectDownload;
    };
    facts.prefs.shadeAlternateRows = true;
    facts.settings.collapsedRaw = "notCounted";
    facts.prefs.showRunNotices = true;
    facts.hasLastSummary = true;
    facts.systemUpdateHeadline = "macOS 15.2 is available";
    facts.pinnedShown = 1;

    const auto plan = DigestListPlan::make(
        DigestPass::compute(facts), facts,
        [](std::vector<DigestItem> rows) {
            std::reverse(rows.begin(), rows.end());
            return rows;
        },
        std::nullopt);
    ASSERT_EQ(keysOf(plan), (std::vector<std::string>{"all", "notCounted"}));
    const auto& all = plan.sections[0];
    EXPECT_EQ(all.heading(), "Updates \u00B7 2");  // c.app settled: not counted in the header
    EXPECT_EQ(appIDsOf(all.rows), (std::vector<std::string>{"c.app", "b.app", "a.app"}));
    EXPECT_EQ(all.shaded, (std::set<std::string>{"b.app"}));
    EXPECT_EQ(all.tickable, (std::vector<std::string>{"a.app", "b.app"}));
    EXPECT_EQ(all.pickState, UpdatePicks::SectionState::some);

    const auto& folded = plan.sections[1];
    EXPECT_FALSE(folded.open);
    EXPECT_TRUE(folded.rows.empty());
    EXPECT_FALSE(folded.footer);
    EXPECT_EQ(folded.count, 2);
    EXPECT_EQ(folded.pickState, UpdatePicks::SectionState::unavailable);

    EXPECT_EQ(plan.leading, (std::vector<Extra>{Extra::summaryCallout}));
    EXPECT_TRUE(plan.pinned);
    EXPECT_EQ(plan.trailing, (std::vector<Extra>{Extra::systemUpdates}));
}

}  // namespace
}  // namespace quellmark
