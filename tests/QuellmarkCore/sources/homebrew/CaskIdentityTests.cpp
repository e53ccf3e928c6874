#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;
using IdentityWords = std::set<std::string>;
using IdentityTexts = std::vector<std::string>;

Cask::CaskEntry identityCask(const char* json) {
    return Cask::CaskEntry::decoding(nlohmann::json::parse(json));
}

TEST(CaskIdentityResolve, StrongBeatsWeakAndSharedClaimsBelongToNobody) {
    const std::vector<CaskIdentity::Record> records{
        {"alpha", {"com.alpha.app"}, {"com.alpha.app", "com.shared.weak", "com.only.weak"}},
        {"beta", {"com.alpha.helper", "com.shared.strong"}, {"com.alpha.app", "com.shared.weak"}},
        {"gamma", {"COM.Shared.Strong", "com.contested"}, {}},
        {"delta", {"com.contested"}, {"com.weak.then.contested"}},
        {"epsilon", {}, {"com.unique.weak"}},
        {"zeta", {"com.weak.then.contested"}, {}},
        {"eta", {"com.weak.then.contested"}, {}},
    };
    const auto resolution = CaskIdentity::resolve(records);

    // Strong for alpha, weak for beta as well: alpha's, and not weak-only.
    EXPECT_EQ(resolution.index.at("com.alpha.app"), "alpha");
    EXPECT_FALSE(resolution.weakOnly.contains("com.alpha.app"));
    EXPECT_EQ(resolution.index.at("com.alpha.helper"), "beta");
    // Strong for two casks (letter case ignored): nobody's.
    EXPECT_FALSE(resolution.index.contains("com.shared.strong"));
    EXPECT_FALSE(resolution.index.contains("com.contested"));
    // Weak for two casks: nobody's.
    EXPECT_FALSE(resolution.index.contains("com.shared.weak"));
    EXPECT_FALSE(resolution.weakOnly.contains("com.shared.weak"));
    // Weak for one cask only: that cask's, weakly.
    EXPECT_EQ(resolution.index.at("com.only.weak"), "alpha");
    EXPECT_TRUE(resolution.weakOnly.contains("com.only.weak"));
    EXPECT_EQ(resolution.index.at("com.unique.weak"), "epsilon");
    // Weak for one, strong for two others: no entry, and not weak-only either.
    EXPECT_FALSE(resolution.index.contains("com.weak.then.contested"));
    EXPECT_FALSE(resolution.weakOnly.contains("com.weak.then.contested"));
}

struct ContradictionRow {
    const char* name;
    const char* bundleID;
    IdentityTexts caskIDs;
    std::optional<std::string> homepage;
    IdentityWords productWords;
    bool contradicts;
};

TEST(CaskIdentityContradicts, IdentifiersAndHomepageAgainstTheBundleIdentifier) {
    const ContradictionRow rows[] = {
        {"no dot in the bundle identifier", "editor", {"com.other.editor"}, {}, {"editor"}, false},
        {"no dotted cask identifier", "com.vendor.editor", {"editor"}, {}, {"editor"}, false},
        {"generic words only", "com.app", {"org.other.tool"}, {}, {"tool"}, false},
        {"nothing shared", "com.vendor.editor", {"com.other.writer"}, {}, {"writer"}, true},
        {"a vendor word shared",
         "com.vendor.editor",
         {"com.vendor.helper", "org.x.y"},
         {},
         {"helper"},
         false},
        {"product words only, homepage of the same vendor",
         "com.vendor.editor",
         {"com.other.editor"},
         "https://www.vendor.com/editor",
         {"editor"},
         false},
        {"product words only, homepage of another vendor",
         "com.vendor.editor",
         {"com.other.editor"},
         "https://other.com",
         {"editor"},
         true},
        {"product words only, no usable homepage",
         "com.vendor.editor",
         {"com.other.editor"},
         "not a url",
         {"editor"},
         false},
        {"forge homepage names the owner",
         "com.vendor-labs.editor",
         {"io.someone.editor"},
         "https://github.com/vendor/editor",
         {"editor"},
         false},
        {"forge homepage names another owner",
         "com.vendor.editor",
         {"io.someone.editor"},
         "https://github.com/someone/editor",
         {"editor"},
         true},
        {"pages site names the account",
         "com.vendor.editor",
         {"io.github.editor"},
         "https://vendor.github.io/editor",
         {"editor"},
         false},
        {"no vendor words, the cask names a vendor",
         "com.editor",
         {"com.acme.editor"},
         {},
         {"editor"},
         true},
        {"no vendor words, nor does the cask",
         "com.editor",
         {"org.editor.editor"},
         {},
         {"editor"},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            CaskIdentity::contradicts(row.bundleID, row.caskIDs, row.homepage, row.productWords),
            row.contradicts);
    }
}

