#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QuellmarkCore/viewmodels/RowActionChoice.hpp"

namespace quellmark {
namespace {

using RowKind = RowActionChoice::Kind;

RowActionFacts rowActionFacts() {
    InstalledApp app;
    app.id = "com.example.editor";
    app.bundleID = app.id;
    app.name = "Editor";
    app.finderName = "Editor";
    app.path = Url::fileUrl("/Applications/Editor.app");
    app.shortVersion = "1.0";
    RemoteRelease release;
    release.latestVersion = "2.0";
    release.downloadURL = Url::parse("https://example.com/editor-2.0.zip");
    RowActionFacts facts;
    facts.update = AvailableUpdate(std::move(app), UpdateChannel::sparkle, std::move(release));
    return facts;
}

struct RowActionCase {
    const char* name;
    std::function<void(RowActionFacts&)> arrange;
    RowKind expected;
};

// Each case sets what makes its rule apply together with what would make a later rule apply,
// so a rule checked out of order shows up as the later kind.
TEST(RowActionChoice, FirstMatchingRuleWins) {
    const std::vector<RowActionCase> cases = {
        {"nothing special: the update button", [](RowActionFacts&) {}, RowKind::update},
        {"active state outranks the own copy",
         [](RowActionFacts& f) {
             f.state = AppUpdateState::downloading();
             f.isRunningCopy = true;
         },
         RowKind::progress},
        {"a decision the engine waits for shows in the progress place",
         [](RowActionFacts& f) { f.state = AppUpdateState::waitingOnDecision("A", "B"); },
         RowKind::progress},
        {"waiting on the installer is active",
         [](RowActionFacts& f) { f.state = AppUpdateState::plain(AppUpdateState::Kind::waitingOnInstaller); },
         RowKind::progress},
        {"own running copy before a landed version",
         [](RowActionFacts& f) {
             f.isRunningCopy = true;
             f.state = AppUpdateState::installed("2.0", true);
         },
         RowKind::ownUpdate},
        {"landed version even though the record remains and it is in the store",
         [](RowActionFacts& f) {
             f.state = AppUpdateState::installed("2.0", true);
             f.update.app.hasMASReceipt = true;
         },
         RowKind::landedVersion},
        {"a failed state is finished: the rules apply again",
         [](RowActionFacts& f) { f.state = AppUpdateState::failed("broke", false); },
         RowKind::update},
        {"store receipt before Setapp",
         [](RowActionFacts& f) {
             f.update.app.hasMASReceipt = true;
             f.update.app.isSetappManaged = true;
         },
         RowKind::appStore},
        {"App Store channel", [](RowActionFacts& f) { f.update.channel = UpdateChannel::appStore; },
         RowKind::appStore},
        {"Setapp never offers an update even with a download",
         [](RowActionFacts& f) { f.update.app.isSetappManaged = true; }, RowKind::setapp},
        {"an application that updates itself opens",
         [](RowActionFacts& f) {
             f.update.selfUpdatingHint = true;
             f.update.release.downloadURL.reset();
             f.homebrewPasswordPackage = "editor";
         },
         RowKind::openApp},
        {"Homebrew password before trust",
         [](RowActionFacts& f) {
             f.homebrewPasswordPackage = "editor";
             f.homebrewTrustPackage = "editor";
         },
         RowKind::homebrewPassword},
        {"Homebrew trust before Microsoft",
         [](RowActionFacts& f) {
             f.homebrewTrustPackage = "editor";
             f.update.channel = UpdateChannel::microsoftAutoUpdate;
         },
         RowKind::homebrewTrust},
        {"Microsoft before a refusal",
         [](RowActionFacts& f) {
             f.update.channel = UpdateChannel::microsoftAutoUpdate;
             f.refusal = ReleaseRefusal::needsNewerMacOS;
         },
         RowKind::microsoft},
        {"newer macOS shows nothing despite a download",
         [](RowActionFacts& f) { f.refusal = ReleaseRefusal::needsNewerMacOS; }, RowKind::nothing},
        {"already installed shows nothing",
         [](RowActionFacts& f) { f.refusal = ReleaseRefusal::alreadyInstalled; }, RowKind::nothing},
        {"Apple silicon without a page shows nothing, not a download page",
         [](RowActionFacts& f) { f.refusal = ReleaseRefusal::needsAppleSilicon; }, RowKind::nothing},
        {"Apple silicon with release notes",
         [](RowActionFacts& f) {
             f.refusal = ReleaseRefusal::needsAppleSilicon;
             f.update.release.releaseNotesURL = Url::parse("https://example.com/notes");
         },
         RowKind::viewRelease},
        {"another refusal with a page before an unverifiable download",
         [](RowActionFacts& f) {
             f.refusal = ReleaseRefusal::unsupportedFormat;
             f.update.unverifiable = true;
         },
         RowKind::refusalPage},
        {"a refusal without a page falls through",
         [](RowActionFacts& f) {
             f.refusal = ReleaseRefusal::unsupportedFormat;
             f.update.release.downloadURL.reset();
         },
         RowKind::noDownload},
        {"unverifiable download before force quit",
         [](RowActionFacts& f) {
             f.update.unverifiable = true;
             f.offersForceQuit = true;
         },
         RowKind::unverifiedPage},
        {"force quit offered", [](RowActionFacts& f) { f.offersForceQuit = true; },
         RowKind::forceQuitMenu},
        {"no download", [](RowActionFacts& f) { f.update.release.downloadURL.reset(); },
         RowKind::noDownload},
        {"force quit needs a download",
         [](RowActionFacts& f) {
             f.update.release.downloadURL.reset();
             f.offersForceQuit = true;
         },
         RowKind::noDownload},
    };
    for (const auto& c : cases) {
        RowActionFacts facts = rowActionFacts();
        c.arrange(facts);
        EXPECT_EQ(RowActionChoice::choose(facts).kind, c.expected) << c.name;
    }
}

TEST(RowActionChoice, CarriesTargetsAndHelp) {
    RowActionFacts landed = rowActionFacts();
    landed.state = AppUpdateState::installed("2.0.1", true);
    EXPECT_EQ(RowActionChoice::choose(landed).text, "2.0.1");

    RowActionFacts silicon = rowActionFacts();
    silicon.refusal = ReleaseRefusal::needsAppleSilicon;
    silicon.update.release.manualPage = Url::parse("https://example.com/manual");
    auto choice = RowActionChoice::choose(silicon);
    EXPECT_EQ(choice.address->string(), "https://example.com/manual");
    EXPECT_EQ(choice.help, sentence(ReleaseRefusal::needsAppleSilicon));
    silicon.update.release.releaseNotesURL = Url::parse("https://example.com/notes");
    EXPECT_EQ(RowActionChoice::choose(silicon).address->string(), "https://example.com/notes");

    RowActionFacts refused = rowActionFacts();
    refused.refusal = ReleaseRefusal::signedWorse;
    choice = RowActionChoice::choose(refused);
    EXPECT_EQ(choice.address->string(), "https://example.com/editor-2.0.zip");
    EXPECT_EQ(choice.help, sentence(ReleaseRefusal::signedWorse));

    RowActionFacts brew = rowActionFacts();
    brew.homebrewTrustPackage = "editor-cask";
    EXPECT_EQ(RowActionChoice::choose(brew).packageID, "editor-cask");
}

TEST(RowActionChoice, UpdateWordingTakesIdentityHelpWhateverTheTitle) {
    const AvailableUpdate update = rowActionFacts().update;
    const auto plain = rowUpdateWording(update, false, false, false, std::nullopt);
    EXPECT_EQ(plain.label, "Update");
    EXPECT_EQ(plain.help, "Download and install 2.0");

    const auto running =
        rowUpdateWording(update, true, false, false, UpdateAttention::identityChanged);
    EXPECT_EQ(running.label, "Quit and Update");
    EXPECT_EQ(running.help, "This build is signed by a different developer");

    // A vendor-installer blocker words the button as a hand-off, ahead of quitting.
    const auto vendor =
        rowUpdateWording(update, true, false, false, UpdateAttention::needsVendorInstaller);
    EXPECT_EQ(vendor.label, "Update");
    EXPECT_EQ(vendor.help,
              "Quellmark asks before the developer's installer opens, then watches for the new "
              "version to land");
}

TEST(RowActionChoice, NoDownloadShowsAButtonOnlyWithATarget) {
    ManagedUpdater updater;
    updater.name = "Adobe Creative Cloud";
    auto shown = NoDownloadShown::of(NoDownloadOffer(NoDownloadOffer::OpenUpdater{updater}));
    EXPECT_EQ(shown.kind, NoDownloadShown::Kind::openUpdater);
    EXPECT_EQ(shown.title, "Open Adobe Creative Cloud");

    shown = NoDownloadShown::of(
        NoDownloadOffer(NoDownloadOffer::OpenHomepage{*Url::parse("https://example.com/home")}));
    EXPECT_EQ(shown.kind, NoDownloadShown::Kind::openHomepage);
    EXPECT_EQ(shown.address->string(), "https://example.com/home");

    shown = NoDownloadShown::of(NoDownloadOffer(NoDownloadOffer::ReportedOnly{}));
    EXPECT_EQ(shown.kind, NoDownloadShown::Kind::note);
    EXPECT_EQ(shown.title, "Reported only");

    for (const auto& offer :
         {std::optional<NoDownloadOffer>{}, std::optional<NoDownloadOffer>(NoDownloadOffer::OpenApp{}),
          std::optional<NoDownloadOffer>(NoDownloadOffer::UpdaterNotOnThisMac{updater})}) {
        shown = NoDownloadShown::of(offer);
        EXPECT_EQ(shown.kind, NoDownloadShown::Kind::note);
        EXPECT_EQ(shown.title, "No download");
        EXPECT_FALSE(shown.address);
    }
}

TEST(RowActionChoice, ProgressCancelFollowsStateAndHomebrew) {
    using S = AppUpdateState::Kind;
    using P = RowProgressContent::Kind;
    struct Case {
        AppUpdateState state;
        bool homebrew;
        P kind;
        bool cancellable;
    };
    const std::vector<Case> cases = {
        {AppUpdateState::downloading(), false, P::lines, true},
        {AppUpdateState::downloading(), true, P::lines, false},
        {AppUpdateState::queued(1), true, P::label, true},
        {AppUpdateState::plain(S::installingStoppable), false, P::label, true},
        {AppUpdateState::plain(S::installing), false, P::label, false},
        {AppUpdateState::plain(S::finishingSwap), false, P::label, false},
        {AppUpdateState::plain(S::waitingForPassword), false, P::label, false},
        {AppUpdateState::waitingOnDecision("A", "B"), false, P::identityDecision, false},
        {AppUpdateState::waitingOnIdentifierDecision("a", "b", "T"), false, P::identifierDecision,
         false},
        {AppUpdateState::plain(S::waitingOnHandoffApproval), false, P::handoffDecision, false},
        {AppUpdateState::plain(S::waitingOnInstaller), false, P::waiting, false},
    };
    for (const auto& c : cases) {
        const auto content = RowProgressContent::of(c.state, c.homebrew);
        EXPECT_EQ(content.kind, c.kind) << c.state.label();
        EXPECT_EQ(content.cancellable, c.cancellable) << c.state.label() << " homebrew " << c.homebrew;
    }
}

TEST(RowMarks, AttentionSentences) {
    EXPECT_EQ(attentionText(UpdateAttention::needsPassword, false), "Asks for your password");
    EXPECT_EQ(attentionText(UpdateAttention::needsPassword, true), "May ask for your password");
    EXPECT_EQ(attentionText(UpdateAttention::needsVendorInstaller, true), "Ships its own installer");
    EXPECT_EQ(attentionText(UpdateAttention::identityChanged, false),
              "Signed by a different developer");
    EXPECT_EQ(attentionText(UpdateAttention::straightforward, true), "");
}

}  // namespace
}  // namespace quellmark
