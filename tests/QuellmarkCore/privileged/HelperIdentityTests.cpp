// The installer's names, delivery classification, who started a batch and whether the installer
// is current. The local-socket peer rule is tested with its area (ipc).
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "QuellmarkCore/privileged/PrivilegedHelperIdentity.hpp"

namespace quellmark {
namespace {

TEST(HelperIdentity, NamesDeriveFromTheBundleIdentifierAndTeam) {
    auto configuration = PrivilegedHelperConfiguration::standard();
    EXPECT_FALSE(configuration.hasStableIdentity);
    configuration.appBundleID = "com.maker.App";
    configuration.teamID = "ABCDE12345";
    const PrivilegedHelperIdentity identity(configuration);
    EXPECT_EQ(identity.machServiceName(), "com.maker.App.installer.service");
    EXPECT_EQ(identity.launchDaemonPlistPath(), "/Library/LaunchDaemons/com.maker.App.installer.service.plist");
    EXPECT_EQ(identity.serviceManagementPlistName(), "com.maker.App.installer.daemon.plist");
    EXPECT_EQ(identity.installerPackageIdentifier(), "com.maker.App.installer.pkg");
    EXPECT_EQ(identity.labelsBootedOut(),
              (std::vector<std::string>{"com.maker.App.installer.service", "com.maker.App.installer.daemon",
                                        "com.maker.App.helper"}));
    EXPECT_EQ(identity.helperRequirement(),
              "anchor apple generic and identifier \"com.maker.App.helper\" and certificate "
              "1[field.1.2.840.113635.100.6.2.6] exists and certificate "
              "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = "
              "\"ABCDE12345\"");
    EXPECT_NE(identity.clientRequirement().find("identifier \"com.maker.App\" and"), std::string::npos);
    EXPECT_TRUE(identity.installerRequirement().ends_with("= \"ABCDE12345\""));
}

TEST(HelperDelivery, ClassifyAndFailures) {
    using privileged_helper_delivery::classify;
    EXPECT_EQ(classify("NSCocoaErrorDomain", 4097), PrivilegedHelperDelivery::possiblyDelivered);
    EXPECT_EQ(classify("NSCocoaErrorDomain", 4099), PrivilegedHelperDelivery::neverDelivered);
    EXPECT_EQ(classify("NSCocoaErrorDomain", 4102), PrivilegedHelperDelivery::neverDelivered);
    EXPECT_EQ(classify("NSCocoaErrorDomain", 4101), PrivilegedHelperDelivery::possiblyDelivered);
    EXPECT_EQ(classify("NSPOSIXErrorDomain", 4099), PrivilegedHelperDelivery::possiblyDelivered);
    EXPECT_TRUE(privileged_helper_delivery::allowsRenewal(PrivilegedHelperDelivery::neverDelivered));
    EXPECT_FALSE(privileged_helper_delivery::allowsRenewal(PrivilegedHelperDelivery::possiblyDelivered));

    EXPECT_EQ(PrivilegedHelperFailure::neverDelivered("gone").delivery(), PrivilegedHelperDelivery::neverDelivered);
    EXPECT_EQ(PrivilegedHelperFailure::interrupted().delivery(), PrivilegedHelperDelivery::possiblyDelivered);
    const auto silent = PrivilegedHelperFailure::noAnswer();
    EXPECT_EQ(silent.kind(), PrivilegedHelperFailureKind::refused);
    EXPECT_STREQ(silent.what(), "the installer gave no answer");
}

TEST(HelperReadiness, IsCurrentComparesProtocolAndExactIdentity) {
    const std::string own = "abcdef";
    const auto reply = [](std::int64_t version, std::string identity) {
        return PrivilegedSwap::BatchReply({}, {}, {}, version, {}, std::move(identity), "", {}, std::nullopt,
                                          std::nullopt, {});
    };
    EXPECT_FALSE(PrivilegedHelperReadiness::isCurrent(reply(1, own), own));
    EXPECT_TRUE(PrivilegedHelperReadiness::isCurrent(reply(3, own), own));
    EXPECT_FALSE(PrivilegedHelperReadiness::isCurrent(reply(2, "ABCDEF"), own));
}

TEST(BatchOrigin, DuringRestoresInOrderAndOnThrow) {
    PrivilegedBatchOrigin origin;
    using Origin = PrivilegedBatchOrigin::Origin;
    EXPECT_EQ(origin.current(), Origin::schedule);
    const int result = origin.during(Origin::person, [&] {
        EXPECT_EQ(origin.current(), Origin::person);
        origin.during(Origin::schedule, [&] { EXPECT_EQ(origin.current(), Origin::schedule); });
        EXPECT_EQ(origin.current(), Origin::person);
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_THROW(origin.during(Origin::person, [] { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(origin.current(), Origin::schedule);
    EXPECT_EQ(PrivilegedBatchOrigin::shared().current(), Origin::schedule);
}

}  // namespace
}  // namespace quellmark
