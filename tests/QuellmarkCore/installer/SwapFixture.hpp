#pragma once
// One installed editor, a download of it and an installer over real files, shared by the swap
// and the recovery tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/TrustSentences.hpp"
#include "QuellmarkCore/installer/Installer.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FixedDiskSpace.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark::swap_testing {


namespace fs = std::filesystem;
using testing::BundleBuilder;
using testing::TempDir;
using R = InstallResult;

inline constexpr const char* kSwapEditorID = "com.example.Editor";

/// A bundle of the editor whose "Contents/Resources/copy" names which copy it is.
inline fs::path buildEditor(const fs::path& folder, const std::string& version, const std::string& which,
                     const std::string& identifier = kSwapEditorID,
                     const std::string& name = "Editor") {
    return BundleBuilder(name)
        .set("CFBundleIdentifier", identifier)
        .set("CFBundleShortVersionString", version)
        .set("CFBundleVersion", version)
        .file("Contents/Resources/copy", which)
        .build(folder);
}

inline std::string copyAt(const fs::path& bundle) {
    const auto text = readFileIfSmall(bundle / "Contents/Resources/copy", 64);
    return text.value_or("nothing");
}

inline std::optional<InstalledApp> swapTestRead(const fs::path& bundle, const fs::path& support) {
    return AppScanner::readBundle(bundle, support, PayloadArchitecture::x86_64,
                                  AppScanner::SigningProbes::standard());
}

/// Leftovers beside the application: any folder with a transient prefix.
inline std::vector<std::string> transientLeftovers(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".quellmark-")) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

inline std::vector<fs::path> backupsBelow(const fs::path& root) {
    std::vector<fs::path> found;
    if (!fs::exists(root)) {
        return found;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->path().filename().string().starts_with("backup-")) {
            found.push_back(it->path());
            it.disable_recursion_pending();
        }
    }
    return found;
}

using testing::FixedDiskSpace;

/// One installed editor, one download, and an installer whose verdicts, running check and file
/// moves each test sets.
class SwapFixture {
  public:
    TempDir dir;
    fs::path apps = dir / "Applications";
    fs::path support = dir / "support";
    fs::path backups = support / "Backups.noindex";
    fs::path installed = buildEditor(apps, "1.0", "old");
    fs::path download;
    InstalledApp app;
    InstallStop stop;

    bool keepBackups = true;
    bool refuseClones = true;
    std::function<bool(int call)> running = [](int) { return false; };
    std::function<TrustDecision()> stagedVerdict = [] { return TrustDecision{TrustDecision::Allowed{}}; };
    std::function<TrustDecision()> landedVerdict = [] { return TrustDecision{TrustDecision::Allowed{}}; };
    /// Answers true for a move that should fail.
    std::function<bool(const fs::path& from, const fs::path& to)> failMove = [](auto&, auto&) {
        return false;
    };
    std::optional<std::int64_t> freeBytes;
    /// Whether the applications and the backups share a volume: no by default, so a backup is
    /// made before the swap; `Installer::onOneVolume` asks the file system.
    std::function<bool(const fs::path&, const fs::path&)> sameVolume = [](auto&, auto&) {
        return false;
    };
    std::optional<LandedCode> landedCode;
    /// The folder the person chose for backups.
    std::optional<std::string> chosenBackupFolder;
    bool restoredPayloadPasses = true;
    /// Sees the replaced copy just before it is disposed of.
    std::function<void(const fs::path&)> onRemoveReplaced = [](const fs::path&) {};
    fs::path temporary = dir / "tmp";
    /// Told each step a transaction makes.
    std::function<void(std::string_view)> reached;
    int runningCalls = 0;
    int verdicts = 0;
    /// Runs of the clone tool.
    int cloneAttempts = 0;

    SwapFixture() {
        download = buildEditor(dir / "download", "2.0", "new");
        app.id = kSwapEditorID;
        app.bundleID = kSwapEditorID;
        app.name = "Editor";
        app.path = Url::fileUrl(installed);
        app.shortVersion = "1.0";
        app.buildVersion = "1.0";
    }

    InstallerConfig config() {
        InstallerConfig config;
        config.backupDirectory = backups;
        config.backupFolder = [this] { return chosenBackupFolder; };
        config.verifyRestoredPayload = [this](const fs::path&) { return restoredPayloadPasses; };
        config.removeReplacedCopy = [this](const fs::path& item) {
            onRemoveReplaced(item);
            InstallerConfig::defaultRemove(item);
        };
        config.scanLocations = [] { return std::vector<fs::path>{}; };
        config.keepBackups = [this] { return keepBackups; };
        config.isRunning = [this](std::string_view) { return running(++runningCalls); };
        config.verifyReplacement = [this](const fs::path&, const fs::path& candidate,
                                          ChildProcessWatch* watch) {
            EXPECT_NE(watch, nullptr);
            ++verdicts;
            return candidate.parent_path().filename().string().starts_with(".quellmark-new-")
                       ? stagedVerdict()
                       : landedVerdict();
        };
        config.verifyIdentifierChange = [](const fs::path&, const fs::path&, ChildProcessWatch*) {
            return IdentifierChangeVerdict{IdentifierChangeVerdict::Unproven{}};
        };
        config.landedCode = landedCode;
        config.runningOS = [] { return std::string("14.0.0"); };
        config.runningArchitecture = [] { return PayloadArchitecture::x86_64; };
        config.runChild = [this](const CommandRequest& request, std::stop_token token) {
            const bool clone =
                !request.arguments().empty() && request.arguments().front() == "--reflink=always";
            cloneAttempts += clone ? 1 : 0;
            if (refuseClones && clone) {
                CommandResult refused;
                refused.status = 1;
                return refused;
            }
            return InstallerConfig::defaultRunChild(request, std::move(token));
        };
        return config;
    }

    Installer installer() {
        Installer::Files files;
        files.move = [this](const fs::path& from, const fs::path& to) {
            if (failMove(from, to)) {
                throw fs::filesystem_error("cannot move", from, to,
                                           std::make_error_code(std::errc::io_error));
            }
            Installer::moveWithoutReplacing(from, to);
        };
        files.diskSpace = std::make_shared<FixedDiskSpace>(freeBytes);
        files.temporaryFolder = [this] { return temporary; };
        files.reached = reached;
        files.sameVolume = sameVolume;
        const fs::path supportFolder = support;
        return Installer(
            config(),
            {{[supportFolder](const fs::path& bundle) -> std::optional<Payload::ReadBundle> {
                  auto read = swapTestRead(bundle, supportFolder);
                  if (!read) {
                      return std::nullopt;
                  }
                  return Payload::ReadBundle{read->id, read->name};
              },
              &AppScanner::isCompanionUtility},
             [supportFolder](const fs::path& bundle) -> std::optional<Extractor::BundleFacts> {
                 auto read = swapTestRead(bundle, supportFolder);
                 if (!read) {
                     return std::nullopt;
                 }
                 return Extractor::BundleFacts{read->id, read->shortVersion, read->buildVersion};
             }},
            std::move(files));
    }

    InstallResult install(bool allowingOlder = false,
                          std::optional<std::string> accepting = std::nullopt) {
        return installer().install(download, app, allowingOlder, accepting, stop);
    }

    fs::path journal() const { return InstallJournal::file(backups, kSwapEditorID); }
};

}  // namespace quellmark::swap_testing
