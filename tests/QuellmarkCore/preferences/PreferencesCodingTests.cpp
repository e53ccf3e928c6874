#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {
namespace {

using nlohmann::json;

UpdatePreferences read(const std::string& text) {
    return json::parse(text).get<UpdatePreferences>();
}

using Rows = std::set<SidebarRow>;

struct ReadingCase {
    const char* name;
    std::string text;
    // Empty: the whole reading must fail.
    std::function<bool(const UpdatePreferences&)> holds;
};

TEST(PreferencesCoding, ReadingRules) {
    const ReadingCase cases[] = {
        // Strict keys: null is missing; another type fails the whole reading.
        {"null strict flag", R"({"keepBackups":null})", [](auto& p) { return p.keepBackups; }},
        {"string strict flag", R"({"keepBackups":"yes"})", {}},
        {"fraction strict integer", R"({"quietHoursStart":2.5})", {}},
        {"number in strict list", R"({"customScanDirectories":["/a",3]})", {}},
        {"strict map member", R"({"trustedIdentities":{"a":1}})", {}},
        {"strict date", R"({"lastDigestAt":"yesterday"})", {}},
        {"top level array", R"([1])", {}},
        {"unlimited numbers stay",
         R"({"checkTimeMinutes":-5,"digestWeekday":9,"backupRetentionDays":400})",
         [](auto& p) {
             return p.checkTimeMinutes == -5 && p.digestWeekday == 9 &&
                    p.backupRetentionDays == 400;
         }},
        // Tolerant keys: any failure gives the initial value.
        {"foreign appearance", R"({"appearance":"sepia"})",
         [](auto& p) { return p.appearance == AppearanceChoice::followSystem; }},
        {"known appearance", R"({"appearance":"dark","notificationCadence":"weekly"})",
         [](auto& p) {
             return p.appearance == AppearanceChoice::dark &&
                    p.notificationCadence == NotificationCadence::weekly;
         }},
        {"one foreign request state", R"({"requestStates":{"a":"covered","b":"lost"}})",
         [](auto& p) { return p.requestStates.empty(); }},
        {"request states", R"({"requestStates":{"a":"no_source"}})",
         [](auto& p) { return p.requestStates.at("a") == RequestState::noSource; }},
        {"bad announced map", R"({"announcedUpdates":{"a":"1","b":2}})",
         [](auto& p) { return p.announcedUpdates.empty(); }},
        {"bad waiting map", R"({"notifiableCheckWaiting":[1]})",
         [](auto& p) { return !p.notifiableCheckWaiting; }},
        {"empty waiting map", R"({"notifiableCheckWaiting":{}})",
         [](auto& p) { return p.notifiableCheckWaiting && p.notifiableCheckWaiting->empty(); }},
        // Entry-wise keys: a bad entry costs only itself.
        {"one bad pin",
         R"({"versionPins":{"a":{"version":"1","scope":"exact"},"b":{"version":"1","scope":"major"}}})",
         [](auto& p) { return p.versionPins.size() == 1 && p.versionPins.contains("a"); }},
        {"pins not an object", R"({"versionPins":7})",
         [](auto& p) { return p.versionPins.empty(); }},
        {"identity without to", R"({"observedIdentities":{"a":{"from":"x"},"b":{"from":"x","to":"y"}}})",
         [](auto& p) { return p.observedIdentities.size() == 1 && p.observedIdentities.contains("b"); }},
        {"bad channel", R"({"sourceChannelPreferences":{"a":"nightly","b":"beta"}})",
         [](auto& p) {
             return p.sourceChannelPreferences.size() == 1 &&
                    p.sourceChannelPreferences.at("b") == SourceChannelPreference::beta;
         }},
        {"bad known attention",
         R"({"knownAttention":{"a":{"attention":"x","version":"1"},"b":{"attention":"needsPassword","version":"1"}}})",
         [](auto& p) { return p.knownAttention.size() == 1; }},
        {"bad disproved casks", R"({"disprovedCasks":{"a":["x"],"b":[1],"c":null}})",
         [](auto& p) { return p.disprovedCasks.size() == 1 && p.disprovedCasks.at("a").contains("x"); }},
        {"bad refused release", R"({"refusedReleases":{"a":{"version":"1"}}})",
         [](auto& p) { return p.refusedReleases.empty(); }},
        {"sidebar rows", R"({"hiddenSidebarRows":["steam","teleporter",4]})",
         [](auto& p) { return p.hiddenSidebarRows == Rows{SidebarRow::steam}; }},
        // Holds and skipped versions.
        {"holds from skipped versions", R"({"skippedVersions":{"a":"2"}})",
         [](auto& p) {
             return p.holds.at("a") == UpdateHold{"2", std::nullopt} &&
                    p.skippedVersions.at("a") == "2";
         }},
        {"empty holds win", R"({"skippedVersions":{"a":"2"},"holds":{}})",
         [](auto& p) { return p.holds.empty() && p.skippedVersions.empty(); }},
        {"holds a number", R"({"skippedVersions":{"a":"2"},"holds":5})",
         [](auto& p) { return p.holds.size() == 1 && p.skippedVersions.size() == 1; }},
        {"skipped versions rebuilt from holds",
         R"({"skippedVersions":{"a":"1"},"holds":{"b":{"skippedVersion":"3"},"c":{"snoozeUntil":5}}})",
         [](auto& p) {
             return p.holds.size() == 2 &&
                    p.skippedVersions == UpdatePreferences::TextMap<std::string>{{"b", "3"}};
         }},
        // Snapped numbers.
        {"interval 2", R"({"checkIntervalHours":2})", [](auto& p) { return p.checkIntervalHours == 24; }},
        {"interval 168", R"({"checkIntervalHours":168})", [](auto& p) { return p.checkIntervalHours == 168; }},
        {"cooldown 5", R"({"automaticInstallCooldownDays":5})", [](auto& p) { return p.automaticInstallCooldownDays == 0; }},
        {"cooldown 7", R"({"automaticInstallCooldownDays":7})", [](auto& p) { return p.automaticInstallCooldownDays == 7; }},
        {"budget 3", R"({"backupBudgetGB":3})", [](auto& p) { return p.backupBudgetGB == 2; }},
        {"budget 4", R"({"backupBudgetGB":4})", [](auto& p) { return p.backupBudgetGB == 5; }},
        {"budget 15", R"({"backupBudgetGB":15})", [](auto& p) { return p.backupBudgetGB == 20; }},
        {"budget 35", R"({"backupBudgetGB":35})", [](auto& p) { return p.backupBudgetGB == 50; }},
        {"budget 5000", R"({"backupBudgetGB":5000})", [](auto& p) { return p.backupBudgetGB == 50; }},
        {"budget -3", R"({"backupBudgetGB":-3})", [](auto& p) { return p.backupBudgetGB == 0; }},
        {"budget past int64", R"({"backupBudgetGB":18446744073709551615})", {}},
        // Forgotten devices count only while phones are tracked.
        {"phones untracked", R"({"forgottenPhoneDevices":["d"]})",
         [](auto& p) { return p.forgottenPhoneDevices.empty(); }},
        {"phones tracked", R"({"tracksPhoneApps":true,"forgottenPhoneDevices":["d"]})",
         [](auto& p) { return p.forgottenPhoneDevices == UpdatePreferences::TextList{"d"}; }},
        {"phones tracked, bad list", R"({"tracksPhoneApps":true,"forgottenPhoneDevices":4})",
         [](auto& p) { return p.tracksPhoneApps() && p.forgottenPhoneDevices.empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.holds) {
            EXPECT_ANY_THROW(read(c.text));
            continue;
        }
        UpdatePreferences p;
        ASSERT_NO_THROW(p = read(c.text));
        EXPECT_TRUE(c.holds(p));
    }
}

TEST(PreferencesCoding, EmptyObjectIsTheDefaultRecord) {
    EXPECT_EQ(read("{}"), UpdatePreferences::defaults());
    const auto& d = UpdatePreferences::defaults();
    EXPECT_EQ(d.checkTimeMinutes, 540);
    EXPECT_EQ(d.backupBudgetGB, 5);
    EXPECT_EQ(d.digestWeekday, 2);
    EXPECT_TRUE(d.coverageSharingEnabled);
    EXPECT_FALSE(d.backupFolder || d.lastDigestAt || d.notifiableCheckWaiting ||
                 d.requestStatesAskedAt);
}

// The simple layout: header summary and row notes off, exactly the advanced rows hidden.
std::string simpleLayout(const std::string& extra) {
    return R"({"showHeaderSummary":false,"showRowNotes":false,"tracksPreferencePanes":false,)"
           R"("tracksPhoneApps":false,"hiddenSidebarRows":["majorVersions","needsAppleSilicon",)"
           R"("steam","docker","audioPlugins","screenSavers","preferencePanes","phoneApps",)"
           R"("testFlight","sources"])" +
           extra + "}";
}

TEST(PreferencesCoding, RowsNewSinceASimpleLayoutAreHidden) {
    EXPECT_TRUE(read(simpleLayout("")).hiddenSidebarRows.contains(SidebarRow::aiPlugins));
    EXPECT_FALSE(read(simpleLayout(R"(,"tracksAIPlugins":null)"))
                     .hiddenSidebarRows.contains(SidebarRow::aiPlugins));
    // A layout of the person's own keeps its rows.
    auto own = json::parse(simpleLayout(""));
    own["hiddenSidebarRows"].push_back("ignored");
    EXPECT_FALSE(own.get<UpdatePreferences>().hiddenSidebarRows.contains(SidebarRow::aiPlugins));
}

TEST(PreferencesCoding, WritingAndReadingBack) {
    UpdatePreferences::ShortForm form;
    form.skippedVersions = {{"a", "2"}};
    UpdatePreferences p = UpdatePreferences::from(form);
    p.versionPins["cask:x"] = VersionPin{"1.0", VersionPin::Scope::exact, "why", std::nullopt};
    p.lastDigestAt = dates::fromSecondsSinceReferenceDate(1000.25);
    p.notifiableCheckWaiting = UpdatePreferences::TextMap<std::string>{{"a", "3"}};
    p.hiddenSidebarRows = {SidebarRow::docker, SidebarRow::history};
    p.manualSourceOverrides["a"] = ManualSourceOverride("a", ManualSourceKind::github, "o/r");
    p.knownAttention["a"] = KnownAttention{UpdateAttention::identityChanged, "3", true, "m"};
    p.observedIdentities["a"] = {"old", "new"};
    p.disprovedCasks["a"] = {"t1", "t2"};
    p.requestStates["a"] = RequestState::noSource;
    p.sourceChannelPreferences["a"] = SourceChannelPreference::beta;
    p.automaticRunFailures["a"] = AutomaticRunFailure{"3", "b7", dates::fromSecondsSinceReferenceDate(9)};
    p.setTracksPhoneApps(true);
    p.forgottenPhoneDevices = {"d1", "d1"};
    p.appearance = AppearanceChoice::light;
    const json written = p;
    EXPECT_EQ(written.at("appearance"), "light");
    EXPECT_EQ(written.at("requestStates").at("a"), "no_source");
    EXPECT_FALSE(written.contains("backupFolder"));
    EXPECT_EQ(written.get<UpdatePreferences>(), p);

    const json plain = UpdatePreferences::defaults();
    EXPECT_EQ(plain.at("holds"), json::object());
    EXPECT_FALSE(plain.contains("requestStatesAskedAt"));

    UpdatePreferences off = p;
    off.checkIntervalHours = 2;
    EXPECT_EQ(json(off).get<UpdatePreferences>().checkIntervalHours, 24);
}

TEST(PreferencesRecord, PhoneSwitchAndShortForm) {
    UpdatePreferences p;
    p.setTracksPhoneApps(true);
    p.forgottenPhoneDevices = {"a", "b"};
    p.setTracksPhoneApps(true);
    EXPECT_EQ(p.forgottenPhoneDevices.size(), 2u);
    p.setTracksPhoneApps(false);
    EXPECT_TRUE(p.forgottenPhoneDevices.empty());

    const UpdateHold snoozed{std::nullopt, dates::fromSecondsSinceReferenceDate(5)};
    UpdatePreferences::ShortForm form;
    form.skippedVersions = {{"a", "1"}};
    form.holds = UpdatePreferences::TextMap<UpdateHold>{{"b", snoozed}};
    const auto given = UpdatePreferences::from(form);
    EXPECT_EQ(given.holds, (UpdatePreferences::TextMap<UpdateHold>{{"b", snoozed}}));
    EXPECT_EQ(given.skippedVersions.at("a"), "1");
}

}  // namespace
}  // namespace quellmark
