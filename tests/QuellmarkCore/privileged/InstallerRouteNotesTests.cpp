// The registrar's reply and reply-file rule, the route and silence wording, the reset offer, the
// folders the installer is kept out of, and the prompt lanes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QuellmarkCore/privileged/InstallerRegistrar.hpp"
#include "QuellmarkCore/privileged/InstallerRouteNotes.hpp"
#include "QuellmarkCore/privileged/PrivilegedRoute.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Registrar = InstallerRegistrar;

TEST(RegistrarReply, LineAndRead) {
    const Registrar::Reply reply{"unregister", true, Registrar::Status::notFound, std::nullopt};
    EXPECT_EQ(reply.line(), "{\"command\":\"unregister\",\"ok\":true,\"status\":\"notFound\"}\n");
    EXPECT_EQ(reply.exitCode(), 0);
    EXPECT_EQ(Registrar::Reply::read(reply.line() + "trailing noise, not json\n"), reply);
    EXPECT_EQ(Registrar::Reply::read("\n\n" + reply.line()), reply);

    const Registrar::Reply refused{"unregister", false, Registrar::Status::enabled, "denied"};
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_EQ(Registrar::Reply::read(refused.line()), refused);

    EXPECT_FALSE(Registrar::Reply::read(""));
    EXPECT_FALSE(Registrar::Reply::read("noise\n" + reply.line()));
    EXPECT_FALSE(Registrar::Reply::read(R"({"command":"status","ok":true,"status":"paused"})"));
    EXPECT_FALSE(Registrar::Reply::read(R"({"command":"status","status":"enabled"})"));
}

TEST(RegistrarReply, SucceededWhenNothingIsLeftActive) {
    using S = Registrar::Status;
    using C = Registrar::Command;
    EXPECT_TRUE(Registrar::succeeded(C::status, true, S::enabled));
    EXPECT_TRUE(Registrar::succeeded(C::unregister, false, S::enabled));
    EXPECT_TRUE(Registrar::succeeded(C::unregister, true, S::notFound));
    EXPECT_TRUE(Registrar::succeeded(C::unregister, true, S::requiresApproval));
    EXPECT_FALSE(Registrar::succeeded(C::unregister, true, S::enabled));
    EXPECT_FALSE(Registrar::succeeded(C::unregister, true, S::unknown));
    EXPECT_EQ(Registrar::command("status"), C::status);
    EXPECT_EQ(Registrar::command("remove"), std::nullopt);
}

TEST(RegistrarReplyFile, OnlyDirectlyInsideTheTemporaryFolder) {
    testing::TempDir root;
    const auto temporary = root / "tmp";
    std::filesystem::create_directories(temporary / "sub");
    std::filesystem::create_directory_symlink(temporary, root / "link");

    EXPECT_TRUE(Registrar::isAllowedReplyFile(temporary / "reply.json", temporary));
    EXPECT_TRUE(Registrar::isAllowedReplyFile(root / "link" / "reply.json", temporary));
    EXPECT_TRUE(Registrar::isAllowedReplyFile(temporary / "reply.json", root / "link"));
    EXPECT_FALSE(Registrar::isAllowedReplyFile(temporary / "sub" / "reply.json", temporary));
    EXPECT_FALSE(Registrar::isAllowedReplyFile(temporary / "..", temporary));
    EXPECT_FALSE(Registrar::isAllowedReplyFile(temporary / "sub" / "..", temporary));
    EXPECT_FALSE(Registrar::isAllowedReplyFile(temporary / ".", temporary));
    EXPECT_FALSE(Registrar::isAllowedReplyFile(root / "reply.json", temporary));
    EXPECT_FALSE(Registrar::isAllowedReplyFile("reply.json", temporary));
}

TEST(RouteAndSilence, WordingAndRawValues) {
    EXPECT_EQ(installer_silence::detail(InstallerSilence::probeUnanswered),
              "Quellmark's installer did not answer within 10 seconds, so the update was never sent to it");
    EXPECT_EQ(installer_silence::detail(InstallerSilence::interrupted),
              "the connection to Quellmark's installer was interrupted during the update");
    EXPECT_EQ(installer_silence::detail(InstallerSilence::batchUnanswered),
              "Quellmark's installer took the update and did not answer in the time allowed for it");
    EXPECT_EQ(installer_silence::fromRawValue("batchUnanswered"), InstallerSilence::batchUnanswered);
    EXPECT_EQ(privileged_route::rawValue(PrivilegedRoute::passwordPrompt), "passwordPrompt");
    EXPECT_EQ(privileged_route::fromRawValue("installer"), PrivilegedRoute::installer);
    EXPECT_EQ(privileged_route::fromRawValue("Installer"), std::nullopt);
}

