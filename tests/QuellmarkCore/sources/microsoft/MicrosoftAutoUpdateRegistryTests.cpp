#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateRegistry.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftOffice.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftUpdateChannelID.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

std::string appEntryForRegistryTest(const std::string& path, const std::string& body) {
    return "<key>" + path + "</key><dict>" + body + "</dict>";
}

std::string preferencesForRegistryTest(const std::string& inside) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + inside +
           "</dict></plist>";
}

const std::string kWordIDForRegistryTest =
    "<key>Application ID</key><string>MSWD2019</string><key>LCID</key><integer>1033</integer>";

class MicrosoftAutoUpdateRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { paths::setRootForTesting(root.path()); }
    void TearDown() override { paths::setRootForTesting(std::nullopt); }

    InstalledApp appAt(const std::string& macPath) const {
        InstalledApp app;
        app.id = "com.microsoft.Word";
        app.path = Url::fileUrl(root.path().string() + macPath);
        return app;
    }
    std::string keyOf(const std::string& macPath) const {
        return paths::standardized(root.path().string() + macPath).string();
    }

    testing::TempDir root;
};

TEST(MicrosoftChannelTableTest, NamesMapToTheirChannels) {
    EXPECT_TRUE(MicrosoftOffice::isOfficeApp("COM.MICROSOFT.WORD"));
    EXPECT_FALSE(MicrosoftOffice::isOfficeApp("com.microsoft.teams"));
    struct Case {
        std::optional<std::string_view> name;
        std::optional<std::string_view> guid;
        std::optional<std::string> shown;
        bool prerelease;
    };
    for (const auto& [name, guid, shown, prerelease] : std::vector<Case>{
             {"Production", MicrosoftUpdateChannelID::production, "Current", false},
             {"CURRENT", MicrosoftUpdateChannelID::production, "Current", false},
             {std::nullopt, MicrosoftUpdateChannelID::production, "Current", false},
             {"", MicrosoftUpdateChannelID::production, "Current", false},
             {"InsiderSlow", MicrosoftUpdateChannelID::preview, "Preview", true},
             {"External", MicrosoftUpdateChannelID::preview, "Preview", true},
             {"InsiderFast", MicrosoftUpdateChannelID::beta, "Beta", true},
             {"Custom", std::nullopt, std::nullopt, false},
             {MicrosoftUpdateChannelID::beta, std::nullopt, std::nullopt, false},
         }) {
        EXPECT_EQ(MicrosoftUpdateChannelID::guid(name), guid) << name.value_or("none");
        EXPECT_EQ(MicrosoftUpdateChannelID::name(name), shown) << name.value_or("none");
        EXPECT_EQ(MicrosoftUpdateChannelID::isPrerelease(name), prerelease)
            << name.value_or("none");
    }
}

TEST_F(MicrosoftAutoUpdateRegistryTest, ReadsOnlyWellFormedApplicationEntries) {
    const auto file =
        root.write("prefs.plist",
                   preferencesForRegistryTest(
                       "<key>Applications</key><dict>" +
                       appEntryForRegistryTest("/Applications/../Applications/Word.app",
                                               "<key>Application ID</key><string>MSWD2019</string>"
                                               "<key>LCID</key><string>1033</string>"
                                               "<key>ChannelName</key><string>Beta</string>") +
                       appEntryForRegistryTest("/Applications/Excel.app",
                                               "<key>Application ID</key><string>XCEL2019</string>"
                                               "<key>LCID</key><string>+1031</string>") +
                       appEntryForRegistryTest("/Applications/Space.app",
                                               "<key>Application ID</key><string>S</string>"
                                               "<key>LCID</key><string> 1033</string>") +
                       appEntryForRegistryTest("/Applications/Letter.app",
                                               "<key>Application ID</key><string>L</string>"
                                               "<key>LCID</key><string>1033a</string>") +
                       appEntryForRegistryTest("/Applications/Empty.app",
                                               "<key>Application ID</key><string>E</string>"
                                               "<key>LCID</key><string></string>") +
                       appEntryForRegistryTest("/Applications/Dated.app",
                                               "<key>Application ID</key><string>D</string>"
                                               "<key>LCID</key><date>2020-01-01T00:00:00Z</date>") +
                       appEntryForRegistryTest("/Applications/NoID.app",
                                               "<key>Application ID</key><string></string>"
                                               "<key>LCID</key><integer>1</integer>") +
                       appEntryForRegistryTest("/Applications/Tool", kWordIDForRegistryTest) +
                       appEntryForRegistryTest("/Library/Application Support/Microsoft/X.app",
                                               kWordIDForRegistryTest) +
                       "</dict><key>AppCustomPref</key><dict>"
                       "<key>/Applications/../Applications/Word.app</key><dict>"
                       "<key>OfficeActivationLicense</key><string>VL</string></dict>"
                       "<key>/Applications/Excel.app/</key><dict>"
                       "<key>OfficeActivationLicense</key><string>Retail</string></dict></dict>"));

    const MicrosoftAutoUpdateRegistry registry({file});
    ASSERT_EQ(registry.byPath.size(), 2u);
    const auto word = registry.registration(appAt("/Applications/./Word.app"));
    ASSERT_TRUE(word);
    EXPECT_EQ(*word, (MicrosoftAppRegistration{Url::fileUrl(keyOf("/Applications/Word.app")),
                                               "MSWD2019", 1033, "Beta", "VL"}));
    const auto excel = registry.byPath.at(keyOf("/Applications/Excel.app"));
    EXPECT_EQ(excel.lcid, 1031);
    EXPECT_FALSE(excel.channelName);
    EXPECT_FALSE(excel.activationLicense) << "the extras are keyed by the path as written";
    EXPECT_FALSE(registry.registration(appAt("/Applications/Other.app")));
}

