#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/sources/appstore/AppStoreSource.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateRegistry.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateSource.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

class ResolverSourcesWiring : public ::testing::Test {
  protected:
    testing::TempDir root;
    ResolverSourcesWiring() { paths::setRootForTesting(root.path()); }
    ~ResolverSourcesWiring() override { paths::setRootForTesting(std::nullopt); }

    void writeAutoUpdatePreferences(const std::filesystem::path& file, const std::string& apps) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                               "<dict><key>Applications</key><dict>"
                            << apps << "</dict></dict></plist>";
    }
    InstalledApp wiredApp(const std::string& macPath) const {
        InstalledApp app;
        app.id = "com.microsoft.Word";
        app.bundleID = app.id;
        app.path = Url::fileUrl(root.path().string() + macPath);
        return app;
    }
};

TEST_F(ResolverSourcesWiring, TheStoreAndMicrosoftAutoUpdateAreAskedAndTheRegistryAnswers) {
    // The user's registration of Word wins over the system's.
    const std::string word =
        "<key>/Applications/Microsoft Word.app</key><dict>"
        "<key>Application ID</key><string>MSWD2019</string>"
        "<key>LCID</key><integer>1033</integer>";
    writeAutoUpdatePreferences(MicrosoftAutoUpdateRegistry::systemPreferences(),
                               word + "<key>ChannelName</key><string>Beta</string></dict>");
    writeAutoUpdatePreferences(MicrosoftAutoUpdateRegistry::userPreferences(),
                               word + "<key>ChannelName</key><string>InsiderFast</string></dict>");

    const auto environment = AppEnvironment::live(AppEnvironment::Shell{});
    ASSERT_TRUE(environment->services().resolver);
    const UpdateResolver& resolver = *environment->services().resolver;

    const auto store = std::dynamic_pointer_cast<AppStoreSource>(resolver.store);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->region().size(), 2u);
    EXPECT_TRUE(std::all_of(store->region().begin(), store->region().end(), [](char c) {
        return c >= 'A' && c <= 'Z';
    })) << store->region();
    ASSERT_EQ(resolver.sources.size(), 13U);
    const auto microsoft =
        std::dynamic_pointer_cast<MicrosoftAutoUpdateSource>(resolver.sources[3]);
    ASSERT_TRUE(microsoft);
    EXPECT_EQ(resolver.firstSource(UpdateChannel::microsoftAutoUpdate), microsoft);

    const auto absent = resolver.absentPieces();
    for (const char* wired :
         {"store", "microsoft", "microsoftManaged", "microsoftApplicationID", "microsoftChannel"}) {
        EXPECT_EQ(std::count(absent.begin(), absent.end(), wired), 0) << wired;
    }
    EXPECT_EQ(std::count(absent.begin(), absent.end(), "microsoftOffered"), 1);

    const InstalledApp registered = wiredApp("/Applications/Microsoft Word.app");
    EXPECT_TRUE(resolver.microsoftManaged(registered));
    EXPECT_EQ(resolver.microsoftApplicationID(registered), "MSWD2019");
    EXPECT_EQ(resolver.microsoftChannel(registered), "InsiderFast");
    const InstalledApp elsewhere = wiredApp("/Applications/Word Copy.app");
    EXPECT_FALSE(resolver.microsoftManaged(elsewhere));
    EXPECT_EQ(resolver.microsoftApplicationID(elsewhere), std::nullopt);
    EXPECT_EQ(resolver.microsoftChannel(elsewhere), std::nullopt);
}

}  // namespace
}  // namespace quellmark