TEST(CaskIdentityWords, ComponentsHomepagesAndProductWords) {
    EXPECT_EQ(CaskIdentity::components("com.Vendor-Labs.Editor_Pro"),
              (IdentityWords{"vendor", "labs", "editor", "pro"}));
    EXPECT_TRUE(CaskIdentity::components("com.app.mac").empty());
    EXPECT_EQ(CaskIdentity::homepageComponents("https://www.Vendor-Labs.com/x"),
              (IdentityWords{"vendor", "labs"}));
    EXPECT_EQ(CaskIdentity::homepageComponents("https://gitlab.com/Some_Owner/repo"),
              (IdentityWords{"some", "owner"}));
    EXPECT_TRUE(CaskIdentity::homepageComponents("https://github.com/").empty());
    EXPECT_EQ(CaskIdentity::homepageComponents("https://acct.gitlab.io/p"), IdentityWords{"acct"});
    EXPECT_TRUE(CaskIdentity::homepageComponents(std::nullopt).empty());

    EXPECT_EQ(Cask::productWords("visual-studio-code", {"visualstudiocode"}),
              (IdentityWords{"visual", "studio", "code"}));
    EXPECT_EQ(Cask::productWords("toolbox-beta", {"toolbox"}), IdentityWords{"toolbox"});
    EXPECT_EQ(Cask::productWords("acme-x", {"other"}), (IdentityWords{"acme", "x"}));
}

TEST(CaskIdentityOwnApps, PairsListedOnceAndTheComputedLists) {
    EXPECT_EQ(CaskIdentity::ownApps({"com.v.Tool", "com.v.tool", "com.v.other", "com.V.TOOL"},
                                    {"Tool.app", "Nothing.app", ".app"}),
              (std::vector<std::pair<std::string, std::string>>{{"com.v.Tool", "Tool.app"}}));

    // An identifier both strong and weak is one pair; name-bound ones count when they name an
    // own name.
    const auto cask = identityCask(R"({"token": "tool", "version": "1", "name": ["Tool Kit"],
        "artifacts": [{"app": ["Tool.app"]},
                      {"uninstall": [{"quit": "com.v.tool", "pkgutil": "com.v.tool.pkg"}]},
                      {"zap": [{"trash": ["~/Library/Preferences/com.v.tool.plist",
                                          "~/Library/Caches/v.toolkit",
                                          "~/Library/Caches/v.unrelated"]}]}]})");
    EXPECT_EQ(cask.publishedIDs(),
              (IdentityTexts{"com.v.tool", "com.v.tool.pkg", "com.v.tool", "v.toolkit"}));
    EXPECT_EQ(cask.ownNames(), (IdentityWords{"tool", "toolkit"}));
    EXPECT_EQ(cask.packageReceiptIDs(), IdentityTexts{"com.v.tool.pkg"});
    EXPECT_EQ(cask.quitIDs(), IdentityTexts{"com.v.tool"});
    EXPECT_EQ(cask.ownApps(),
              (std::vector<std::pair<std::string, std::string>>{{"com.v.tool", "Tool.app"}}));
}

