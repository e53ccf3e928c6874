// Decoding `brew info --json=v2 --installed`: which values fail the whole document, which read as
// absent, the condensing of cask artifacts, and the two values derived from a formula.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/homebrew/InfoPayload.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/support/Json.hpp"

namespace quellmark {
namespace {

using Artifact = InfoPayload::Cask::Artifact;

const std::string kPayloadFormula =
    R"({"name": "wget", "full_name": "wget", "versions": {"stable": "1.24.5"}})";
const std::string kPayloadCask = R"({"token": "editor", "full_token": "editor"})";

std::string payloadWith(const std::string& formulae, const std::string& casks) {
    return R"({"formulae": [)" + formulae + R"(], "casks": [)" + casks + "]}";
}

// The formula entry with `extra` keys spliced in before its closing brace.
std::string payloadFormulaWith(const std::string& extra) {
    return kPayloadFormula.substr(0, kPayloadFormula.size() - 1) + ", " + extra + "}";
}
std::string payloadCaskWith(const std::string& extra) {
    return kPayloadCask.substr(0, kPayloadCask.size() - 1) + ", " + extra + "}";
}

Artifact condensed(const std::string& artifactJson) {
    const auto payload = InfoPayload::decode(
        payloadWith("", payloadCaskWith(R"("artifacts": [)" + artifactJson + "]")));
    return payload.casks.at(0).artifacts.value().at(0);
}

TEST(InfoPayloadDecode, StrictKeysFailTheWholeDocument) {
    struct Case {
        std::string name;
        std::string document;
        std::string failingKey;  // empty: decodes
    };
    const std::vector<Case> cases = {
        {"both lists empty", payloadWith("", ""), ""},
        {"no casks", R"({"formulae": []})", "casks"},
        {"no formulae", R"({"casks": []})", "formulae"},
        {"casks not a list", R"({"formulae": [], "casks": {}})", "casks"},
        {"not json", "{\"formulae\": [", ""},
        {"formula without full_name",
         payloadWith(kPayloadFormula + R"(, {"name": "b", "versions": {}})", ""),
         "formulae[1].full_name"},
        {"formula without versions", payloadWith(R"({"name": "a", "full_name": "a"})", ""),
         "formulae[0].versions"},
        {"revision with a fraction", payloadWith(payloadFormulaWith(R"("revision": 1.5)"), ""),
         "formulae[0].revision"},
        {"revision written whole", payloadWith(payloadFormulaWith(R"("revision": 2.0)"), ""), ""},
        {"outdated as a number", payloadWith(payloadFormulaWith(R"("outdated": 1)"), ""),
         "formulae[0].outdated"},
        {"desc null", payloadWith(payloadFormulaWith(R"("desc": null)"), ""), ""},
        {"receipt without version",
         payloadWith(payloadFormulaWith(R"("installed": [{"installed_on_request": true}])"), ""),
         "formulae[0].installed[0].version"},
        {"bottle cellar a number",
         payloadWith(
             payloadFormulaWith(R"("bottle": {"stable": {"files": {"all": {"cellar": 1}}}})"), ""),
         "formulae[0].bottle.stable.files.all.cellar"},
        {"formula entry a string", payloadWith(R"("wget")", ""), "formulae[0]"},
        {"cask name a string", payloadWith("", payloadCaskWith(R"("name": "Editor")")),
         "casks[0].name"},
        {"cask without full_token", payloadWith("", R"({"token": "a"})"), "casks[0].full_token"},
        {"cask artifacts an object", payloadWith("", payloadCaskWith(R"("artifacts": {})")),
         "casks[0].artifacts"},
        {"cask depends_on formula a string",
         payloadWith("", payloadCaskWith(R"("depends_on": {"formula": "a"})")),
         "casks[0].depends_on.formula"},
        {"cask odd installed and languages",
         payloadWith("", payloadCaskWith(R"("installed": 5, "languages": "en")")), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool notJson = c.name == "not json";
        if (c.failingKey.empty() && !notJson) {
            EXPECT_NO_THROW(InfoPayload::decode(c.document));
            continue;
        }
        try {
            InfoPayload::decode(c.document);
            ADD_FAILURE() << "decoded";
        } catch (const JsonDecodeError& error) {
            EXPECT_EQ(error.key(), c.failingKey);
        }
    }
}

TEST(InfoPayloadDecode, FormulaFieldsAndTheServiceMarker) {
    const auto payload = InfoPayload::decode(payloadWith(
        R"({"name": "b", "full_name": "acme/tools/b", "tap": "acme/tools",
            "versions": {"stable": "2.1", "bottle": true}, "revision": 3,
            "installed": [{"version": "2.0"}, {"version": "2.1_3", "installed_on_request": true}],
            "outdated": false, "pinned": true, "desc": null, "homepage": "https://b.example",
            "dependencies": ["a"], "deprecated": false, "unknown": {"x": 1},
            "service": {}})",
        ""));
    ASSERT_EQ(payload.formulae.size(), 1u);
    const auto& f = payload.formulae[0];
    EXPECT_EQ(f.fullName, "acme/tools/b");
    EXPECT_EQ(f.tap, "acme/tools");
    EXPECT_EQ(f.revision, 3);
    ASSERT_TRUE(f.installed);
    EXPECT_EQ(f.installed->at(1).version, "2.1_3");
    EXPECT_EQ(f.installed->at(1).installedOnRequest, true);
    EXPECT_EQ(f.installed->at(0).installedOnRequest, std::nullopt);
    EXPECT_EQ(f.desc, std::nullopt);
    EXPECT_EQ(f.dependencies, std::vector<std::string>{"a"});
    EXPECT_TRUE(f.service.has_value());

