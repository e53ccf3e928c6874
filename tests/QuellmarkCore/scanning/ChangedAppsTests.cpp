// The rules of a pass after folder changes: what to resolve again, which rows are gone, how the
// answers go back into the cached scan, which casks moved and which rows casks installed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuellmarkCore/scanning/coordinator/ChangedApps.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;

InstalledApp changedApp(const std::string& id, const std::string& name = "App",
                        const std::string& version = "1.0") {
    InstalledApp a;
    a.id = a.bundleID = id;
    a.name = name;
    a.path = Url::fileUrl("/Applications/" + name + ".app");
    a.shortVersion = version;
    a.buildVersion = "1";
    return a;
}

InstalledApp withCaskToken(InstalledApp a, const std::string& token) {
    a.homebrewToken = token;
    return a;
}

InstalledApp at(InstalledApp a, const std::string& path) {
    a.path = Url::fileUrl(path);
    return a;
}

ScanResult::StoredStatus row(InstalledApp a, Kind kind = Kind::upToDate) {
    ScanResult::StoredStatus r;
    r.app = std::move(a);
    r.kind = kind;
    return r;
}

ScanResult scan(std::vector<ScanResult::StoredStatus> rows) {
    return ScanResult{dates::fromSecondsSinceReferenceDate(700'000'000), std::move(rows),
                      std::nullopt, std::nullopt, 4};
}

std::vector<std::string> changedIDs(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) {
        out.push_back(a.id);
    }
    return out;
}

std::vector<std::string> changedIDs(const ScanResult& result) {
    std::vector<std::string> out;
    for (const auto& r : result.statuses) {
        out.push_back(r.app.id);
    }
    return out;
}