TEST(CaskIdentityNames, TokenAndNameTests) {
    struct Row {
        const char* token;
        const char* name;
        bool begins;
        bool matches;
    };
    const Row rows[] = {
        {"visual-studio-code", "Visual Studio Code", true, true},
        {"tool", "Toolbox", true, true},
        {"toolbox", "Tool", true, true},
        {"photo-editor", "Photo 2024 Editor", false, true},
        {"photo-editor", "Editor Photo", false, false},
        {"photo-editor", "Photo X Editor", false, false},
        {"", "Tool", false, false},
        {"tool", "!!", false, false},
        {"café", "CAFÉ Pro", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.token) + " / " + row.name);
        EXPECT_EQ(Cask::tokenBegins(row.token, row.name), row.begins);
        EXPECT_EQ(Cask::tokenMatches(row.token, row.name), row.matches);
    }

    EXPECT_EQ(Cask::normalized("Visual Studio Code"), "visualstudiocode");
    EXPECT_EQ(Cask::normalized("Ünïcode ٣ ½!"), "ünïcode٣½");

    const auto cask = identityCask(R"({"token": "quill", "version": "1", "name": ["Writer Deluxe"],
        "artifacts": [{"app": ["Sub/Scribe.app"]}]})");
    EXPECT_TRUE(Cask::names(cask, "Quill Pro", "Other"));
    EXPECT_TRUE(Cask::names(cask, "Other", "quill"));
    EXPECT_TRUE(Cask::names(cask, "Other", "SCRIBE"));
    EXPECT_TRUE(Cask::names(cask, "Writer-Deluxe", "Other"));
    EXPECT_FALSE(Cask::names(cask, "Other", "Another"));
    EXPECT_TRUE(Cask::installs(cask, "scribe.APP"));
    EXPECT_FALSE(Cask::installs(cask, "Sub"));

    const auto editor = identityCask(R"({"token": "editor", "version": "1", "name": ["Editor"],
        "artifacts": [{"app": ["Editor.app"]}]})");
    EXPECT_TRUE(Cask::namesAnotherProduct(editor, "EditorPro", "EditorPro"));
    EXPECT_FALSE(Cask::namesAnotherProduct(editor, "Editor 2", "Editor 2"));
    EXPECT_FALSE(Cask::namesAnotherProduct(editor, "Editor", "EditorPro"));
    EXPECT_FALSE(Cask::namesAnotherProduct(editor, "Writer", "Writer"));
}

TEST(CaskIdentityIdentifiers, PublisherQuitsReceiptsAndSuites) {
    EXPECT_TRUE(Cask::samePublisher("com.Vendor.a", "com.vendor.b"));
    EXPECT_FALSE(Cask::samePublisher("com", "com"));
    EXPECT_FALSE(Cask::samePublisher("com.vendor.a", "com.other.a"));

    EXPECT_TRUE(Cask::quitsAnotherApp({"com.other.app"}, "com.vendor.app"));
    EXPECT_FALSE(Cask::quitsAnotherApp({"com.other.app", "com.vendor.helper"}, "com.vendor.app"));
    EXPECT_FALSE(Cask::quitsAnotherApp({"COM.VENDOR.APP"}, "com.vendor.app"));
    EXPECT_FALSE(Cask::quitsAnotherApp({}, "com.vendor.app"));
    EXPECT_FALSE(Cask::quitsAnotherApp({"com.other.app"}, "vendorapp"));

    EXPECT_TRUE(Cask::receipt("com.Vendor.App.pkg", "com.vendor.app"));
    EXPECT_TRUE(Cask::receipt("com.vendor.app", "COM.vendor.app"));
    EXPECT_FALSE(Cask::receipt("com.vendor.app.core", "com.vendor.app"));
    EXPECT_FALSE(Cask::receipt("", ""));
    const auto one = identityCask(R"({"token": "p", "version": "1",
        "artifacts": [{"uninstall": [{"pkgutil": "com.vendor.app.pkg"}]}]})");
    const auto two = identityCask(R"({"token": "p", "version": "1",
        "artifacts": [{"uninstall": [{"pkgutil": ["com.vendor.app.pkg", "com.vendor.x"]}]}]})");
    EXPECT_TRUE(Cask::soleReceipt(one, "com.vendor.app"));
    EXPECT_FALSE(Cask::soleReceipt(two, "com.vendor.app"));

    const IdentityTexts quits{"com.vendor.helper", "com.other.suite", "com.vendor.suite"};
    EXPECT_EQ(CaskIdentity::suiteApp(quits, {"suite"}, "com.vendor.helper"), "com.vendor.suite");
    EXPECT_EQ(CaskIdentity::suiteApp(quits, {"helper"}, "com.vendor.helper"), std::nullopt);
    EXPECT_EQ(CaskIdentity::suiteApp(quits, {"suite"}, "com.vendor.absent"), std::nullopt);
}

