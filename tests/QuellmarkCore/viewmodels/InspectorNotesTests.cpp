#include "QuellmarkCore/viewmodels/InspectorNotes.hpp"

#include "QuellmarkCore/models/PlaceholderVersion.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Status = ScanResult::StoredStatus;
using Reason = InspectorModel::HeldBackReason;

const Date kNoteNow = dates::parseIso8601("2026-06-01T12:00:00Z").value();

InstalledApp noteApp(std::string id = "com.example.editor", std::string version = "1.0") {
    InstalledApp app;
    app.id = app.bundleID = std::move(id);
    app.name = "Editor";
    app.shortVersion = std::move(version);
    app.path = Url::fileUrl("/Applications/Editor.app");
    return app;
}

AvailableUpdate noteUpdate(std::string offered = "2.0",
                           UpdateChannel channel = UpdateChannel::sparkle) {
    RemoteRelease release;
    release.latestVersion = std::move(offered);
    release.downloadURL = Url::parse("https://example.com/Editor.zip");
    return AvailableUpdate(noteApp(), channel, release);
}

SourceReport reportWithPage(UpdateChannel channel, const char* page) {
    SourceReport report;
    report.channel = channel;
    report.homePage = Url::parse(page);
    return report;
}

TEST(InspectorNotes, HomePagePrefersTheDevelopersHttpsPage) {
    Status status;
    status.app = noteApp();
    status.sourceReports = std::vector<SourceReport>{
        reportWithPage(UpdateChannel::sparkle, "https://GitHub.com/acme/editor"),
        reportWithPage(UpdateChannel::sparkle, "https://second.example/"),
        reportWithPage(UpdateChannel::homebrew, "http://plain.example/"),
        reportWithPage(UpdateChannel::electron, "HTTPS://editor.example/"),
    };
    EXPECT_EQ(InspectorModel::homePage(status)->host(), "editor.example");
    status.sourceReports->pop_back();
    // Only GitHub left: its page; the second sparkle report is not used.
    EXPECT_EQ(InspectorModel::homePage(status)->host(), "github.com");
    status.sourceReports =
        std::vector<SourceReport>{reportWithPage(UpdateChannel::homebrew, "http://plain.example/")};
    EXPECT_FALSE(InspectorModel::homePage(status));
    status.sourceReports.reset();
    EXPECT_FALSE(InspectorModel::homePage(status));
}

TEST(InspectorNotes, InstallationAndOriginOfAHomebrewCopy) {
    Status status;
    status.app = noteApp();
    status.app.homebrewToken = "editor";
    status.kind = Status::Kind::updateAvailable;
    status.update = noteUpdate("2.0", UpdateChannel::homebrew);
    EXPECT_EQ(InspectorModel::installedVia(status, {}), InstallOrigin::homebrew);
    EXPECT_EQ(InspectorModel::installationValue(status, {}), "Homebrew as editor");
    EXPECT_EQ(InspectorModel::installationDetail(status, {}), "Installed via Homebrew as editor");
    EXPECT_EQ(InspectorModel::originNote(status),
              "Installed by Homebrew as editor, so updates come from the cask.");
    status.update = noteUpdate("2.0", UpdateChannel::sparkle);
    EXPECT_EQ(InspectorModel::originNote(status),
              "Installed by Homebrew as editor. Homebrew has nothing newer yet, so this update "
              "comes from another source Quellmark checks.");
    EXPECT_EQ(InspectorModel::updateInformationDetail(status),
              "Update information from " + displayName(UpdateChannel::sparkle));
    status.update = noteUpdate("2.0", UpdateChannel::community);
    EXPECT_EQ(InspectorModel::updateInformationValue(status),
              "Newer version reported through the Vesk");

    Status plain;
    plain.app = noteApp();
    plain.app.hasMASReceipt = true;
    EXPECT_EQ(InspectorModel::installedVia(plain, {}), InstallOrigin::appStore);
    plain.app.isTestFlightBuild = true;
    EXPECT_EQ(InspectorModel::installedVia(plain, {}), InstallOrigin::testFlight);
    EXPECT_FALSE(InspectorModel::updateInformationValue(plain));
}

