// Listing the installed applications from a fixture Mac: which bundles the walk finds (depth,
// hidden folders, packages, exclusions, the system's own applications), how copies of one
// application fold into rows, and the fingerprint that tells whether a listing changed.

#include <gtest/gtest.h>

#include <filesystem>

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/coordinator/AppListFingerprint.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using namespace quellmark::testing;
using Path = std::filesystem::path;

Path makeAppBundle(const Path& folder, const std::string& name, const std::string& id,
                   const std::string& version = "1.0") {
    return BundleBuilder(name)
        .info({{"CFBundleIdentifier", id},
               {"CFBundleName", name},
               {"CFBundleShortVersionString", version},
               {"CFBundleVersion", "100"}})
        .build(folder);
}

std::vector<std::string> listedIDs(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps) {
        out.push_back(a.id);
    }
    return out;
}

const InstalledApp& byID(const std::vector<InstalledApp>& apps, const std::string& id) {
    for (const auto& a : apps) {
        if (a.id == id) {
            return a;
        }
    }
    throw std::runtime_error("no application " + id);
}

class AppListing : public ::testing::Test {
  protected:
    TempDir dir;
    Path root = std::filesystem::canonical(dir.path());
    Path applications = root / "Applications";
    Path home = root / "Users" / "me" / "Applications";

    AppListing() { paths::setRootForTesting(root); }
    ~AppListing() override { paths::setRootForTesting(std::nullopt); }
};

TEST_F(AppListing, WalksTheScanFoldersByTheirRules) {
    makeAppBundle(applications, "Browser", "com.example.browser", "3.1");
    makeAppBundle(applications / "Deep/a/b/c/d", "Level6", "com.example.level6");
    makeAppBundle(applications / "Deep/a/b/c/d/e", "Level7", "com.example.level7");
    makeAppBundle(applications / ".Hidden", "Secret", "com.example.secret");
    makeAppBundle(applications, ".Invisible", "com.example.invisible");
    BundleBuilder("Editor")
        .info({{"CFBundleIdentifier", "com.example.editor"},
               {"CFBundleName", "Editor"},
               {"CFBundleShortVersionString", "2.0"}})
        .nested("Contents/Library/LoginItems",
                BundleBuilder("Inside").set("CFBundleIdentifier", "com.example.inside"))
        .build(applications);
    makeAppBundle(applications / "Tools.bundle/Contents", "Packaged", "com.example.packaged");
    makeAppBundle(applications / "steamapps/common", "Game", "com.example.game");
    makeAppBundle(applications / "Games", "Chess", "com.example.chess");
    makeAppBundle(applications, "GamesX", "com.example.gamesx");
    makeAppBundle(root / "System/Applications", "Calculator", "com.apple.calculator");
    std::filesystem::create_symlink(root / "System/Applications/Calculator.app",
                                    applications / "Linked.app");
    makeAppBundle(root / "System/Volumes/Data/Applications", "Notes", "com.example.notes");

    const auto listed =
        AppScanner::scan({applications, home, root / "System/Applications",
                          root / "System/Volumes/Data/Applications", root / "Missing"},
                         {applications / "Games/"}, std::nullopt);

    EXPECT_EQ(
        listedIDs(listed),
        (std::vector<std::string>{"com.example.browser", "com.example.level6", "com.example.editor",
                                  "com.example.gamesx", "com.example.notes"}));
    EXPECT_EQ(byID(listed, "com.example.browser").path.filePath(), applications / "Browser.app");
    EXPECT_FALSE(byID(listed, "com.example.browser").homebrewToken);
}