TEST(CaskIdentityMozilla, ChannelsTokensAndMainCasks) {
    const auto declares = [](std::optional<std::string> channel) {
        return [channel](const std::filesystem::path&) { return channel; };
    };
    const auto esr = Cask::mozillaChannel("ORG.Mozilla.Firefox", "/A/Firefox.app", declares("esr"));
    ASSERT_TRUE(esr);
    EXPECT_EQ(*esr, (Cask::MozillaBundleChannel{"firefox", "esr"}));
    EXPECT_EQ(Cask::mozillaToken(esr->base, esr->channel), "firefox@esr");
    EXPECT_EQ(Cask::mozillaToken("firefox", "nightly"), std::nullopt);
    EXPECT_EQ(Cask::mozillaToken("thunderbird", "beta"), std::nullopt);
    EXPECT_EQ(Cask::mozillaToken("thunderbird", "release"), "thunderbird");
    EXPECT_EQ(Cask::mozillaChannel("org.mozilla.firefox", "/A", declares(std::nullopt)),
              std::nullopt);
    EXPECT_EQ(Cask::mozillaChannel("org.example.browser", "/A", declares("esr")), std::nullopt);

    const auto main = identityCask(R"({"token": "editor", "version": "6"})");
    const std::unordered_map<std::string, const Cask::CaskEntry*> byToken{{"editor", &main}};
    EXPECT_EQ(Cask::mainCask(identityCask(R"({"token": "Editor@5", "version": "5"})"), byToken),
              &main);
    EXPECT_EQ(Cask::mainCask(identityCask(R"({"token": "editor@beta", "version": "5"})"), byToken),
              nullptr);
    EXPECT_EQ(Cask::mainCask(identityCask(R"({"token": "editor@5.1", "version": "5"})"), byToken),
              nullptr);
    EXPECT_EQ(Cask::mainCask(identityCask(R"({"token": "other@5", "version": "5"})"), byToken),
              nullptr);
}

TEST(CaskIdentityEditions, EditionWordsGenerationsAndPrereleaseTokens) {
    InstalledApp app;
    app.name = "Studio Pro";
    app.bundleID = "com.vendor.studio-CE";
    app.path = Url::fileUrl("/Applications/Studio Max.app");
    EXPECT_TRUE(Cask::namesTheEdition("pro", app));
    EXPECT_TRUE(Cask::namesTheEdition("max", app));
    EXPECT_TRUE(Cask::namesTheEdition("ce", app));
    EXPECT_FALSE(Cask::namesTheEdition("Pro", app));
    EXPECT_FALSE(Cask::namesTheEdition("lite", app));

    EXPECT_EQ(Cask::generation("Tool Kit 5"), (CaskGeneration{"tool kit", 5}));
    EXPECT_EQ(Cask::generation("Tool"), std::nullopt);
    EXPECT_EQ(Cask::generation("Tool 5b"), std::nullopt);
    EXPECT_EQ(Cask::generation("Tool ½"), std::nullopt);

    for (const char* token : {"firefox@beta", "foo@nightly2", "vlc-nightly", "google-chrome-canary",
                              "foo@developer-edition", "x@RC1"}) {
        EXPECT_TRUE(Cask::isPrerelease(token)) << token;
    }
    for (const char* token : {"firefox@esr", "foo@5", "betaflight", "beta", "Vlc-Nightly"}) {
        EXPECT_EQ(Cask::isPrerelease(token), std::string(token) == "beta") << token;
    }
}

}  // namespace
}  // namespace quellmark