TEST_F(MicrosoftAutoUpdateRegistryTest, UserFileWinsAndItsChannelFillsTheRest) {
    const auto system = root.write(
        "system.plist",
        preferencesForRegistryTest(
            "<key>ApplicationsSystem</key><dict>" +
            appEntryForRegistryTest(
                "/Applications/Word.app",
                kWordIDForRegistryTest + "<key>ChannelName</key><string>Beta</string>") +
            appEntryForRegistryTest("/Applications/Excel.app",
                                    "<key>Application ID</key><string>XCEL2019</string>"
                                    "<key>LCID</key><integer>1033</integer>"
                                    "<key>ChannelName</key><string>InsiderFast</string>") +
            "</dict><key>ChannelName</key><string>Preview</string>"));
    const auto user =
        root.write("user.plist",
                   preferencesForRegistryTest(
                       "<key>Applications</key><dict>" +
                       appEntryForRegistryTest("/Applications/Word.app", kWordIDForRegistryTest) +
                       "</dict><key>ChannelName</key><string>Current</string>"));
    const MicrosoftAutoUpdateRegistry registry({system, user});
    EXPECT_EQ(registry.byPath.at(keyOf("/Applications/Word.app")).channelName, "Current");
    EXPECT_EQ(registry.byPath.at(keyOf("/Applications/Excel.app")).channelName, "InsiderFast");

    const auto custom =
        root.write("custom.plist",
                   preferencesForRegistryTest(
                       "<key>Applications</key><dict>" +
                       appEntryForRegistryTest("/Applications/Word.app", kWordIDForRegistryTest) +
                       "</dict><key>ChannelName</key><string>Custom</string>"));
    const MicrosoftAutoUpdateRegistry unknownChannel({custom});
    EXPECT_FALSE(unknownChannel.byPath.at(keyOf("/Applications/Word.app")).channelName);

    root.write("broken.plist", "not a property list");
    EXPECT_TRUE(MicrosoftAutoUpdateRegistry({root / "broken.plist", root / "missing.plist"})
                    .byPath.empty());
}

TEST_F(MicrosoftAutoUpdateRegistryTest, CacheReadsAgainOnlyWhenAStampChanges) {
    const auto file = root / "Library/Preferences/com.microsoft.autoupdate2.plist";
    EXPECT_EQ(MicrosoftAutoUpdateRegistry::systemPreferences(), file);
    root.write(
        "Library/Preferences/com.microsoft.autoupdate2.plist",
        preferencesForRegistryTest(
            "<key>Applications</key><dict>" +
            appEntryForRegistryTest("/Applications/Word.app", kWordIDForRegistryTest) + "</dict>"));
    // The stamp is the test's to move, so a rewrite within one clock tick still counts.
    std::atomic<int> stamp{1};
    MicrosoftAutoUpdateRegistryCache cache(
        {file, root / "missing.plist"},
        [&](const fs::path& path) -> MicrosoftAutoUpdateRegistryCache::Stamp {
            if (!fs::exists(path))
                return std::nullopt;
            return fs::file_time_type(std::chrono::seconds(stamp.load()));
        });
    EXPECT_EQ(cache.registry().byPath.size(), 1u);

    // Changed content under an unchanged stamp stays unread.
    root.write("Library/Preferences/com.microsoft.autoupdate2.plist",
               preferencesForRegistryTest(""));
    EXPECT_EQ(cache.registry().byPath.size(), 1u);
    stamp = 2;
    EXPECT_TRUE(cache.registry().byPath.empty());

    fs::remove(file);
    EXPECT_TRUE(cache.registry().byPath.empty());
    root.write(
        "Library/Preferences/com.microsoft.autoupdate2.plist",
        preferencesForRegistryTest(
            "<key>Applications</key><dict>" +
            appEntryForRegistryTest("/Applications/Word.app", kWordIDForRegistryTest) + "</dict>"));
    EXPECT_EQ(cache.registry().byPath.size(), 1u) << "a file that reappears is read";

    std::vector<std::thread> callers;
    std::atomic<int> found{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] { found += static_cast<int>(cache.registry().byPath.size()); });
    }
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(found, 4);
}

TEST_F(MicrosoftAutoUpdateRegistryTest, DefaultStampIsTheFileModificationTime) {
    const auto file = root.write(
        "prefs.plist",
        preferencesForRegistryTest(
            "<key>Applications</key><dict>" +
            appEntryForRegistryTest("/Applications/Word.app", kWordIDForRegistryTest) + "</dict>"));
    MicrosoftAutoUpdateRegistryCache cache({file});
    EXPECT_EQ(cache.registry().byPath.size(), 1u);
    root.write("prefs.plist", preferencesForRegistryTest(""));
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
    EXPECT_TRUE(cache.registry().byPath.empty());
}

}  // namespace
}  // namespace quellmark
