#pragma once
// Every name of the privileged installer, who may talk to whom, whether a failed request reached
// it, whether the installer that answered is the current one, and who started the running batch.
//
// On this platform the installer is reached over a Unix-domain socket instead of a Mach service,
// and a peer is judged by its user id and its executable (see ipc/LocalSocketPeer) instead of a
// code-signing requirement; the socket path, the expected executables and the team identifier
// are configuration. The requirement texts are still written, for the records and reports that
// name them. `hasStableIdentity` is a switch that stays off unless configuration turns it on.
//
// Thread contract: PrivilegedHelperIdentity is immutable after construction; PrivilegedBatchOrigin
// guards its value with its own lock; the rest are pure functions.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {

struct PrivilegedHelperConfiguration {
    /// The application's bundle identifier; every other name derives from it.
    std::string appBundleID;
    /// The maker's code-signing team (ten upper-case letters and digits); a build setting.
    std::string teamID;
    /// Where the installer listens, in place of its Mach service.
    std::filesystem::path socketPath;
    /// The installed installer's executable: the only program the application talks to.
    std::filesystem::path helperExecutable;
    /// The application's executable: the only program the installer takes requests from.
    std::filesystem::path clientExecutable;
    /// Whether this build carries a signing identity stable across updates. Off unless set.
    bool hasStableIdentity = false;

    /// The application's identifier, no team, no paths, no stable identity.
    static PrivilegedHelperConfiguration standard();
};

class PrivilegedHelperIdentity {
  public:
    explicit PrivilegedHelperIdentity(PrivilegedHelperConfiguration configuration);

    const PrivilegedHelperConfiguration& configuration() const noexcept { return config_; }

    const std::string& appBundleID() const noexcept { return config_.appBundleID; }
    const std::string& teamID() const noexcept { return config_.teamID; }
    const std::string& helperBundleID() const noexcept { return helperBundleID_; }
    const std::string& installerBundleID() const noexcept { return installerBundleID_; }
    const std::string& machServiceName() const noexcept { return machServiceName_; }
    const std::string& launchDaemonLabel() const noexcept { return machServiceName_; }
    const std::string& launchDaemonPlistPath() const noexcept { return launchDaemonPlistPath_; }
    const std::string& serviceManagementLabel() const noexcept { return serviceManagementLabel_; }
    const std::string& serviceManagementPlistName() const noexcept {
        return serviceManagementPlistName_;
    }
    const std::string& legacyDaemonLabel() const noexcept { return helperBundleID_; }
    /// Every launchd label that removing the installer boots out, in order.
    const std::vector<std::string>& labelsBootedOut() const noexcept { return labelsBootedOut_; }
    const std::string& installerPackageIdentifier() const noexcept { return packageIdentifier_; }
    static constexpr std::string_view installerPackageCertificate = "Developer ID Installer";

    const std::string& clientRequirement() const noexcept { return clientRequirement_; }
    const std::string& helperRequirement() const noexcept { return helperRequirement_; }
    const std::string& installerRequirement() const noexcept { return installerRequirement_; }

  private:
    PrivilegedHelperConfiguration config_;
    std::string helperBundleID_;
    std::string installerBundleID_;
    std::string machServiceName_;
    std::string launchDaemonPlistPath_;
    std::string serviceManagementLabel_;
    std::string serviceManagementPlistName_;
    std::vector<std::string> labelsBootedOut_;
    std::string packageIdentifier_;
    std::string clientRequirement_;
    std::string helperRequirement_;
    std::string installerRequirement_;
};

/// Whether a failed request reached the installer.
enum class PrivilegedHelperDelivery { neverDelivered, possiblyDelivered };

namespace privileged_helper_delivery {

inline constexpr std::string_view cocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr long connectionInterrupted = 4097;
inline constexpr long connectionInvalid = 4099;
inline constexpr long replyInvalid = 4101;
inline constexpr long codeSigningRequirementFailure = 4102;

/// Only a connection that was invalid or whose peer failed the check certainly never carried
/// the request; every other ending may have run work as root.
PrivilegedHelperDelivery classify(std::string_view domain, long code) noexcept;
/// Only a request that never arrived may be sent again after renewing the installer.
bool allowsRenewal(PrivilegedHelperDelivery delivery) noexcept;

}  // namespace privileged_helper_delivery

enum class PrivilegedHelperFailureKind { neverDelivered, refused, interrupted };

/// How a request to the installer failed.
class PrivilegedHelperFailure : public KindedError<PrivilegedHelperFailureKind> {
  public:
    static PrivilegedHelperFailure neverDelivered(std::string systemDescription);
    static PrivilegedHelperFailure refused(std::string installerText);
    /// The installer's answer was missing or not a reply.
    static PrivilegedHelperFailure noAnswer();
    static PrivilegedHelperFailure interrupted();

    PrivilegedHelperDelivery delivery() const noexcept;

  private:
    using KindedError::KindedError;
};

/// Who started the privileged batch that is running: a person, or a schedule.
class PrivilegedBatchOrigin {
  public:
    enum class Origin { person, schedule };

    static PrivilegedBatchOrigin& shared();

    Origin current() const;

    /// Runs `body` with `origin` set and puts the previous origin back afterwards, also when the
    /// body throws. Nested calls restore in last-in, first-out order.
    template <class Body>
    auto during(Origin origin, Body&& body) -> decltype(body()) {
        const Origin previous = exchange(origin);
        struct Restore {
            PrivilegedBatchOrigin& owner;
            Origin value;
            ~Restore() { owner.exchange(value); }
        } restore{*this, previous};
        return body();
    }

    PrivilegedBatchOrigin() = default;

  private:
    Origin exchange(Origin origin);

    mutable std::mutex lock_;
    Origin value_ = Origin::schedule;
};

class PrivilegedHelperReadiness {
  public:
    PrivilegedHelperReadiness() = delete;

    /// Whether App Store updates can go through the installer.
    enum class StoreLane { offered, repairable, unavailable };
    static bool rowMayOfferIt(StoreLane lane) noexcept { return lane != StoreLane::unavailable; }

    /// Protocol 2 or later, and the same script identity as this build's, compared exactly. The
    /// identity compared against is this build's unless a caller gives another.
    static bool isCurrent(const PrivilegedSwap::BatchReply& reply,
                          std::string_view ownScriptIdentity = PrivilegedSwap::scriptIdentity());
    /// A current installer that lists the store capability.
    static bool offersStoreUpdates(
        const PrivilegedSwap::BatchReply& reply,
        std::string_view ownScriptIdentity = PrivilegedSwap::scriptIdentity());
    /// The store lane after a probe: its reply (none when it got none), how its failure reached
    /// the installer, and whether a renewal of the installer was refused.
    static StoreLane storeLane(
        const std::optional<PrivilegedSwap::BatchReply>& reply,
        std::optional<PrivilegedHelperDelivery> failure, bool renewalRefused,
        std::string_view ownScriptIdentity = PrivilegedSwap::scriptIdentity());
};

}  // namespace quellmark