    struct Case {
        std::string service;
        bool present;
    };
    for (const auto& c : std::vector<Case>{{R"("service": {})", true},
                                           {R"("service": "run")", true},
                                           {R"("service": false)", true},
                                           {R"("service": [1, "x"])", true},
                                           {R"("service": null)", false},
                                           {R"("other": 1)", false}}) {
        SCOPED_TRACE(c.service);
        const auto read = InfoPayload::decode(payloadWith(payloadFormulaWith(c.service), ""));
        EXPECT_EQ(read.formulae.at(0).service.has_value(), c.present);
    }
}

TEST(InfoPayloadDecode, CaskFieldsAndLenientValues) {
    const auto payload = InfoPayload::decode(
        payloadWith("", R"({"token": "editor", "full_token": "acme/apps/editor", "tap": "acme/apps",
                "version": "2.0,123", "installed": "1.2.3", "outdated": true,
                "name": ["Editor"], "url": "https://e.example/e.dmg", "sha256": "no_check",
                "depends_on": {"formula": ["a"], "cask": ["b"], "macos": {">=": ["12"]}},
                "languages": ["en", "de"]},
               {"token": "b", "full_token": "b", "installed": ["1.2", "1.3"], "languages": [1]},
               {"token": "c", "full_token": "c", "installed": null, "artifacts": null})"));
    ASSERT_EQ(payload.casks.size(), 3u);
    const auto& editor = payload.casks[0];
    EXPECT_EQ(editor.installed, (InfoPayload::InstalledVersions{{"1.2.3"}}));
    EXPECT_EQ(editor.name, std::vector<std::string>{"Editor"});
    ASSERT_TRUE(editor.dependsOn);
    EXPECT_EQ(editor.dependsOn->formula, std::vector<std::string>{"a"});
    EXPECT_EQ(editor.dependsOn->cask, std::vector<std::string>{"b"});
    EXPECT_EQ(editor.languages, (InfoPayload::Cask::Languages{{"en", "de"}}));
    EXPECT_EQ(editor.artifacts, std::nullopt);
    EXPECT_EQ(payload.casks[1].installed, (InfoPayload::InstalledVersions{{"1.2", "1.3"}}));
    EXPECT_EQ(payload.casks[1].languages, (InfoPayload::Cask::Languages{}));
    EXPECT_EQ(payload.casks[2].installed, std::nullopt);
    EXPECT_EQ(payload.casks[2].artifacts, std::nullopt);
}

TEST(InfoPayloadArtifacts, AppsTargetsAndShippedNames) {
    struct Case {
        std::string artifact;
        std::vector<Artifact::App> apps;
        std::vector<std::string> shipped;
    };
    const std::vector<Case> cases = {
        {R"("Foo.app")", {}, {}},
        {R"([{"app": ["Foo.app"]}])", {}, {}},
        {R"({"app": ["Foo.app"]})", {{"Foo.app", std::nullopt}}, {"Foo.app"}},
        {R"({"app": ["Foo.app", {"target": "/Applications/Bar.app"}]})",
         {{"Foo.app", std::nullopt}, {"Bar.app", "/Applications/Bar.app"}},
         {"Foo.app"}},
        {R"({"app": ["Foo.app"], "target": "Baz.app"})", {{"Foo.app", "Baz.app"}}, {"Foo.app"}},
        {R"({"app": ["Sub/Foo.app", {"other": 1}, 7, {"target": 3}]})",
         {{"Sub/Foo.app", std::nullopt}},
         {"Foo.app"}},
        {R"({"app": "Foo.app"})", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artifact);
        const auto artifact = condensed(c.artifact);
        EXPECT_EQ(artifact.apps, c.apps);
        EXPECT_EQ(artifact.shippedApps, c.shipped);
    }
}

TEST(InfoPayloadArtifacts, AdministratorAndPackageFlags) {
    struct Case {
        std::string artifact;
        bool needsAdministrator;
        bool installsPackage;
        std::optional<std::string> manual;
    };
    const std::vector<Case> cases = {
        {R"({"pkg": null})", true, true, std::nullopt},
        {R"({"installer": [{"manual": "  Setup.app "}]})", false, true, "Setup.app"},
        {R"({"installer": [{"manual": "  "}, {"manual": 3}, {"manual": "Second.app"}]})", false,
         true, "Second.app"},
        {R"({"installer": [{"script": {"executable": "x", "sudo": true}}]})", true, true,
         std::nullopt},
        {R"({"installer": null})", false, true, std::nullopt},
        {R"({"uninstall": [{"delete": "/Library/Foo"}]})", true, false, std::nullopt},
        {R"({"zap": [{"delete": "/Library/Foo"}]})", false, false, std::nullopt},
        {R"({"uninstall": [{"kext": ["com.foo.kext"]}]})", true, false, std::nullopt},
        {R"({"uninstall": [{"pkgutil": "com.foo.pkg"}]})", true, false, std::nullopt},
        {R"({"uninstall": [{"script": {"sudo": true}}]})", true, false, std::nullopt},
        {R"({"uninstall": [{"early_script": {"sudo": true}}]})", true, false, std::nullopt},
        {R"({"uninstall": [{"script": {"sudo": false}}]})", false, false, std::nullopt},
        {R"({"uninstall": [{"script": "uninstall.sh"}]})", false, false, std::nullopt},
        {R"({"uninstall": [{"delete": 5}]})", false, false, std::nullopt},
        {R"({"preflight_steps": [{"steps": [{"type": "set_ownership"}]}]})", true, false,
         std::nullopt},
        {R"({"uninstall_postflight_steps": [{"steps": [{"type": "delete_keychain_certificate"}]}]})",
         true, false, std::nullopt},
        {R"({"postflight_steps": [{"steps": [{"type": "remove_files", "sudo": true}]}]})", true,
         false, std::nullopt},
        {R"({"postflight_steps": [{"steps": [{"type": "x", "sudo": "yes"}]}, {"steps": 1}, 3]})",
         false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.artifact);
        const auto artifact = condensed(c.artifact);
        EXPECT_EQ(artifact.needsAdministrator, c.needsAdministrator);
        EXPECT_EQ(artifact.installsPackage, c.installsPackage);
        EXPECT_EQ(artifact.manualInstaller, c.manual);
    }
}

TEST(InfoPayloadArtifacts, IdentifiersQuitIDsAndPatterns) {
    const auto artifact = condensed(R"({
        "uninstall": [
            {"quit": ["com.apple.Safari", "Editor", "com.acme.Editor"],
             "launchctl": "com.acme.agent", "login_item": "Editor Helper",
             "pkgutil": ["com.acme.pkg.*"], "trash": "~/Library/Preferences/com.acme.x.plist"},
            {"quit": "COM.APPLE.Finder"}
        ],
        "zap": [
            {"pkgutil": "com.acme.zap", "quit": "com.acme.zapquit",
             "trash": ["~/Library/Preferences/com.acme.Editor.plist",
                       "~/Library/Saved Application State/com.acme.Editor.savedState",
                       "~/Library/Caches/com.apple.Thing", "~/Library/Caches/Editor",
                       "~/Library/Application Support/com.acme.Other"]}
        ]})");
    EXPECT_EQ(artifact.quitIDs, std::vector<std::string>{"com.acme.Editor"});
    EXPECT_EQ(artifact.pkgutilPatterns,
              (std::vector<std::string>{"com.acme.pkg.*", "com.acme.zap"}));
    EXPECT_EQ(artifact.identifiers,
              (std::vector<std::string>{"com.acme.Editor", "com.acme.agent", "com.acme.pkg.*",
                                        "com.acme.Editor", "com.acme.Editor"}));
}

