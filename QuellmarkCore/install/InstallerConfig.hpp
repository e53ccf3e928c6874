#pragma once
// What the direct installer is given and what it gives back. The installer reaches nothing
// outside its own files by itself: every judgement that needs preferences, the running system,
// signatures, Gatekeeper or running applications comes in through `InstallerConfig`, so one code
// path serves two installers that differ only in their replacement verdict.
//
// `InstallIntent` is what the engine asks of one direct install, `InstallResult` what comes back,
// `LandedCode` the signature readings used on a landed copy, and `CodesignVerifier` a standalone
// strict signature check, run like every signature tool under a child-process watch (bounded,
// stoppable, on the verification turn).
//
// Thread contract: values. The operations of a config may be called from the installer's thread
// and from other installer work (undo, pruning) at once; the ones the environment supplies load
// what they need afresh at each call and keep no state.

#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/process/ChildProcessWatch.hpp"
#include "QuellmarkCore/process/CommandRequest.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"
#include "QuellmarkCore/process/InstallLimits.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellmark {

/// Signature readings of a landed copy. The watch (may be null) is the install's: the tools run
/// under its limits, stop and place on the verification turn.
struct LandedCode {
    /// An identity of the bundle's signed code (equal values: the same signed code); nothing
    /// when the signature cannot be read.
    std::function<std::optional<std::vector<std::uint8_t>>(const std::filesystem::path&,
                                                           ChildProcessWatch*)>
        identity;
    /// Whether the bundle's signature is valid.
    std::function<bool(const std::filesystem::path&, ChildProcessWatch*)> verifies;

    /// The code-directory hash, and a `systemState` that is valid with or without a team.
    static LandedCode system(SignatureTools tools);
};

/// The direct installer's settings and injected operations, in declared order. Operations
/// without a default must be set by whoever builds the installer. The verification operations
/// get the install's watch (may be null) and run every tool they start under it.
struct InstallerConfig {
    using Decide = std::function<TrustDecision(const std::filesystem::path& installed,
                                               const std::filesystem::path& candidate,
                                               ChildProcessWatch* watch)>;
    using DecideIdentifier = std::function<IdentifierChangeVerdict(
        const std::filesystem::path& installed, const std::filesystem::path& candidate,
        ChildProcessWatch* watch)>;

    /// The default backups root; also holds the journals folder "Transactions".
    std::filesystem::path backupDirectory;
    /// How many days backups stay; nothing: no age limit.
    std::function<std::optional<int>()> backupRetentionDays;
    /// The total size backups may take; nothing: no budget.
    std::function<std::optional<std::int64_t>()> backupBudgetBytes;
    /// The folder the person chose for backups, as typed or picked.
    std::function<std::optional<std::string>()> backupFolder;
    /// The folders scanned for applications (a backup folder inside one is refused).
    std::function<std::vector<std::filesystem::path>()> scanLocations;
    /// Whether the candidate may replace the installed copy.
    Decide verifyReplacement;
    /// Nothing: the landed copy is always judged by `verifyReplacement` again.
    std::optional<LandedCode> landedCode;
    /// Whether an application with that bundle identifier is running.
    std::function<bool(std::string_view bundleIdentifier)> isRunning;
    /// Whether a copy put back from a backup may run.
    std::function<bool(const std::filesystem::path&)> verifyRestoredPayload;
    /// Whether a backup is made before each swap.
    std::function<bool()> keepBackups;
    /// The running macOS version, for the minimum-system refusal.
    std::function<std::string()> runningOS = defaultRunningOS;
    /// The running Mach-O CPU type, for the architecture refusal.
    std::function<std::int32_t()> runningArchitecture = defaultRunningArchitecture;
    /// Whether a changed bundle identifier is the same developer's.
    DecideIdentifier verifyIdentifierChange;
    /// Time limits of the install's child tools.
    InstallLimits limits = InstallLimits::standard();
    /// Runs one child tool; may throw, and the installer handles it.
    ChildProcessWatch::Execute runChild = defaultRunChild;
    /// Disposes of the copy a swap replaced; throws `std::filesystem::filesystem_error`.
    std::function<void(const std::filesystem::path&)> removeReplacedCopy = defaultRemove;

    static std::string defaultRunningOS();
    static std::int32_t defaultRunningArchitecture();
    static CommandResult defaultRunChild(const CommandRequest& request, std::stop_token stop);
    static void defaultRemove(const std::filesystem::path& item);
};

/// What the engine asks of one direct install.
struct InstallIntent {
    /// The person chose to install although the replacement verdict objected to the changed
    /// signing identity.
    bool trustOverridden = false;
    /// An older version the person asked for: the older-payload refusal is skipped.
    bool isRollback = false;
    /// A changed bundle identifier the person accepted for this install.
    std::optional<std::string> acceptedIdentifier;
    /// This install's stop; takes no part in equality.
    std::shared_ptr<InstallStop> stop = std::make_shared<InstallStop>();

    friend bool operator==(const InstallIntent& a, const InstallIntent& b) {
        return a.trustOverridden == b.trustOverridden && a.isRollback == b.isRollback &&
               a.acceptedIdentifier == b.acceptedIdentifier;
    }
};

/// What one direct install gave.
struct InstallResult {
    /// In place and reads as newer: its `CFBundleShortVersionString`.
    struct Installed {
        std::string newVersion;
        friend bool operator==(const Installed&, const Installed&) = default;
    };
    /// In place but not newer than the old copy: the version it reads (empty when unreadable).
    struct InstalledWithoutVersionChange {
        std::string claimed;
        friend bool operator==(const InstalledWithoutVersionChange&,
                               const InstalledWithoutVersionChange&) = default;
    };
    /// Not a replacement bundle but the vendor's installer: the download's own location.
    struct RequiresVendorInstaller {
        std::filesystem::path payload;
        friend bool operator==(const RequiresVendorInstaller&,
                               const RequiresVendorInstaller&) = default;
    };
    /// The signing identity differs (installed first); nothing was replaced.
    struct BlockedByIdentityChange {
        std::string from;
        std::string to;
        friend bool operator==(const BlockedByIdentityChange&,
                               const BlockedByIdentityChange&) = default;
    };
    /// Did not happen or was undone; `restored` false: the installed copy was not put back.
    struct FailedAndRolledBack {
        std::string reason;
        bool restored = true;
        friend bool operator==(const FailedAndRolledBack&, const FailedAndRolledBack&) = default;
    };
    /// The application is running; nothing was done.
    struct SkippedRunning {
        friend bool operator==(const SkippedRunning&, const SkippedRunning&) = default;
    };
    /// Stopped on request; nothing was replaced or it was put back.
    struct Stopped {
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };

    std::variant<Installed, InstalledWithoutVersionChange, RequiresVendorInstaller,
                 BlockedByIdentityChange, FailedAndRolledBack, SkippedRunning, Stopped>
        value = Stopped{};

    friend bool operator==(const InstallResult&, const InstallResult&) = default;
};

class CodesignVerifier {
  public:
    CodesignVerifier() = delete;

    /// "codesign --verify --deep --strict <path>" as a `signature` child under `watch` (else a
    /// watch of its own with the standard limits): true exactly when it exits 0. Its output is
    /// read to the end and dropped. An absent tool, a run that cannot start, overruns or is
    /// stopped: false.
    static bool verify(const std::filesystem::path& bundle, const MacTools& tools,
                       ChildProcessWatch* watch = nullptr, std::stop_token stop = {});
};

}  // namespace quellmark
