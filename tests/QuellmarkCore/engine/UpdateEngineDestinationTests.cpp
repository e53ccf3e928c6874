#include <gtest/gtest.h>

#include "QuellmarkCore/engine/RealDestination.hpp"
#include "UpdateEngineTestWorld.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

struct BarrierRow {
    const char* name;
    AppFolderKind kind;
    bool onExternalDrive;
    bool runsInInstaller;
    std::optional<InstallerPrivacyBarrier> barrier;  // nullopt: the real place is returned
};

TEST(UpdateEngineDestination, TheRealPlaceIsHandedOnUnlessTheInstallerIsKeptOutOfItsFolder) {
    testing::TempDir tmp;
    const auto base = std::filesystem::canonical(tmp.path());
    std::filesystem::create_directories(base / "Desk/app.app");
    std::filesystem::create_symlink(base / "Desk", base / "Shortcut");
    using K = AppFolderKind;
    using B = InstallerPrivacyBarrier;
    const std::vector<BarrierRow> rows = {
        {"desktop through the prompt", K::desktopDocumentsOrDownloads, false, false, {}},
        {"desktop in the installer", K::desktopDocumentsOrDownloads, false, true,
         B::desktopDocumentsOrDownloads},
        {"synced folder", K::cloudSyncedFolder, false, true, B::cloudSyncedFolder},
        {"external drive", K::externalVolume, true, true, B::externalDrive},
        {"external volume not an external drive", K::externalVolume, false, true, {}},
        {"external drive through the prompt", K::externalVolume, true, false, {}},
        {"network volume", K::networkVolume, false, true, B::networkVolume},
        {"applications folder", K::applicationsFolder, false, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineWorld world;
        auto deps = engineDeps(world);
        std::vector<std::filesystem::path> folderRead;
        const AppFolderReading reading{row.kind, AppFolderFilesystem::apfs, false,
                                       row.onExternalDrive};
        world.hooks.readFolder = [&](const std::filesystem::path& folder) {
            folderRead.push_back(folder);
            return reading;
        };
        world.hooks.rootWorkRunsInInstaller = [&] { return row.runsInInstaller; };
        world.hooks.scanLocations = [&] { return std::vector<std::filesystem::path>{base}; };
        UpdateEngine engine(std::move(deps));
        engine.runPause()->pause();
        auto update = engineUpdate("app");
        update.app.path = Url::fileUrl(base / "Shortcut/app.app");
        engine.enqueue({update}, EnginePolicy::interactive());
        UpdateEngineTestAccess::markQuitByEngine(engine, "app");

        const auto answer = UpdateEngineTestAccess::realDestination(engine, "app");
        if (!row.barrier) {
            EXPECT_EQ(answer, base / "Desk/app.app");
            EXPECT_EQ(engine.states().at("app").kind, Kind::queued);
            EXPECT_TRUE(world.relaunched.empty());
            continue;
        }
        EXPECT_FALSE(answer);
        // The barrier is judged where the bundle really is, not where the link put it.
        EXPECT_EQ(folderRead, std::vector<std::filesystem::path>{base / "Desk"});
        const auto sentence = installer_privacy_barrier::sentence(*row.barrier);
        EXPECT_EQ(engine.states().at("app"), AppUpdateState::failed(sentence.summary, false));
        const auto diagnostic = engine.diagnostics().at("app");
        EXPECT_EQ(diagnostic.stage, UpdateRunDiagnostic::Stage::install);
        EXPECT_EQ(diagnostic.nextAction, sentence.nextAction);
        EXPECT_EQ(diagnostic.technicalDetail, reading.words());
        EXPECT_EQ(world.relaunched, std::vector<std::string>{"app"});
    }
}

TEST(UpdateEngineDestination, ARefusedPlaceFailsTheItemWithItsSentenceAndAGoneItemIsLeftAlone) {
    testing::TempDir tmp;
    const auto base = std::filesystem::canonical(tmp.path());
    std::filesystem::create_directories(base / "Elsewhere/app.app");
    EngineWorld world;
    auto deps = engineDeps(world);
    world.hooks.scanLocations = [&] { return std::vector<std::filesystem::path>{base / "Applications"}; };
    std::filesystem::create_directories(base / "Applications");
    UpdateEngine engine(std::move(deps));
    engine.runPause()->pause();
    auto update = engineUpdate("app");
    update.app.path = Url::fileUrl(base / "Elsewhere/app.app");
    engine.enqueue({update}, EnginePolicy::interactive());

    EXPECT_FALSE(UpdateEngineTestAccess::realDestination(engine, "ghost"));
    EXPECT_FALSE(engine.diagnostics().contains("ghost"));

    EXPECT_FALSE(UpdateEngineTestAccess::realDestination(engine, "app"));
    const auto sentence =
        real_destination::sentence(real_destination::Refusal::outsideScanLocations);
    EXPECT_EQ(engine.states().at("app"), AppUpdateState::failed(sentence.summary, false));
    const auto diagnostic = engine.diagnostics().at("app");
    EXPECT_EQ(diagnostic.nextAction, sentence.nextAction);
    EXPECT_FALSE(diagnostic.technicalDetail);
    EXPECT_TRUE(world.relaunched.empty());  // the engine had not quit it
}

TEST(UpdateEngineDestination, ADownloadIsDescribedToRootOnlyWithItsFormatAndPayloadPath) {
    EngineWorld world;
    UpdateEngine engine(engineDeps(world));
    engine.runPause()->pause();
    engine.enqueue({engineUpdate("app")}, EnginePolicy::interactive());
    const auto artifact = [](std::optional<ArchiveFormat> format) {
        return DownloadedArtifact(Url::fileUrl("/staging/app.zip"), format, 10, "00",
                                  std::nullopt, false, std::nullopt);
    };
    EXPECT_FALSE(UpdateEngineTestAccess::canDescribeToRoot(engine, "ghost"));
    EXPECT_FALSE(UpdateEngineTestAccess::canDescribeToRoot(engine, "app"));
    auto& item = UpdateEngineTestAccess::item(engine, "app");
    item.artifact = artifact(std::nullopt);
    item.payloadRelativePath = "Payload.app";
    EXPECT_FALSE(UpdateEngineTestAccess::canDescribeToRoot(engine, "app"));
    item.artifact = artifact(ArchiveFormat::zip);
    item.payloadRelativePath.reset();
    EXPECT_FALSE(UpdateEngineTestAccess::canDescribeToRoot(engine, "app"));
    item.payloadRelativePath = "Payload.app";
    EXPECT_TRUE(UpdateEngineTestAccess::canDescribeToRoot(engine, "app"));
}

}  // namespace
}  // namespace quellmark