TEST(InspectorNotes, ExplainerRulesInOrder) {
    Status placeholder;
    placeholder.app = noteApp("com.example.beta", " 0.0 ");
    placeholder.app.isTestFlightBuild = true;
    placeholder.kind = Status::Kind::upToDate;
    EXPECT_EQ(InspectorModel::explainer(placeholder),
              PlaceholderVersion::explainer("Editor", "0.0"));
    placeholder.app.shortVersion = "3.0";
    placeholder.kind = Status::Kind::selfUpdating;
    EXPECT_TRUE(InspectorModel::explainer(placeholder)->starts_with("Editor updates itself"));

    Status uncovered;
    uncovered.app = noteApp();
    uncovered.kind = Status::Kind::uncovered;
    uncovered.failedSources = {"sparkle"};
    EXPECT_FALSE(InspectorModel::explainer(uncovered));
    Status internal;
    internal.app = noteApp();
    internal.kind = Status::Kind::managed;
    internal.managedBy = ManagedSource::developmentBuild();
    EXPECT_EQ(InspectorModel::explainer(internal),
              "Your own development build. Quellmark leaves it alone.");
}

TEST(InspectorNotes, UpdateNotes) {
    auto update = noteUpdate();
    EXPECT_FALSE(InspectorModel::selfUpdatingNote(update));
    update.selfUpdatingHint = true;
    EXPECT_EQ(InspectorModel::selfUpdatingNote(update),
              "Editor keeps itself up to date and may already show a newer version inside the "
              "app. 1.0 is the version of the installer that put it on disk, and the newest "
              "installer Quellmark found is 2.0.");
    update.app.shortVersion = "";
    EXPECT_FALSE(InspectorModel::selfUpdatingNote(update));

    auto stability = noteUpdate();
    stability.release.stability = ReleaseStability::unstated;
    EXPECT_FALSE(InspectorModel::stabilityNote(stability));
    stability.channel = UpdateChannel::homebrew;
    EXPECT_TRUE(InspectorModel::stabilityNote(stability)->starts_with("Homebrew lists this"));

    auto store = noteUpdate("5.1", UpdateChannel::appStore);
    store.release.storeID = 42;
    store.release.storeReleasedAt = kNoteNow - 604'799s;
    EXPECT_TRUE(InspectorModel::storeVersionNote(store, kNoteNow)
                    ->starts_with("The App Store released 5.1 on "));
    store.release.storeReleasedAt = kNoteNow - 604'800s;
    EXPECT_FALSE(InspectorModel::storeVersionNote(store, kNoteNow));
    store.release.storeReleasedAt = kNoteNow + 1h;  // a date in the future counts too
    EXPECT_TRUE(InspectorModel::storeVersionNote(store, kNoteNow));
}

TEST(InspectorNotes, HeldBackReasonsInPrecedence) {
    const auto update = noteUpdate("2.0");
    UpdatePreferences preferences;
    EXPECT_FALSE(InspectorModel::heldBackReason(update, preferences, kNoteNow));
    EXPECT_FALSE(InspectorModel::heldBackNote(update, preferences, kNoteNow));

    // Skipped through the older form, by a version that compares the same.
    preferences.skippedVersions["com.example.editor"] = "2.0.0";
    EXPECT_EQ(InspectorModel::heldBackReason(update, preferences, kNoteNow),
              (Reason{Reason::Skipped{"2.0.0"}}));
    EXPECT_EQ(InspectorModel::heldBackNote(update, preferences, kNoteNow),
              "You skipped 2.0.0, so the lists leave this release out.");

    // A pin wins over the skip, and ignoring wins over both.
    preferences.setPin(VersionPin::made("1.0", VersionPin::Scope::exact, std::nullopt), update.app);
    EXPECT_TRUE(
        InspectorModel::heldBackReason(update, preferences, kNoteNow)->is<Reason::Pinned>());
    auto internal = update;
    internal.app.isCompanyInternal = true;
    EXPECT_TRUE(
        InspectorModel::heldBackReason(internal, preferences, kNoteNow)->is<Reason::Skipped>());
    preferences.ignoredBundleIDs.insert("com.example.editor");
    EXPECT_EQ(InspectorModel::heldBackReason(update, preferences, kNoteNow),
              Reason{Reason::Ignored{}});

    UpdatePreferences buildOnly;
    buildOnly.skipBuildOnlyUpdates = true;
    auto builds = noteUpdate("1.0");
    builds.app.buildVersion = "100";
    builds.release.buildVersion = "101";
    const auto reason = InspectorModel::heldBackReason(builds, buildOnly, kNoteNow);
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, (Reason{Reason::OnlyTheBuild{"100", "101"}}));
    buildOnly.skipBuildOnlyUpdates = false;
    buildOnly.holds["com.example.editor"] = UpdateHold{std::nullopt, kNoteNow + 1h};
    EXPECT_EQ(InspectorModel::heldBackReason(builds, buildOnly, kNoteNow),
              (Reason{Reason::Snoozed{kNoteNow + 1h}}));
    EXPECT_TRUE(InspectorModel::heldBackNote(builds, buildOnly, kNoteNow)
                    ->starts_with("This app is snoozed until "));
}

}  // namespace
}  // namespace quellmark
