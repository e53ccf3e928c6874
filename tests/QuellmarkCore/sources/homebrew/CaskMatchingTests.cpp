#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

// Casks that each show one rung of the ladder.
const char* kLadderIndex = R"([
  {"token": "firefox", "version": "128.0", "artifacts": [{"app": ["Firefox.app"]}]},
  {"token": "firefox@esr", "version": "128.5.0esr", "artifacts": [{"app": ["Firefox.app"]}]},
  {"token": "vlc", "version": "3.0", "artifacts": [{"app": ["VLC.app"]},
     {"uninstall": [{"quit": "org.videolan.vlc"}]}]},
  {"token": "tool", "version": "1.0", "artifacts": [{"app": ["Tool.app"]},
     {"uninstall": [{"launchctl": "com.vendor.tool"}]}]},
  {"token": "tool-legacy", "version": "0.9", "deprecated": true,
   "artifacts": [{"app": ["Old Tool.app"]},
                 {"zap": [{"trash": "~/Library/Preferences/com.weakly.tool.plist"}]}]},
  {"token": "example", "version": "6.0", "artifacts": [{"app": ["Example 6.app"]}]},
  {"token": "droplr", "version": "5", "artifacts": [{"app": ["Droplr.app"]}]},
  {"token": "writer", "version": "2", "artifacts": [{"app": ["Writer.app"]}]},
  {"token": "writer-pkg", "name": ["Writer"], "version": "2", "artifacts": [{"pkg": ["W.pkg"]}]},
  {"token": "helper-kit", "version": "1", "artifacts": [{"app": ["Kit.app"]},
     {"zap": [{"trash": "~/Library/Preferences/com.acme.gadget.plist"}]}]},
  {"token": "gadget", "version": "1", "artifacts": [{"app": ["Gadget.app"]}]},
  {"token": "zeta-alpha", "name": ["Alpha"], "version": "1", "artifacts": [{"pkg": ["A.pkg"]}]},
  {"token": "gamma-suite", "name": ["Gamma Suite"], "version": "1", "artifacts": [{"pkg": ["G.pkg"]}]},
  {"token": "dolphin@dev", "version": "5.0-12345", "artifacts": [{"app": ["Dolphin.app"]}]},
  {"token": "twin-a", "version": "1", "artifacts": [{"app": ["Twin.app"]}]},
  {"token": "twin-b", "version": "1", "artifacts": [{"app": ["Twin.app"]}]},
  {"token": "notes-pro", "version": "1", "artifacts": [{"app": ["Notes Pro.app"]},
     {"uninstall": [{"launchctl": "com.bigco.notespro"}]}]},
  {"token": "office-main", "version": "1", "artifacts": [{"app": ["Office.app"]},
     {"uninstall": [{"quit": ["com.office.office", "com.office.mailer"]}]}]},
  {"token": "office-suite", "version": "1", "artifacts": [{"app": ["Office.app", "Extras.app"]},
     {"uninstall": [{"quit": ["com.office.office", "com.office.mailer"]}]}]}
])";

struct LadderRow {
    const char* name;
    const char* bundleID;
    const char* appName;
    const char* file;  // without ".app"
    const char* version;
    std::optional<std::string> homebrewToken;
    std::optional<std::string> channel;  // the Mozilla channel the bundle declares
    std::set<std::string> disproved;
    const char* outcome;  // "token/branch" or the refusal code
};

std::string ladderOutcome(const Cask::Evidence& evidence) {
    const auto& match = evidence.match;
    EXPECT_EQ(match.token.has_value(), evidence.cask.has_value());
    EXPECT_EQ(match.token.has_value(), match.branch.has_value());
    EXPECT_NE(match.token.has_value(), match.refusal.has_value());
    if (match.token) {
        return *match.token + "/" + std::string(rawValue(*match.branch));
    }
    return match.refusal.value_or("");
}

