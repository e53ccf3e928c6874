// The engine's one trust verdict over fake codesign and spctl: signatures, Gatekeeper and the
// signing teams the person accepted.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/ReplacementPolicy.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::FakeMacTools;
using testing::TempDir;

// How the fake codesign signs one bundle: nothing, unsigned, or valid with a team (or none).
struct SignedAs {
    bool isSigned = true;
    std::optional<std::string> team;
};
const SignedAs kUnsignedBundle{false, std::nullopt};
SignedAs signedBy(std::optional<std::string> team) { return {true, std::move(team)}; }

enum class Assessment { accepts, refuses, refusesForGood };

struct ReplacementRow {
    std::string name;
    SignedAs installed;
    SignedAs payload;
    Assessment gatekeeper;
    std::map<std::string, std::string> trusted;
    std::map<std::string, IdentitySwitch> observed;
    std::optional<std::string> installedID = "com.example.Editor";
    TrustDecision expected;
};

TrustDecision gatekeeperRefused(bool sameDeveloper) {
    return {TrustDecision::GatekeeperRefused{sameDeveloper}};
}

TEST(ReplacementPolicy, DecideOverTheTools) {
    const TrustDecision allowed{TrustDecision::Allowed{}};
    const TrustDecision downgrade{TrustDecision::Downgrade{}};
    const TrustDecision changedTU{TrustDecision::IdentityChanged{"TTTTT11111", "UUUUU22222"}};
    const std::string app = "com.example.Editor";
    const std::vector<ReplacementRow> rows = {
        {"unsigned new", signedBy("TTTTT11111"), kUnsignedBundle, Assessment::accepts, {}, {}, app,
         downgrade},
        {"same team accepted", signedBy("TTTTT11111"), signedBy("TTTTT11111"),
         Assessment::accepts, {}, {}, app, allowed},
        {"no team refused", kUnsignedBundle, signedBy(std::nullopt), Assessment::refuses, {}, {},
         app, downgrade},
        {"same team refused", signedBy("TTTTT11111"), signedBy("TTTTT11111"),
         Assessment::refuses, {}, {}, app, gatekeeperRefused(true)},
        {"unsigned installed refused", kUnsignedBundle, signedBy("TTTTT11111"),
         Assessment::refuses, {}, {}, app, gatekeeperRefused(false)},
        {"other team", signedBy("TTTTT11111"), signedBy("UUUUU22222"), Assessment::accepts, {}, {},
         app, changedTU},
        {"other team trusted", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::accepts, {{app, "UUUUU22222"}}, {}, app, allowed},
        {"other team trusted, refused", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::refuses, {{app, "UUUUU22222"}}, {}, app, gatekeeperRefused(false)},
        {"other team trusted for another app", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::accepts, {{"com.example.Other", "UUUUU22222"}}, {}, app, changedTU},
        {"returns to the team it switched from", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::accepts, {{app, "TTTTT11111"}}, {{app, {"UUUUU22222", "TTTTT11111"}}}, app,
         allowed},
        {"switch recorded but nothing trusted", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::accepts, {}, {{app, {"UUUUU22222", "TTTTT11111"}}}, app, changedTU},
        {"switch the other way round", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::accepts, {{app, "TTTTT11111"}}, {{app, {"TTTTT11111", "UUUUU22222"}}}, app,
         changedTU},
        {"installed identifier unreadable", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::accepts, {{app, "UUUUU22222"}}, {}, std::nullopt, changedTU},
        {"other team refused for good", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::refusesForGood, {}, {}, app, downgrade},
        {"same team refused for good", signedBy("TTTTT11111"), signedBy("TTTTT11111"),
         Assessment::refusesForGood, {}, {}, app, downgrade},
        {"other team refused", signedBy("TTTTT11111"), signedBy("UUUUU22222"),
         Assessment::refuses, {}, {}, app, downgrade},
    };

    for (const auto& row : rows) {
        TempDir dir;
        FakeMacTools mac(dir.path() / "root");
        const auto old = testing::BundleBuilder("Editor").build(dir.path() / "installed");
        const auto fresh = testing::BundleBuilder("Editor").build(dir.path() / "new");
        auto sign = [&](const std::filesystem::path& bundle, const SignedAs& as) {
            if (as.isSigned) {
                mac.signedCode(bundle, {.team = as.team});
            } else {
                mac.unsignedCode(bundle);
            }
        };
        sign(old, row.installed);
        sign(fresh, row.payload);
        switch (row.gatekeeper) {
            case Assessment::accepts:
                mac.gatekeeperAccepts(fresh, AssessmentType::execute);
                break;
            case Assessment::refuses:
                mac.gatekeeperRejects(fresh, AssessmentType::execute, "no usable signature");
                break;
            case Assessment::refusesForGood:
                mac.gatekeeperRejects(fresh, AssessmentType::execute);
                break;
        }
        std::vector<std::filesystem::path> readIDs;
        const auto decision = ReplacementPolicy::decide(
            SignatureTools::over(mac.tools()), old, fresh, {row.trusted, row.observed},
            [&](const std::filesystem::path& bundle) {
                readIDs.push_back(bundle);
                return row.installedID;
            });
        EXPECT_EQ(decision, row.expected) << row.name;
        for (const auto& read : readIDs) {
            EXPECT_EQ(read, old) << row.name;
        }
        if (!row.payload.isSigned) {
            EXPECT_TRUE(mac.calls(MacTool::spctl).empty()) << row.name << ": spctl was run";
        }
    }
}

TEST(ReplacementPolicy, TheInstalledIdentifierIsReadOnlyForDifferentTeams) {
    const std::map<std::string, std::string> trusted;
    const std::map<std::string, IdentitySwitch> observed;
    int reads = 0;
    auto read = [&]() -> std::optional<std::string> {
        ++reads;
        return "com.example.Editor";
    };
    const SignatureState t{SignatureState::Valid{"TTTTT11111"}};
    const SignatureState u{SignatureState::Valid{"UUUUU22222"}};
    EXPECT_EQ(ReplacementPolicy::decideSignatures(t, t, {trusted, observed}, read),
              (TrustDecision{TrustDecision::Allowed{}}));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(ReplacementPolicy::decideSignatures(t, u, {trusted, observed}, read),
              (TrustDecision{TrustDecision::IdentityChanged{"TTTTT11111", "UUUUU22222"}}));
    EXPECT_EQ(reads, 1);
}

TEST(ReplacementPolicy, MissingToolsRefuse) {
    TempDir dir;
    FakeMacTools mac(dir.path() / "root");
    const auto old = testing::BundleBuilder("Editor").build(dir.path() / "installed");
    const auto fresh = testing::BundleBuilder("Editor").build(dir.path() / "new");
    mac.signedCode(old).signedCode(fresh).gatekeeperAccepts(fresh, AssessmentType::execute);
    const std::map<std::string, std::string> trusted;
    const std::map<std::string, IdentitySwitch> observed;
    auto decide = [&] {
        return ReplacementPolicy::decide(SignatureTools::over(mac.tools()), old, fresh,
                                         {trusted, observed}, {});
    };
    EXPECT_EQ(decide(), (TrustDecision{TrustDecision::Allowed{}}));
    mac.remove(MacTool::spctl);
    EXPECT_EQ(decide(), (TrustDecision{TrustDecision::Downgrade{}}));
    mac.remove(MacTool::codesign);
    EXPECT_EQ(decide(), (TrustDecision{TrustDecision::Downgrade{}}));
}

}  // namespace
}  // namespace quellmark
