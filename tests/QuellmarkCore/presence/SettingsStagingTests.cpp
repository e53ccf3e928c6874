#include <gtest/gtest.h>

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/presence/SettingsStaging.hpp"

namespace quellmark {
namespace {

TEST(SettingsStaging, EachDestinationStoresItsTabAndOnlyAdvancedPlacesDiscloseTheirGroup) {
    struct StagingCase {
        SettingsDestination destination;
        const char* tab;
        bool discloses;
    };
    for (const auto& c : {StagingCase{SettingsDestination::homebrewForOtherApps, "updates", true},
                          StagingCase{SettingsDestination::manualSources, "updates", true},
                          StagingCase{SettingsDestination::whatIsSent, "privacy", false},
                          StagingCase{SettingsDestination::updateAllHomebrew, "updates", false}}) {
        SCOPED_TRACE(c.tab);
        auto defaults = UserDefaults::inMemory();
        settings_staging::stage(*defaults, c.destination);
        EXPECT_EQ(defaults->stringValue("settingsTab"), c.tab);
        EXPECT_EQ(defaults->stringValue("settingsAdvancedShown.updates"),
                  c.discloses ? std::optional<std::string>("shown") : std::nullopt);
    }

    auto defaults = UserDefaults::inMemory();
    defaults->setString("settingsTab", "privacy");
    settings_staging::stageManualSource(*defaults, "com.example.editor");
    EXPECT_EQ(defaults->stringValue("settingsTab"), "updates");
    EXPECT_EQ(defaults->stringValue("pendingManualSourceBundleID"), "com.example.editor");
}

}  // namespace
}  // namespace quellmark