// The listing resolves each bundle's links (a bundle's folder once for all its bundles) and hands
// the result to the reading, which would otherwise resolve it itself: a link into a build folder
// reads as a development build either way, and a scan folder linked into the system's folder
// holds only the system's own applications.
TEST_F(AppListing, ABundleLinkedFromABuildFolderIsADevelopmentBuild) {
    const Path built = makeAppBundle(root / "DerivedData/Nightly/Build/Products/Debug", "Nightly",
                                     "com.example.nightly");
    std::filesystem::create_directories(applications);
    std::filesystem::create_symlink(built, applications / "Nightly.app");
    makeAppBundle(applications, "Browser", "com.example.browser");

    // A scan folder that is a link into the system's folder: its bundles are the system's own.
    makeAppBundle(root / "System/Applications", "Calculator", "com.apple.calculator");
    std::filesystem::create_directory_symlink(root / "System/Applications", root / "SystemLink");

    const auto listed = AppScanner::scan({applications, root / "SystemLink"}, {}, std::nullopt);

    EXPECT_EQ(listedIDs(listed),
              (std::vector<std::string>{"com.example.browser", "com.example.nightly"}));
    EXPECT_TRUE(byID(listed, "com.example.nightly").isDevelopmentBuild);
    EXPECT_FALSE(byID(listed, "com.example.browser").isDevelopmentBuild);
    const auto direct = AppScanner::readBundle(applications / "Nightly.app", root / "Support", 0,
                                               AppScanner::SigningProbes::standard());
    ASSERT_TRUE(direct);
    EXPECT_TRUE(direct->isDevelopmentBuild);
}

TEST_F(AppListing, FoldsCopiesAndDropsWhatIsNotAnInstalledApplication) {
    makeAppBundle(applications, "Editor", "com.example.editor", "2.0");
    makeAppBundle(home, "Editor", "com.example.editor", "3.0");  // newer, but in a later folder
    makeAppBundle(applications / "Old", "Writer", "com.example.writer", "1.0");
    makeAppBundle(applications, "Writer", "com.example.writer", "1.5");
    makeAppBundle(applications, "Editor Helper", "com.example.editor.helper");
    makeAppBundle(applications, "Lone Agent", "com.example.lone.agent");
    makeAppBundle(applications, "Shim", "com.google.Chrome.app.abcdef");
    makeAppBundle(applications, "Uninstall Editor", "com.example.editor.uninstaller");

    const auto listed = AppScanner::scan({applications, home}, {}, std::nullopt);

    EXPECT_EQ(listedIDs(listed),
              (std::vector<std::string>{"com.example.editor", "com.example.lone.agent",
                                        "com.example.writer"}));
    EXPECT_EQ(byID(listed, "com.example.editor").shortVersion, "2.0");
    EXPECT_EQ(byID(listed, "com.example.writer").shortVersion, "1.5");
}

TEST_F(AppListing, MarksHomebrewCopiesAndGivesEachCaskItsRow) {
    const Path stable = makeAppBundle(applications, "Browser", "com.example.browser", "3.1");
    const Path beta =
        makeAppBundle(applications / "Beta", "Browser", "com.example.browser", "4.0b1");
    makeAppBundle(applications, "Editor", "com.example.editor");
    // The Caskroom names a bundle by its real place; the scan meets this one through a link.
    const Path linked = makeAppBundle(root / "Elsewhere", "Viewer", "com.example.viewer");
    std::filesystem::create_symlink(root / "Elsewhere", root / "Linked");

    HomebrewInstallation homebrew;
    homebrew.tokensByPath = {
        {beta.string(), "browser@beta"}, {stable.string(), "browser"}, {linked.string(), "viewer"}};
    homebrew.versionsByPath = {{stable.string(), "3.1,310"}};

    const auto listed = AppScanner::scan({applications, root / "Linked"}, {}, homebrew);

    // Beta/ comes first in the walk, but the cask without "@" keeps the identity.
    EXPECT_EQ(listedIDs(listed),
              (std::vector<std::string>{"com.example.browser#browser@beta", "com.example.browser",
                                        "com.example.editor", "com.example.viewer"}));
    EXPECT_EQ(listed[0].bundleID, "com.example.browser");
    EXPECT_EQ(listed[0].homebrewToken, "browser@beta");
    EXPECT_EQ(listed[0].homebrewVersion, std::nullopt);
    EXPECT_EQ(listed[1].homebrewVersion, "3.1,310");
    EXPECT_EQ(listed[1].path.filePath(), stable);
    EXPECT_FALSE(listed[2].homebrewToken);
    EXPECT_EQ(listed[3].homebrewToken, "viewer");
    EXPECT_EQ(listed[3].path.filePath(), root / "Linked" / "Viewer.app");
}

InstalledApp copy(const std::string& version, const std::string& build = "1") {
    InstalledApp a;
    a.id = a.bundleID = "com.example.app";
    a.name = "App";
    a.path = Url::fileUrl("/Applications/App " + version + ".app");
    a.shortVersion = version;
    a.buildVersion = build;
    return a;
}

