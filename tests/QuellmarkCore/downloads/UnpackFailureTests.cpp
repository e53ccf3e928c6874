#include <gtest/gtest.h>

#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/downloads/UnpackFailure.hpp"

#include <string>

namespace quellmark {
namespace {

const std::string kAttachLine = "hdiutil attach exited with status 1\n";

TEST(AttachFailureTextTests, LicenceBusyAndRefusedMountReadings) {
    const std::string refused = kAttachLine + "hdiutil: attach failed - no mountable file systems\n" +
                                "hdiutil imageinfo reads HFS+ in the image, " +
                                std::string(Extractor::refusedMountNote);
    struct Case {
        std::string text;
        bool licence;
        bool busy;
        bool refusedMount;
    };
    const Case cases[] = {
        {kAttachLine + "hdiutil: attach canceled", true, false, false},
        {kAttachLine + "Attach Cancelled by user", true, false, false},
        {"SOFTWARE LICENSE AGREEMENT ... Agree Y/N?", true, false, false},
        {"Software License Agreement without the question", false, false, false},
        {"the License agreement has not been agreed to", true, false, false},
        // A licence failure that also mentions a busy resource is not retried.
        {kAttachLine + "attach canceled: resource busy", true, false, false},
        {kAttachLine + "hdiutil: attach failed - Resource temporarily unavailable", false, true, false},
        {kAttachLine + "hdiutil: attach failed - Resource busy", false, true, false},
        {refused, false, false, true},
        // Without the note the same words are an ordinary failure.
        {kAttachLine + "hdiutil: attach failed - no mountable file systems", false, false, false},
        // The note must be there exactly as written, not in another case.
        {kAttachLine + "no mountable file systems SO THE IMAGE IS SOUND AND THIS MAC REFUSED TO MOUNT IT",
         false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Extractor::requiresLicenseAgreement(c.text), c.licence) << c.text;
        EXPECT_EQ(Extractor::isTransientAttachFailure(c.text), c.busy) << c.text;
        EXPECT_EQ(Extractor::isRefusedMount(c.text), c.refusedMount) << c.text;
    }
}

TEST(UnpackFailureTests, ReadingTakesTheFirstClassThatMatches) {
    const std::string refused = kAttachLine + "no mountable file systems\n" + std::string(Extractor::refusedMountNote);
    struct Case {
        std::string text;
        UnpackFailure expected;
    };
    const Case cases[] = {
        {"write failed: No Space Left On Device", UnpackFailure::diskFull},
        // Disk full wins even over an attach that also reads as busy.
        {kAttachLine + "resource busy; NO SPACE LEFT ON DEVICE", UnpackFailure::diskFull},
        {"open: Operation not permitted", UnpackFailure::refusedByMacOS},
        {"PERMISSION DENIED", UnpackFailure::refusedByMacOS},
        {kAttachLine + "Resource temporarily unavailable", UnpackFailure::diskImageBusy},
        {"ditto exited with status 1\nResource temporarily unavailable", UnpackFailure::archive},
        {refused, UnpackFailure::mountRefused},
        {"hdiutil attachX exited with status 1\nresource busy", UnpackFailure::archive},
        {"unexpected end of archive", UnpackFailure::archive},
        {"", UnpackFailure::archive},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unpack_failure::reading(c.text), c.expected) << c.text;
    }
}

TEST(UnpackFailureTests, TheAttachIsNamedOnlyByTheFirstLine) {
    struct Case {
        std::string text;
        bool names;
    };
    const Case cases[] = {
        {"hdiutil attach exited with status 1", true},
        {"hdiutil attach ", true},
        {"hdiutil attach", false},  // the trailing space belongs to the test
        {"hdiutil attachment failed", false},
        {"Hdiutil attach exited", false},
        {"tar exited with status 2\nhdiutil attach exited with status 1", false},
        {"hdiutil\u2028attach exited", false},
        {"hdiutil attach exited\rwith status 1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unpack_failure::namesTheAttach(c.text), c.names) << c.text;
    }
}

TEST(UnpackFailureTests, DetailDropsOnlyDeprecationWarnings) {
    EXPECT_EQ(unpack_failure::detail("hdiutil: WARNING: -noverify is deprecated\n"
                                     "hdiutil: WARNING: imageinfo is deprecated\n  \n"),
              std::nullopt);
    EXPECT_EQ(unpack_failure::detail("hdiutil attach exited with status 1\n"
                                     "hdiutil: WARNING: -noverify is deprecated\n"
                                     "hdiutil: WARNING: the image is large\n"
                                     "\nattach failed\n"),
              "hdiutil attach exited with status 1\nhdiutil: WARNING: the image is large\n\nattach failed");
    EXPECT_EQ(unpack_failure::detail(" \t\n"), std::nullopt);
    EXPECT_EQ(unpack_failure::detail(""), std::nullopt);
}

}  // namespace
}  // namespace quellmark
