// Package policies: their names, stored form and store key, and the plan of setting one policy
// on many packages with the sentence the confirmation shows.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "QuellmarkCore/models/HomebrewPolicies.hpp"
#include "QuellmarkCore/support/Json.hpp"

namespace quellmark {
namespace {

using Policy = HomebrewPackagePolicy;

HomebrewPackage policyPackage(std::string name, bool pinned = false) {
    HomebrewPackage package;
    package.kind = HomebrewPackage::Kind::formula;
    package.name = name;
    package.fullName = std::move(name);
    package.isPinned = pinned;
    return package;
}

// The present policies by package id; `ask` for a package without one, as the store answers.
auto policyLookup(std::map<std::string, Policy> stored) {
    return [stored = std::move(stored)](const std::string& id) {
        const auto found = stored.find(id);
        return found == stored.end() ? Policy::ask : found->second;
    };
}

TEST(HomebrewPackagePolicyNames, TitlesRawValuesAndStoredForm) {
    EXPECT_EQ(HomebrewPackagePolicies::allCases,
              (std::array<Policy, 3>{Policy::ask, Policy::automatic, Policy::hold}));
    EXPECT_EQ(HomebrewPackagePolicies::title(Policy::ask), "Ask before updating");
    EXPECT_EQ(HomebrewPackagePolicies::title(Policy::automatic), "Update automatically");
    EXPECT_EQ(HomebrewPackagePolicies::title(Policy::hold), "Hold in Quellmark");
    EXPECT_EQ(HomebrewPackagePolicies::menuTitle(Policy::hold), "Hold in Quellmark\u2026");
    for (const auto policy : HomebrewPackagePolicies::allCases) {
        const nlohmann::json written = policy;
        EXPECT_EQ(written, std::string(HomebrewPackagePolicies::rawValue(policy)));
        EXPECT_EQ(written.get<Policy>(), policy);
    }
    EXPECT_EQ(nlohmann::json(Policy::automatic), "automatic");
    for (const auto& bad : {nlohmann::json("Hold"), nlohmann::json("never"), nlohmann::json(1)}) {
        EXPECT_THROW(bad.get<Policy>(), JsonDecodeError) << bad.dump();
    }
}

TEST(HomebrewPackagePolicyNames, KeyKeepsInstallationsApartAndStandardisesThePath) {
    EXPECT_EQ(HomebrewPackagePolicies::key("/opt/homebrew/bin/brew", "formula:wget"),
              "/opt/homebrew/bin/brew|formula:wget");
    EXPECT_NE(HomebrewPackagePolicies::key("/usr/local/bin/brew", "formula:wget"),
              HomebrewPackagePolicies::key("/opt/homebrew/bin/brew", "formula:wget"));
    EXPECT_EQ(HomebrewPackagePolicies::key("/opt/homebrew/./sbin/../bin/brew", "cask:a/b/c"),
              "/opt/homebrew/bin/brew|cask:a/b/c");
}

TEST(HomebrewPolicyChangePlan, SortsEachPackageIntoOneList) {
    // Pinned, already automatic and ask, set to automatic.
    const std::vector<HomebrewPackage> three{policyPackage("pinned", true), policyPackage("auto"),
                                             policyPackage("asks")};
    const auto change = HomebrewPolicyChange::plan(
        Policy::automatic, three, policyLookup({{"formula:auto", Policy::automatic}}), false);
    EXPECT_EQ(change.policy, Policy::automatic);
    EXPECT_EQ(change.changing, std::vector<std::string>{"formula:asks"});
    EXPECT_EQ(change.unchanged, std::vector<std::string>{"formula:auto"});
    EXPECT_EQ(change.pinned, std::vector<std::string>{"formula:pinned"});
    EXPECT_TRUE(change.held.empty());
    EXPECT_TRUE(change.hasWork());
    EXPECT_EQ(change.writes(),
              (std::map<std::string, Policy>{{"formula:asks", Policy::automatic}}));
    EXPECT_EQ(change.summary(),
              "This changes 1 package. Left as they are: pinned in Homebrew (1), already set (1).");

    // A held package is left alone unless held ones are included.
    const auto heldLookup = policyLookup({{"formula:held", Policy::hold}});
    const std::vector<HomebrewPackage> held{policyPackage("held")};
    const auto leftAlone = HomebrewPolicyChange::plan(Policy::ask, held, heldLookup, false);
    EXPECT_TRUE(leftAlone.changing.empty());
    EXPECT_EQ(leftAlone.held, std::vector<std::string>{"formula:held"});
    EXPECT_TRUE(leftAlone.hasWork());
    EXPECT_TRUE(leftAlone.writes().empty());
    EXPECT_EQ(leftAlone.summary(),
              "No package changes unless you include the held ones. Left as they are: held in "
              "Quellmark (1). Include Held changes the held ones too.");
    const auto included = HomebrewPolicyChange::plan(Policy::ask, held, heldLookup, true);
    EXPECT_EQ(included.changing, std::vector<std::string>{"formula:held"});
    EXPECT_EQ(included.summary(), "This changes 1 package.");
    EXPECT_EQ(HomebrewPolicyChange::plan(Policy::hold, held, heldLookup, true).unchanged,
              std::vector<std::string>{"formula:held"});

    // Pinned in Homebrew wins over held here.
    const auto pinnedHeld =
        HomebrewPolicyChange::plan(Policy::ask, {policyPackage("held", true)}, heldLookup, false);
    EXPECT_EQ(pinnedHeld.pinned, std::vector<std::string>{"formula:held"});
    EXPECT_TRUE(pinnedHeld.held.empty());
    EXPECT_FALSE(pinnedHeld.hasWork());

    // The same package twice is listed twice but written once; counts are plural.
    const auto twice = HomebrewPolicyChange::plan(
        Policy::hold, {policyPackage("asks"), policyPackage("asks")}, policyLookup({}), false);
    EXPECT_EQ(twice.changing.size(), 2u);
    EXPECT_EQ(twice.writes().size(), 1u);
    EXPECT_EQ(twice.summary(), "This changes 2 packages.");

    const auto nothing = HomebrewPolicyChange::plan(Policy::ask, {}, policyLookup({}), false);
    EXPECT_EQ(nothing, (HomebrewPolicyChange{Policy::ask, {}, {}, {}, {}}));
    EXPECT_FALSE(nothing.hasWork());
    EXPECT_TRUE(nothing.writes().empty());
    EXPECT_EQ(nothing.summary(), "");
}

}  // namespace
}  // namespace quellmark