TEST(InfoPayloadTrash, IdentifierInTrashPath) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"~/Library/Preferences/com.acme.Editor.plist", "com.acme.Editor"},
        {"~/Library/Containers/com.acme.Editor", "com.acme.Editor"},
        {"~/Library/HTTPStorages/com.acme.Editor.binarycookies", "com.acme.Editor"},
        {"~/Library/Group Containers/ABCDE.com.acme", "ABCDE.com.acme"},
        {"~/Library/Preferences/Com.Apple.Thing.plist", std::nullopt},
        {"~/Library/Preferences/editor", std::nullopt},
        {"~/Library/Application Support/com.acme.Editor", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(identifierInTrashPath(path), expected) << path;
    }
}

TEST(InfoPayloadFormula, PackageVersion) {
    struct Case {
        std::optional<std::string> stable;
        std::optional<std::int64_t> revision;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{{"1.2.3", 0, "1.2.3"},
                                           {"1.2.3", 2, "1.2.3_2"},
                                           {"1.2.3", -1, "1.2.3"},
                                           {"1.2.3", std::nullopt, "1.2.3"},
                                           {"", 2, ""},
                                           {std::nullopt, 2, ""}}) {
        InfoPayload::Formula formula;
        formula.versions.stable = c.stable;
        formula.revision = c.revision;
        EXPECT_EQ(formula.packageVersion(), c.expected);
    }
}

