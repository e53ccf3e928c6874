// The Dock badge and the menu-bar number, what installs here now, and the badge notice.
#include "QuellmarkCore/presence/DockBadge.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {
namespace {

using Auth = NotificationAuthorization;
using Choice = DockBadgeChoice;
using Counts = DockBadge::Counts;

TEST(DockBadgeTests, NumbersAndLabelByChoice) {
    const Counts counts{5, 3, 2, 4};  // available, installable now, macOS, Homebrew packages
    const NotificationSwitches allowed{Auth::authorized, true};
    struct Case {
        DockBadge badge;
        std::int64_t dock;
        std::optional<std::string> label;
        std::int64_t menuBar;
    } cases[] = {
        {DockBadge::defaults(), 7, "7", 11},
        {{Choice::allAvailable, false, false}, 5, "5", 5},
        {{Choice::installableNow, false, false}, 3, "3", 3},
        {{Choice::installableNow, true, true}, 5, "5", 9},
        // Off: nothing on the Dock, but the menu-bar number still counts.
        {{Choice::off, true, false}, 0, std::nullopt, 7},
        {{Choice::off, true, true}, 0, std::nullopt, 11},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(rawValue(c.badge.choice)) + " " +
                                 std::to_string(c.badge.includesMacOS) +
                                 std::to_string(c.badge.countsHomebrewPackages);
        EXPECT_EQ(c.badge.dockNumber(counts), c.dock) << name;
        EXPECT_EQ(c.badge.dockLabel(counts, allowed), c.label) << name;
        EXPECT_EQ(c.badge.menuBarNumber(counts), c.menuBar) << name;
    }
    EXPECT_EQ(DockBadge::defaults(), (DockBadge{Choice::allAvailable, true, true}));
    // Homebrew packages alone never reach the Dock, and a sum of 0 is no label, never "0".
    const Counts brewOnly{0, 0, 0, 6};
    EXPECT_EQ(DockBadge::defaults().dockLabel(brewOnly, allowed), std::nullopt);
    EXPECT_EQ(DockBadge::defaults().menuBarNumber(brewOnly), 6);
}

TEST(DockBadgeTests, LabelFollowsTheNotificationPermission) {
    const Counts counts{2, 0, 0, 0};
    const DockBadge badge = DockBadge::defaults();
    struct Case {
        NotificationSwitches switches;
        std::optional<std::string> label;
    } cases[] = {
        // Not read yet: the number shows even though the badge flag says no.
        {{std::nullopt, false}, "2"},
        {{Auth::notDetermined, false}, "2"},
        {{Auth::denied, true}, std::nullopt},
        {{Auth::authorized, false}, std::nullopt},
        {{Auth::provisional, true}, "2"},
        {{Auth::ephemeral, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(badge.dockLabel(counts, c.switches), c.label)
            << (c.switches.authorization ? static_cast<int>(*c.switches.authorization) : -1)
            << " " << c.switches.badgeAllowed;
    }
}

TEST(DockBadgeTests, BuiltFromThePreferences) {
    UpdatePreferences preferences;
    EXPECT_EQ(DockBadge::of(preferences), DockBadge::defaults());
    preferences.dockBadgeChoice = Choice::installableNow;
    preferences.dockBadgeIncludesMacOS = false;
    preferences.menuBarCountsHomebrewPackages = false;
    EXPECT_EQ(DockBadge::of(preferences), (DockBadge{Choice::installableNow, false, false}));
}

AvailableUpdate badgeUpdate(std::string id, bool download = true) {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = "Editor";
    app.shortVersion = "1.0";
    RemoteRelease release;
    release.latestVersion = "2.0";
    if (download) {
        release.downloadURL = Url::parse("https://example.com/Editor.zip");
    }
    return AvailableUpdate(std::move(app), UpdateChannel::sparkle, std::move(release));
}

RefusedRelease badgeRefusal(std::string version) {
    RefusedRelease r;
    r.refusal = ReleaseRefusal::demoEdition;
    r.version = std::move(version);
    return r;
}

TEST(DockBadgeTests, InstallsHereRows) {
    struct Case {
        const char* name;
        AvailableUpdate update;
        bool refused;
        bool expected;
    };
    std::vector<Case> cases;
    cases.push_back({"a plain download", badgeUpdate("a"), false, true});
    cases.push_back({"a refusal wins over everything", badgeUpdate("a"), true, false});
    auto store = badgeUpdate("b", false);
    store.app.hasMASReceipt = true;
    store.unverifiable = true;
    cases.push_back({"App Store receipt without a download", store, false, true});
    cases.push_back({"App Store receipt with a refusal", store, true, false});
    for (const UpdateChannel channel : {UpdateChannel::appStore, UpdateChannel::microsoftAutoUpdate}) {
        auto routed = badgeUpdate("c", false);
        routed.channel = channel;
        cases.push_back({"installed by its own route", routed, false, true});
    }
    auto setapp = badgeUpdate("d", false);
    setapp.app.isSetappManaged = true;
    cases.push_back({"Setapp without a download", setapp, false, true});
    cases.push_back({"no download", badgeUpdate("e", false), false, false});
    auto unverifiable = badgeUpdate("f");
    unverifiable.unverifiable = true;
    cases.push_back({"cannot be verified", unverifiable, false, false});
    for (const Case& c : cases) {
        const auto refusal = c.refused ? std::optional(badgeRefusal("2.0")) : std::nullopt;
        EXPECT_EQ(DockBadge::installsHere(c.update, refusal), c.expected) << c.name;
    }
}

TEST(DockBadgeTests, InstallableNowCountUsesOwnAndStillApplyingRememberedRefusals) {
    std::vector<AvailableUpdate> counted{badgeUpdate("plain"), badgeUpdate("ownRefusal"),
                                         badgeUpdate("remembered"), badgeUpdate("lapsed"),
                                         badgeUpdate("noDownload", false)};
    counted[1].refusal = badgeRefusal("2.0");
    UpdatePreferences preferences;
    preferences.refusedReleases["remembered"] = badgeRefusal("2.0");
    // A refusal of an older release no longer holds against this offer.
    preferences.refusedReleases["lapsed"] = badgeRefusal("1.5");
    // A refusal remembered for another application plays no part.
    preferences.refusedReleases["other"] = badgeRefusal("2.0");
    EXPECT_EQ(DockBadge::installableNowCount(counted, preferences, Date{}), 2);
    EXPECT_EQ(DockBadge::installableNowCount({}, preferences, Date{}), 0);
}

TEST(DockBadgeTests, NoticeRows) {
    using namespace dock_badge_notice;
    const NotificationSwitches unread = NotificationSwitches::unread();
    const NotificationSwitches denied{Auth::denied, true};
    const NotificationSwitches badgeOff{Auth::authorized, false};
    const NotificationSwitches fine{Auth::provisional, true};
    const NotificationSwitches undetermined{Auth::notDetermined, false};
    struct Case {
        const char* name;
        Choice choice;
        DisplayMode mode;
        bool foregroundOnly;
        NotificationSwitches switches;
        bool dockWhileWindowOpen;
        DockBadgeNotice expected;
    } cases[] = {
        {"no Dock icon to badge", Choice::allAvailable, DisplayMode::menuBarOnly, false, denied,
         false, NoDockIcon{}},
        {"the icon follows the windows", Choice::allAvailable, DisplayMode::menuBarOnly, false,
         badgeOff, true, HiddenBySystemSettings{NotificationPermissionProblem::badgeOff}},
        {"run only while open keeps the icon", Choice::allAvailable, DisplayMode::menuBarOnly,
         true, denied, false, HiddenBySystemSettings{NotificationPermissionProblem::notificationsOff}},
        {"badge off", Choice::off, DisplayMode::dockOnly, false, denied, false, Nothing{}},
        {"not read yet", Choice::installableNow, DisplayMode::dockOnly, false, unread, false,
         Nothing{}},
        {"notifications denied", Choice::allAvailable, DisplayMode::dockAndMenuBar, false, denied,
         false, HiddenBySystemSettings{NotificationPermissionProblem::notificationsOff}},
        {"badges off in the system settings", Choice::allAvailable, DisplayMode::dockOnly, false,
         badgeOff, false, HiddenBySystemSettings{NotificationPermissionProblem::badgeOff}},
        {"allowed", Choice::allAvailable, DisplayMode::dockOnly, false, fine, false, Nothing{}},
        {"never asked", Choice::allAvailable, DisplayMode::dockOnly, false, undetermined, false,
         Nothing{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(notice(c.choice, c.mode, c.foregroundOnly, c.switches, c.dockWhileWindowOpen),
                  c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace quellmark