TEST(ChangedAppsDiff, FindsWhatToResolveAndWhatWentAway) {
    const InstalledApp editor = changedApp("com.example.editor", "Editor");
    const InstalledApp viewer = changedApp("com.example.viewer", "Viewer");
    const InstalledApp browser =
        withCaskToken(changedApp("com.example.browser", "Browser"), "browser");
    struct Case {
        const char* name;
        std::vector<ScanResult::StoredStatus> cached;
        std::vector<InstalledApp> walked;
        std::set<std::string> named;
        std::vector<std::string> toResolve;
        std::set<std::string> removed;
        bool touchesHomebrew;
    };
    const std::vector<Case> cases = {
        {"empty cache", {}, {editor, viewer}, {}, {editor.id, viewer.id}, {}, false},
        {"nothing changed", {row(editor), row(viewer)}, {viewer, editor}, {}, {}, {}, false},
        {"moved to another folder",
         {row(editor)},
         {at(editor, "/Users/me/Applications/Editor.app")},
         {},
         {editor.id},
         {},
         false},
        {"same place written with dots",
         {row(editor)},
         {at(editor, "/Applications/Tools/../Editor.app/.")},
         {},
         {},
         {},
         false},
        {"new version",
         {row(editor)},
         {changedApp(editor.id, "Editor", "2.0")},
         {},
         {editor.id},
         {},
         false},
        {"listed twice under one id",
         {},
         {editor, at(editor, "/Users/me/Applications/Editor.app")},
         {},
         {editor.id},
         {},
         false},
        {"named while unchanged",
         {row(editor), row(viewer)},
         {editor, viewer},
         {viewer.id},
         {viewer.id},
         {},
         false},
        {"named but gone",
         {row(editor), row(viewer)},
         {editor},
         {viewer.id},
         {},
         {viewer.id},
         false},
        {"cask application removed",
         {row(editor), row(browser)},
         {editor},
         {},
         {},
         {browser.id},
         true},
        {"cask application added", {row(editor)}, {editor, browser}, {}, {browser.id}, {}, true},
        {"cask application unchanged", {row(browser)}, {browser}, {}, {}, {}, false},
        {"cask token dropped",
         {row(browser)},
         {changedApp(browser.id, "Browser")},
         {},
         {browser.id},
         {},
         true},
        {"first cached row of an id counts",
         {row(editor), row(changedApp(editor.id, "Editor", "0.9"))},
         {editor},
         {},
         {},
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diff = ChangedApps::diff(scan(c.cached), c.walked, c.named);
        EXPECT_EQ(changedIDs(diff.toResolve), c.toResolve);
        EXPECT_EQ(diff.removed, c.removed);
        EXPECT_EQ(diff.touchesHomebrew, c.touchesHomebrew);
        EXPECT_EQ(diff.isEmpty(), c.toResolve.empty() && c.removed.empty());
        std::set<std::string> affected = c.removed;
        affected.insert(c.toResolve.begin(), c.toResolve.end());
        EXPECT_EQ(diff.affected(), affected);
    }
}

TEST(ChangedAppsDiff, ResolvesTheFirstListedCopyOfAnID) {
    const InstalledApp first = changedApp("com.example.editor", "Editor", "2.0");
    const auto diff =
        ChangedApps::diff(scan({}), {first, changedApp(first.id, "Editor", "3.0")}, {});
    ASSERT_EQ(diff.toResolve.size(), 1u);
    EXPECT_EQ(diff.toResolve.front(), first);
}

TEST(ChangedAppsMerge, AFailedCheckKeepsAGoodAnswerOfTheSameBundle) {
    const InstalledApp editor = changedApp("com.example.editor", "Editor");
    const InstalledApp newer = changedApp(editor.id, "Editor", "2.0");
    struct Case {
        const char* name;
        Kind stored;
        InstalledApp resolvedApp;
        Kind resolved;
        Kind expected;
        std::string expectedVersion;
    };
    const std::vector<Case> cases = {
        {"failure over up to date", Kind::upToDate, editor, Kind::checkFailed, Kind::upToDate,
         "1.0"},
        {"failure over an update", Kind::updateAvailable, editor, Kind::checkFailed,
         Kind::updateAvailable, "1.0"},
        {"failure over uncovered", Kind::uncovered, editor, Kind::checkFailed, Kind::checkFailed,
         "1.0"},
        {"failure over failure", Kind::checkFailed, editor, Kind::checkFailed, Kind::checkFailed,
         "1.0"},
        {"answer over up to date", Kind::upToDate, editor, Kind::updateAvailable,
         Kind::updateAvailable, "1.0"},
        {"failure of a changed bundle", Kind::upToDate, newer, Kind::checkFailed, Kind::checkFailed,
         "2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = ChangedApps::merge(scan({row(editor, c.stored)}),
                                               {row(c.resolvedApp, c.resolved)}, {}, std::nullopt);
        ASSERT_EQ(merged.statuses.size(), 1u);
        EXPECT_EQ(merged.statuses[0].kind, c.expected);
        EXPECT_EQ(merged.statuses[0].app.shortVersion, c.expectedVersion);
    }
}

TEST(ChangedAppsMerge, KeepsTheOrderUnlessARowIsAdded) {
    const InstalledApp zed = changedApp("com.example.zed", "Zed");
    const InstalledApp alpha = changedApp("com.example.alpha", "Alpha");
    const InstalledApp mid = changedApp("com.example.mid", "Mid");
    // Cached rows out of name order show whether the merge sorted them.
    const ScanResult cached = scan({row(zed), row(alpha), row(mid)});

    const auto replaced = ChangedApps::merge(
        cached, {row(changedApp(alpha.id, "Alpha", "2.0"), Kind::updateAvailable)}, {},
        std::nullopt);
    EXPECT_EQ(changedIDs(replaced), (std::vector<std::string>{zed.id, alpha.id, mid.id}));
    EXPECT_EQ(replaced.statuses[1].app.shortVersion, "2.0");
    EXPECT_EQ(replaced.statuses[1].kind, Kind::updateAvailable);

    const auto added = ChangedApps::merge(cached, {row(changedApp("com.example.beta", "Beta"))},
                                          {mid.id}, std::nullopt);
    EXPECT_EQ(changedIDs(added), (std::vector<std::string>{alpha.id, "com.example.beta", zed.id}));

    const auto removedAndIgnored =
        ChangedApps::merge(cached, {row(changedApp(mid.id, "Mid", "9.0"))}, {mid.id}, std::nullopt);
    EXPECT_EQ(changedIDs(removedAndIgnored), (std::vector<std::string>{zed.id, alpha.id}));
}

TEST(ChangedAppsMerge, KeepsTimeAndRevisionAndTakesAFreshInventory) {
    ScanResult cached = scan({row(changedApp("com.example.editor"))});
    cached.homebrew = HomebrewInventory(Date{}, std::nullopt, {});
    cached.homebrewProblem = UpdateRunDiagnostic::failure(UpdateRunDiagnostic::Stage::inventory,
                                                           UpdateChannel::homebrew, "brew failed");
    const auto fresh = nlohmann::json{{"capturedAt", 1.0}, {"packages", nlohmann::json::array()}}
                           .get<HomebrewInventory>();

    const auto kept = ChangedApps::merge(cached, {}, {}, std::nullopt);
    EXPECT_EQ(kept, cached);

    const auto withFresh = ChangedApps::merge(cached, {}, {}, fresh);
    EXPECT_EQ(withFresh.homebrew, fresh);
    EXPECT_FALSE(withFresh.homebrewProblem);
    EXPECT_EQ(withFresh.scannedAt, cached.scannedAt);
    EXPECT_EQ(withFresh.revision, cached.revision);
}

nlohmann::json package(const std::string& kind, const std::string& name, const std::string& version,
                       bool outdated = false) {
    return {{"kind", kind},
            {"name", name},
            {"fullName", name},
            {"tap", ""},
            {"installedVersions", nlohmann::json::array({version})},
            {"availableVersion", version},
            {"isOutdated", outdated},
            {"isPinned", false},
            {"isDisabled", false},
            {"installedOnRequest", true}};
}

HomebrewInventory inventory(std::vector<nlohmann::json> packages) {
    return nlohmann::json{{"capturedAt", 700'000'000.5}, {"packages", packages}}
        .get<HomebrewInventory>();
}

TEST(ChangedAppsCasks, MovedCasks) {
    const auto base = inventory({package("cask", "editor", "1.0"), package("cask", "viewer", "2.0"),
                                 package("formula", "wget", "1.24")});
    struct Case {
        const char* name;
        std::optional<HomebrewInventory> earlier;
        HomebrewInventory fresh;
        std::set<std::string> moved;
    };
    const std::vector<Case> cases = {
        {"same casks and versions", base, base, {}},
        {"no earlier inventory", std::nullopt, base, {"editor", "viewer"}},
        {"earlier has no casks",
         inventory({package("formula", "wget", "1.24")}),
         base,
         {"editor", "viewer"}},
        {"became outdated",
         base,
         inventory({package("cask", "editor", "1.0", true), package("cask", "viewer", "2.0")}),
         {"editor"}},
        {"new version, added and removed casks",
         base,
         inventory({package("cask", "editor", "1.1"), package("cask", "player", "3.0"),
                    package("formula", "wget", "1.25")}),
         {"editor", "player", "viewer"}},
        {"a later package of one name is ignored",
         base,
         inventory({package("cask", "editor", "1.0"), package("cask", "editor", "9.0"),
                    package("cask", "viewer", "2.0")}),
         {}},
        {"a formula is not a cask",
         inventory({package("cask", "editor", "1.0"), package("formula", "viewer", "2.0")}),
         inventory({package("cask", "editor", "1.0"), package("formula", "viewer", "3.0")}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangedApps::casksMoved(c.earlier, c.fresh), c.moved);
    }
}

TEST(ChangedAppsCasks, RowsInstalledByCasks) {
    const auto cached =
        scan({row(withCaskToken(changedApp("com.example.editor"), "editor")),
              row(withCaskToken(changedApp("com.example.editor#editor@beta"), "editor@beta")),
              row(changedApp("com.example.viewer"))});
    struct Case {
        const char* name;
        std::set<std::string> tokens;
        std::optional<ScanResult> scan;
        std::set<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"plain token", {"editor"}, cached, {"com.example.editor"}},
        {"tap-qualified token",
         {"someone/tools/editor@beta"},
         cached,
         {"com.example.editor#editor@beta"}},
        {"no such cask", {"viewer"}, cached, {}},
        {"no tokens", {}, cached, {}},
        {"no scan", {"editor"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangedApps::rowsInstalledBy(c.tokens, c.scan), c.rows);
    }
}

TEST(ChangedAppsPublishing, ANewerOrEqualRevisionReplacesTheEarlierScan) {
    ScanResult older = scan({});
    older.revision = 4;
    ScanResult newer = older;
    newer.revision = 5;
    EXPECT_TRUE(ChangedApps::publishes(older, std::nullopt));
    EXPECT_TRUE(ChangedApps::publishes(newer, older));
    EXPECT_TRUE(ChangedApps::publishes(older, older));
    EXPECT_FALSE(ChangedApps::publishes(older, newer));
}

}  // namespace
}  // namespace quellmark