TEST(CaskMatchingLadder, EachRungInItsOrder) {
    const auto indexes = Cask::Indexes::building(Cask::decodeIndex(kLadderIndex));
    testing::TempDir dir;
    std::map<std::string, std::set<std::string>> disproved;
    const Cask source(nullptr, *Url::parse(Cask::kIndexAddress),
                      Cask::Platform::current("arm64", 14, 5), kSharedLoadCacheLifetime,
                      [&](const std::string& id) { return disproved[id]; });

    const LadderRow rows[] = {
        {"a declared channel with its live cask",
         "org.mozilla.firefox",
         "Firefox",
         "Firefox",
         "128.4",
         std::nullopt,
         "esr",
         {},
         "firefox@esr/channel-file"},
        {"a declared channel without a cask, though the file has one",
         "org.mozilla.firefox",
         "Firefox",
         "Firefox",
         "130",
         std::nullopt,
         "nightly",
         {},
         "channel-cask-missing:nightly"},
        {"Homebrew's record",
         "com.vendor.tool",
         "Tool",
         "Tool",
         "1.0",
         "tool",
         std::nullopt,
         {},
         "tool/brew-installed"},
        {"an unknown Homebrew token comes before every later rung",
         "org.videolan.vlc",
         "VLC",
         "VLC",
         "3.0",
         "gone",
         std::nullopt,
         {},
         "unknown-brew-token"},
        {"the cask now installs the next generation",
         "com.example.five",
         "Example 5",
         "Example 5",
         "5.2",
         "example",
         std::nullopt,
         {},
         "other-generation:Example 6"},
        {"a development build's cask",
         "org.dolphin-emu.dolphin",
         "Dolphin",
         "Dolphin",
         "5.0-12345",
         std::nullopt,
         std::nullopt,
         {},
         "dolphin@dev/catalogue"},
        {"the catalogue comes before the published identifier",
         "org.videolan.vlc",
         "VLC",
         "VLC",
         "3.0",
         std::nullopt,
         std::nullopt,
         {},
         "vlc/catalogue"},
        {"a strong published identifier",
         "com.vendor.tool",
         "Tool",
         "Tool",
         "1.0",
         std::nullopt,
         std::nullopt,
         {},
         "tool/published-id"},
        {"a retired cask's weak claim gives way to the live cask of the file",
         "com.weakly.tool",
         "Tool",
         "Tool",
         "1.0",
         std::nullopt,
         std::nullopt,
         {},
         "tool/filename"},
        {"not for casks, before the file name",
         "com.droplr.desktop",
         "Droplr",
         "Droplr",
         "5",
         std::nullopt,
         std::nullopt,
         {},
         "catalogue-not-cask-managed"},
        {"every cask of the file disproved; display names are not tried",
         "com.x.writer",
         "Writer",
         "Writer",
         "2",
         std::nullopt,
         std::nullopt,
         {"writer"},
         "payload-identified-elsewhere"},
        {"a weak identity the names do not bear out",
         "com.acme.gadget",
         "Gadget",
         "Gadget",
         "1",
         std::nullopt,
         std::nullopt,
         {},
         "identified-elsewhere"},
        {"two casks of the file, neither the slug",
         "com.x.twin",
         "Twin",
         "Twin",
         "1",
         std::nullopt,
         std::nullopt,
         {},
         "ambiguous"},
        {"the chosen cask ships another product under this file name",
         "com.bigco.notesproplus",
         "Notes Pro",
         "Notes Pro",
         "1",
         std::nullopt,
         std::nullopt,
         {},
         "another-product:notes-pro"},
        {"a refused stem, then a match by the application name",
         "com.x.gamma",
         "Gamma Suite",
         "Alpha",
         "1",
         std::nullopt,
         std::nullopt,
         {},
         "gamma-suite/display-name"},
        {"a refused display name is the refusal",
         "com.x.alpha",
         "Other",
         "Alpha",
         "1",
         std::nullopt,
         std::nullopt,
         {},
         "token-mismatch"},
        {"a suite whose main application it identifies installs that instead",
         "com.office.mailer",
         "Mailer",
         "Mailer",
         "1",
         "office-main",
         std::nullopt,
         {},
         "other-generation:Office"},
        {"a suite member",
         "com.office.mailer",
         "Mailer",
         "Mailer",
         "1",
         "office-suite",
         std::nullopt,
         {},
         "suite-member:office-suite"},
        {"nothing at all",
         "com.x.none",
         "Nothing",
         "Nothing",
         "1",
         std::nullopt,
         std::nullopt,
         {},
         "no-candidate"},
    };
    int bundleNumber = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InstalledApp app;
        app.id = app.bundleID = row.bundleID;
        app.name = row.appName;
        app.shortVersion = row.version;
        app.homebrewToken = row.homebrewToken;
        testing::BundleBuilder bundle(row.file);
        if (row.channel) {
            bundle.file("Contents/Resources/defaults/pref/channel-prefs.js",
                        "pref(\"app.update.channel\", \"" + *row.channel + "\");\n");
        }
        app.path = Url::fileUrl(bundle.build(dir / std::to_string(++bundleNumber)));
        disproved[app.id] = row.disproved;
        EXPECT_EQ(ladderOutcome(source.evidenceMatch(app, *indexes)), row.outcome);
    }
}

TEST(CaskMatchingSeparateApps, GenerationsAndSeparateApplications) {
    const auto cask = Cask::CaskEntry::decoding(nlohmann::json::parse(R"({
        "token": "suite", "version": "2.0", "artifacts": [{"app": ["Main.app"]},
        {"uninstall": [{"quit": "com.vendor.main"}]}]})"));
    const auto platform = Cask::Platform::current("arm64", 14, 5);
    InstalledApp app;
    app.bundleID = "com.vendor.other";
    app.path = Url::fileUrl("/Applications/Other.app");
    EXPECT_EQ(Cask::separateApp(cask, app, platform), "Main.app");
    app.bundleID = "COM.vendor.main";
    EXPECT_EQ(Cask::separateApp(cask, app, platform), std::nullopt);
    app.bundleID = "noDot";
    EXPECT_EQ(Cask::separateApp(cask, app, platform), std::nullopt);
    // The same file under an identifier that names an edition of the cask's: another product.
    app.bundleID = "com.vendor.mainpro";
    app.path = Url::fileUrl("/Applications/Main.app");
    EXPECT_EQ(Cask::separateApp(cask, app, platform), "Main.app");
    app.bundleID = "com.other.main";
    EXPECT_EQ(Cask::separateApp(cask, app, platform), std::nullopt);
}

}  // namespace
}  // namespace quellmark