TEST(InstallerResetOffer, OnlyForAnInstallThatFailedInsideTheInstaller) {
    const InstallerReset::FailedState failed{false};
    const InstallerReset::DiagnosticFacts inInstaller{true, true, PrivilegedRoute::installer};
    EXPECT_TRUE(InstallerReset::isOffered(failed, inInstaller, true, false));
    auto prompt = inInstaller;
    prompt.privilegedRoute = PrivilegedRoute::passwordPrompt;
    EXPECT_FALSE(InstallerReset::isOffered(failed, prompt, true, false));
    EXPECT_FALSE(InstallerReset::isOffered(InstallerReset::FailedState{true}, inInstaller, true, false));
    EXPECT_FALSE(InstallerReset::isOffered(std::nullopt, inInstaller, true, false));
    EXPECT_FALSE(InstallerReset::isOffered(failed, std::nullopt, true, false));
    EXPECT_FALSE(InstallerReset::isOffered(failed, inInstaller, false, false));
    EXPECT_FALSE(InstallerReset::isOffered(failed, inInstaller, true, true));

    EXPECT_FALSE(InstallerReset::rowFailure(InstallerReset::Ending::tryAgain));
    EXPECT_EQ(InstallerReset::rowFailure(InstallerReset::Ending::failed)->summary,
              "Quellmark's installer could not be reset");
}

TEST(PrivacyBarrier, FolderKinds) {
    using installer_privacy_barrier::at;
    EXPECT_EQ(at({.kind = AppFolderKind::desktopDocumentsOrDownloads, .onExternalDrive = false}),
              InstallerPrivacyBarrier::desktopDocumentsOrDownloads);
    EXPECT_EQ(at({.kind = AppFolderKind::externalVolume, .onExternalDrive = true}), InstallerPrivacyBarrier::externalDrive);
    EXPECT_EQ(at({.kind = AppFolderKind::externalVolume, .onExternalDrive = false}), std::nullopt);
    EXPECT_EQ(at({.kind = AppFolderKind::networkVolume, .onExternalDrive = false}), InstallerPrivacyBarrier::networkVolume);
    EXPECT_EQ(at({.kind = AppFolderKind::applicationsFolder, .onExternalDrive = true}), std::nullopt);
    EXPECT_EQ(installer_privacy_barrier::rawValue(InstallerPrivacyBarrier::cloudSyncedFolder),
              "cloud-synced-folder");
    EXPECT_EQ(installer_privacy_barrier::sentence(InstallerPrivacyBarrier::networkVolume).summary,
              "this app needs administrator rights to be replaced, and macOS keeps Quellmark's installer "
              "off network volumes");
}

struct LaneItem {
    std::string id;
    int version = 0;
    friend bool operator==(const LaneItem&, const LaneItem&) = default;
};
std::string laneItemID(const LaneItem& item) { return item.id; }

TEST(PromptLanes, JoinLeaveAndPress) {
    using installer_prompt_batch::joining;
    using installer_prompt_batch::leaving;
    const std::vector<LaneItem> held = {{"a", 1}, {"b", 1}, {"c", 1}};
    EXPECT_EQ(joining(std::optional(held), {{"b", 2}, {"d", 1}}, laneItemID),
              (std::vector<LaneItem>{{"a", 1}, {"b", 2}, {"c", 1}, {"d", 1}}));
    EXPECT_EQ(joining<LaneItem>(std::nullopt, {{"x", 1}}, laneItemID), (std::vector<LaneItem>{{"x", 1}}));
    EXPECT_EQ(leaving(std::optional(held), {{"a", 9}}, laneItemID), (std::vector<LaneItem>{{"b", 1}, {"c", 1}}));
    EXPECT_EQ(leaving<LaneItem>(std::nullopt, {{"a", 9}}, laneItemID), std::nullopt);

    installer_prompt_batch::Lanes<LaneItem, LaneItem> lanes{std::nullopt, {{"app", 1}, {"brew", 1}}};
    // Waiting: an application that stood in the Homebrew lane moves to the direct lane.
    auto pressed = installer_prompt_batch::pressing(lanes, std::vector<LaneItem>{{"app", 2}}, {}, {}, true,
                                                    laneItemID, laneItemID);
    EXPECT_EQ(pressed.direct, (std::vector<LaneItem>{{"app", 2}}));
    EXPECT_EQ(pressed.homebrew, (std::vector<LaneItem>{{"brew", 1}}));
    // Waiting with no direct items keeps an absent direct lane absent.
    auto onlyBrew = installer_prompt_batch::pressing(lanes, std::vector<LaneItem>{}, {{"new", 1}}, {"brew"},
                                                     true, laneItemID, laneItemID);
    EXPECT_EQ(onlyBrew.direct, std::nullopt);
    EXPECT_EQ(onlyBrew.homebrew, (std::vector<LaneItem>{{"app", 1}, {"new", 1}}));
    // No longer waiting: the items leave both lanes.
    auto left = installer_prompt_batch::pressing(pressed, std::vector<LaneItem>{{"app", 2}}, {{"brew", 1}}, {},
                                                 false, laneItemID, laneItemID);
    EXPECT_EQ(left.direct, std::vector<LaneItem>{});
    EXPECT_TRUE(left.homebrew.empty());
}

}  // namespace
}  // namespace quellmark