TEST(InfoPayloadFormula, CompatibleBottle) {
    using Files = std::map<std::string, std::optional<std::string>>;
    struct Case {
        std::string name;
        std::optional<bool> offered;
        std::optional<Files> files;  // nothing: no bottle key
        std::optional<std::string> tag;
        std::optional<std::string> executable;
        std::optional<bool> expected;
    };
    const std::string brew = "/opt/homebrew/bin/brew";
    const std::vector<Case> cases = {
        {"offers none", false, Files{{"all", ":any"}}, "sonoma", brew, false},
        {"no bottle key", true, std::nullopt, "sonoma", brew, std::nullopt},
        {"tag found", std::nullopt, Files{{"sonoma", ":any"}}, "sonoma", brew, true},
        {"through all", true, Files{{"arm64_sonoma", ":any"}, {"all", ":any_skip_relocation"}},
         "sonoma", brew, true},
        {"prefixed tag only", true, Files{{"arm64_sonoma", ":any"}}, "sonoma", brew, std::nullopt},
        {"empty files", true, Files{}, "sonoma", brew, std::nullopt},
        {"no tag takes all", true, Files{{"all", ":any"}}, std::nullopt, brew, true},
        {"no cellar", true, Files{{"all", std::nullopt}}, "sonoma", brew, std::nullopt},
        {"own cellar", true, Files{{"sonoma", "/opt/homebrew/Cellar"}}, "sonoma", brew, true},
        {"other cellar", true, Files{{"sonoma", "/opt/homebrew/Cellar"}}, "sonoma",
         "/usr/local/bin/brew", std::nullopt},
        {"trailing slash", true, Files{{"sonoma", "/opt/homebrew/Cellar/"}}, "sonoma", brew,
         std::nullopt},
        {"no executable", true, Files{{"sonoma", "/opt/homebrew/Cellar"}}, "sonoma", std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InfoPayload::Formula formula;
        formula.versions.bottle = c.offered;
        if (c.files) {
            InfoPayload::Formula::Bottle::Stable stable;
            stable.files.emplace();
            for (const auto& [tag, cellar] : *c.files) {
                (*stable.files)[tag] = {cellar};
            }
            formula.bottle = InfoPayload::Formula::Bottle{stable};
        }
        std::optional<std::filesystem::path> executable;
        if (c.executable) {
            executable = *c.executable;
        }
        EXPECT_EQ(formula.compatibleBottle(c.tag, executable), c.expected);
    }
}

TEST(InfoPayloadFormula, BottleTagOfTheRunningSystem) {
    EXPECT_EQ(bottleTag(14), "sonoma");
    EXPECT_EQ(bottleTag(26), "tahoe");
    EXPECT_EQ(bottleTag(27), "golden_gate");
    EXPECT_EQ(bottleTag(16), std::nullopt);
    EXPECT_EQ(bottleTag(10), std::nullopt);
    MachineFacts::setCurrentForTesting(
        std::make_shared<FixedMachineFacts>(1, OperatingSystemVersion{15, 2, 0}));
    EXPECT_EQ(currentBottleTag(), "sequoia");
    MachineFacts::setCurrentForTesting(std::make_shared<FixedMachineFacts>(1, std::nullopt));
    EXPECT_EQ(currentBottleTag(), std::nullopt);
    MachineFacts::setCurrentForTesting(nullptr);
}

}  // namespace
}  // namespace quellmark
