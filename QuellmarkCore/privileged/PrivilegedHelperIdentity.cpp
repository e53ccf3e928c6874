#include "QuellmarkCore/privileged/PrivilegedHelperIdentity.hpp"

#include <algorithm>

#include "QuellmarkCore/support/AppIdentity.hpp"

namespace quellmark {

namespace {

std::string requirementFor(const std::string& identifier, const std::string& team) {
    return "anchor apple generic and identifier \"" + identifier +
           "\" and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
           "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"" +
           team + "\"";
}

}  // namespace

PrivilegedHelperConfiguration PrivilegedHelperConfiguration::standard() {
    PrivilegedHelperConfiguration configuration;
    configuration.appBundleID = std::string(kBundleIdentifier);
    return configuration;
}

PrivilegedHelperIdentity::PrivilegedHelperIdentity(PrivilegedHelperConfiguration configuration)
    : config_(std::move(configuration)),
      helperBundleID_(config_.appBundleID + ".helper"),
      installerBundleID_(config_.appBundleID + ".installer"),
      machServiceName_(config_.appBundleID + ".installer.service"),
      launchDaemonPlistPath_("/Library/LaunchDaemons/" + machServiceName_ + ".plist"),
      serviceManagementLabel_(config_.appBundleID + ".installer.daemon"),
      serviceManagementPlistName_(serviceManagementLabel_ + ".plist"),
      labelsBootedOut_{machServiceName_, serviceManagementLabel_, helperBundleID_},
      packageIdentifier_(config_.appBundleID + ".installer.pkg"),
      clientRequirement_(requirementFor(config_.appBundleID, config_.teamID)),
      helperRequirement_(requirementFor(helperBundleID_, config_.teamID)),
      installerRequirement_(requirementFor(installerBundleID_, config_.teamID)) {}

namespace privileged_helper_delivery {

PrivilegedHelperDelivery classify(std::string_view domain, long code) noexcept {
    if (domain == cocoaErrorDomain && (code == connectionInvalid || code == codeSigningRequirementFailure)) {
        return PrivilegedHelperDelivery::neverDelivered;
    }
    return PrivilegedHelperDelivery::possiblyDelivered;
}

bool allowsRenewal(PrivilegedHelperDelivery delivery) noexcept {
    return delivery == PrivilegedHelperDelivery::neverDelivered;
}

}  // namespace privileged_helper_delivery

PrivilegedHelperFailure PrivilegedHelperFailure::neverDelivered(std::string systemDescription) {
    return {PrivilegedHelperFailureKind::neverDelivered, std::move(systemDescription)};
}

PrivilegedHelperFailure PrivilegedHelperFailure::refused(std::string installerText) {
    return {PrivilegedHelperFailureKind::refused, std::move(installerText)};
}

PrivilegedHelperFailure PrivilegedHelperFailure::noAnswer() {
    return refused("the installer gave no answer");
}

PrivilegedHelperFailure PrivilegedHelperFailure::interrupted() {
    return {PrivilegedHelperFailureKind::interrupted,
            "the connection to the installer was interrupted"};
}

PrivilegedHelperDelivery PrivilegedHelperFailure::delivery() const noexcept {
    return kind() == PrivilegedHelperFailureKind::neverDelivered
               ? PrivilegedHelperDelivery::neverDelivered
               : PrivilegedHelperDelivery::possiblyDelivered;
}

PrivilegedBatchOrigin& PrivilegedBatchOrigin::shared() {
    static PrivilegedBatchOrigin origin;
    return origin;
}

PrivilegedBatchOrigin::Origin PrivilegedBatchOrigin::current() const {
    std::lock_guard guard(lock_);
    return value_;
}

PrivilegedBatchOrigin::Origin PrivilegedBatchOrigin::exchange(Origin origin) {
    std::lock_guard guard(lock_);
    return std::exchange(value_, origin);
}

bool PrivilegedHelperReadiness::isCurrent(const PrivilegedSwap::BatchReply& reply,
                                          std::string_view ownScriptIdentity) {
    return reply.protocolVersion >= PrivilegedSwap::BatchReply::currentProtocolVersion &&
           reply.scriptIdentity == ownScriptIdentity;
}

bool PrivilegedHelperReadiness::offersStoreUpdates(const PrivilegedSwap::BatchReply& reply,
                                                   std::string_view ownScriptIdentity) {
    return isCurrent(reply, ownScriptIdentity) &&
           std::find(reply.capabilities.begin(), reply.capabilities.end(), "storeUpdate") !=
               reply.capabilities.end();
}

PrivilegedHelperReadiness::StoreLane PrivilegedHelperReadiness::storeLane(
    const std::optional<PrivilegedSwap::BatchReply>& reply,
    std::optional<PrivilegedHelperDelivery> failure, bool renewalRefused,
    std::string_view ownScriptIdentity) {
    if (!reply) {
        return failure == PrivilegedHelperDelivery::neverDelivered && !renewalRefused
                   ? StoreLane::repairable
                   : StoreLane::unavailable;
    }
    if (isCurrent(*reply, ownScriptIdentity)) {
        return offersStoreUpdates(*reply, ownScriptIdentity) ? StoreLane::offered
                                                             : StoreLane::unavailable;
    }
    return renewalRefused ? StoreLane::unavailable : StoreLane::repairable;
}

}  // namespace quellmark