TEST(AppListingRules, PrimaryFirstPicksTheNewestComparableCopyOfTheFirstFolderAndKind) {
    InstalledApp store = copy("9.0");
    store.hasMASReceipt = true;
    InstalledApp cask = copy("9.0");
    cask.homebrewToken = "app";
    InstalledApp setapp = copy("9.0");
    setapp.isSetappManaged = true;
    InstalledApp testFlight = copy("9.0");
    testFlight.isTestFlightBuild = true;

    struct Case {
        const char* name;
        std::vector<AppScanner::FoundCopy> copies;
        std::string primary;
    };
    const std::vector<Case> cases = {
        {"empty", {}, ""},
        {"newer in same folder", {{copy("1.0"), 0}, {copy("2.0"), 0}, {copy("1.5"), 0}}, "2.0"},
        {"newer build of same version", {{copy("2.0", "1"), 0}, {copy("2.0", "5"), 0}}, "2.0/5"},
        {"newer in a later folder", {{copy("1.0"), 0}, {copy("2.0"), 1}}, "1.0"},
        {"unknown first", {{copy("unknown"), 0}, {copy("2.0"), 0}}, "unknown"},
        {"empty competitor", {{copy("1.0"), 0}, {copy(""), 0}}, "1.0"},
        {"receipt does not compete", {{copy("1.0"), 0}, {store, 0}}, "1.0"},
        {"cask does not compete", {{copy("1.0"), 0}, {cask, 0}}, "1.0"},
        {"setapp does not compete", {{copy("1.0"), 0}, {setapp, 0}}, "1.0"},
        {"testflight does not compete", {{copy("1.0"), 0}, {testFlight, 0}}, "1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto apps = AppScanner::primaryFirst(c.copies);
        ASSERT_EQ(apps.size(), c.copies.size());
        if (apps.empty()) {
            continue;
        }
        const std::string got = apps.front().buildVersion == "1"
                                    ? apps.front().shortVersion
                                    : apps.front().shortVersion + "/" + apps.front().buildVersion;
        EXPECT_EQ(got, c.primary);
    }
}

TEST(AppListingRules, PrimaryFirstKeepsTheOtherCopiesInOrder) {
    const auto apps =
        AppScanner::primaryFirst({{copy("1.0"), 0}, {copy("3.0"), 0}, {copy("2.0"), 0}});
    std::vector<std::string> versions;
    for (const auto& a : apps) {
        versions.push_back(a.shortVersion);
    }
    EXPECT_EQ(versions, (std::vector<std::string>{"3.0", "1.0", "2.0"}));
}

TEST(AppListingRules, RowsGiveOneRowPerCask) {
    const auto withToken = [](const std::string& version, std::optional<std::string> token) {
        InstalledApp a = copy(version);
        a.homebrewToken = std::move(token);
        return a;
    };
    struct Case {
        const char* name;
        std::vector<InstalledApp> copies;
        std::vector<std::string> rowIDs;
        std::vector<std::string> versions;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}, {}},
        {"one cask", {withToken("1", "app"), withToken("2", "app")}, {"com.example.app"}, {"1"}},
        {"no cask", {withToken("1", {}), withToken("2", {})}, {"com.example.app"}, {"1"}},
        {"plain and cask", {withToken("1", {}), withToken("2", "app")}, {"com.example.app"}, {"1"}},
        {"two casks, beta first",
         {withToken("1", "app@beta"), withToken("2", {}), withToken("3", "app"),
          withToken("4", "app")},
         {"com.example.app#app@beta", "com.example.app"},
         {"1", "3"}},
        {"all versioned",
         {withToken("1", "app@beta"), withToken("2", "app@nightly")},
         {"com.example.app", "com.example.app#app@nightly"},
         {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = AppScanner::rows(c.copies);
        std::vector<std::string> rowIDs, versions;
        for (const auto& row : rows) {
            rowIDs.push_back(row.id);
            versions.push_back(row.shortVersion);
            EXPECT_EQ(row.bundleID, "com.example.app");
        }
        EXPECT_EQ(rowIDs, c.rowIDs);
        EXPECT_EQ(versions, c.versions);
    }
}

TEST(AppListingRules, FoldingComponentsDropsHelpersOfAListedProduct) {
    const auto named = [](const std::string& id, const std::string& name) {
        InstalledApp a;
        a.id = a.bundleID = id;
        a.name = name;
        return a;
    };
    struct Case {
        const char* name;
        std::vector<InstalledApp> apps;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"helper beside its application",
         {named("com.vendor.foo.helper", "Foo Helper"), named("com.vendor.foo", "Foo")},
         {"com.vendor.foo"}},
        {"helper alone", {named("com.vendor.foo.helper", "Foo Helper")}, {"com.vendor.foo.helper"}},
        {"two components, no application",
         {named("com.vendor.foo.helper", "Foo Helper"), named("com.vendor.foo.agent", "Foo Agent")},
         {"com.vendor.foo.helper", "com.vendor.foo.agent"}},
        {"other product",
         {named("com.vendor.bar.helper", "Bar Helper"), named("com.vendor.foo", "Foo")},
         {"com.vendor.bar.helper", "com.vendor.foo"}},
        {"case and empty pieces of the identifier",
         {named("COM..Vendor.Foo.Updater", "Foo-Updater 2"), named("com.vendor.foo.app", "Foo")},
         {"com.vendor.foo.app"}},
        {"word inside the last piece",
         {named("com.vendor.foo.x", "Foo MacUpdater!"), named("com.vendor.foo", "Foo")},
         {"com.vendor.foo"}},
        {"component word not last",
         {named("com.vendor.foo.x", "Helper Tools"), named("com.vendor.foo", "Foo")},
         {"com.vendor.foo.x", "com.vendor.foo"}},
        {"no letters",
         {named("com.vendor.foo.x", "123"), named("com.vendor.foo", "Foo")},
         {"com.vendor.foo.x", "com.vendor.foo"}},
        {"same id is not another application",
         {named("com.vendor.foo", "Foo Launcher"), named("com.vendor.foo", "Foo")},
         {"com.vendor.foo", "com.vendor.foo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listedIDs(AppScanner::foldingComponents(c.apps)), c.kept);
    }
}

TEST(AppListingFingerprint, ChangesOnlyWithWhatAChecksReads) {
    InstalledApp a = copy("1.0");
    InstalledApp b = copy("2.0");
    b.id = b.bundleID = "com.example.other";
    const AppListFingerprint base({a, b});
    EXPECT_EQ(base, AppListFingerprint({b, a}));
    ScanResult scan;
    scan.statuses.resize(2);
    scan.statuses[0].app = b;
    scan.statuses[1].app = a;
    EXPECT_EQ(base, AppListFingerprint(scan));

    struct Case {
        const char* name;
        void (*change)(InstalledApp&);
        bool differs;
    };
    const std::vector<Case> cases = {
        {"short version", [](InstalledApp& x) { x.shortVersion = "1.1"; }, true},
        {"build", [](InstalledApp& x) { x.buildVersion = "2"; }, true},
        {"receipt", [](InstalledApp& x) { x.hasMASReceipt = true; }, true},
        {"testflight", [](InstalledApp& x) { x.isTestFlightBuild = true; }, true},
        {"development", [](InstalledApp& x) { x.isDevelopmentBuild = true; }, true},
        {"store release", [](InstalledApp& x) { x.storeReleaseID = 7; }, true},
        {"cask token", [](InstalledApp& x) { x.homebrewToken = "app"; }, true},
        {"cask version", [](InstalledApp& x) { x.homebrewVersion = "1.0"; }, true},
        {"gecko build", [](InstalledApp& x) { x.geckoBuildID = "20240101000000"; }, true},
        {"part number", [](InstalledApp& x) { x.partNumber = "X1"; }, true},
        {"id", [](InstalledApp& x) { x.id = "com.example.app#app"; }, true},
        {"path", [](InstalledApp& x) { x.path = Url::fileUrl("/Applications/Moved/App.app"); },
         true},
        {"dotted path",
         [](InstalledApp& x) { x.path = Url::fileUrl("/Applications/./x/../App 1.0.app"); }, false},
        {"name", [](InstalledApp& x) { x.name = "Renamed"; }, false},
        {"feed", [](InstalledApp& x) { x.sparkleFeedURL = Url::parse("https://example.com/f"); },
         false},
        {"finder tags", [](InstalledApp& x) { x.finderTags = {"Work"}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledApp changed = a;
        c.change(changed);
        EXPECT_EQ(AppListFingerprint({changed, b}) != base, c.differs);
    }
}

}  // namespace
}  // namespace quellmark
