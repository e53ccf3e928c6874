// A download's versions read on the scanner's terms, so it meets the installed copy as scanned.
#include <gtest/gtest.h>

#include "QuellmarkCore/scanning/ScannedVersionSnapshot.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

TEST(ScannedVersionSnapshot, ReadsTheVersionTheScannerShows) {
    testing::TempDir dir;
    const auto plain = testing::BundleBuilder("Plain")
                           .set("CFBundleIdentifier", "com.example.plain")
                           .set("CFBundleShortVersionString", "2.1")
                           .set("CFBundleVersion", "210")
                           .build(dir / "plain");
    EXPECT_EQ(ScannedVersionSnapshot::read(plain), (BundleVersionSnapshot{"2.1", "210"}));

    // A build label the catalogue names stands for the version while the short version is fixed.
    const auto labelled = testing::BundleBuilder("HyperFrames")
                              .set("CFBundleIdentifier", "dev.hyperframes.desktop")
                              .set("CFBundleShortVersionString", "0.1.0")
                              .set("CFBundleVersion", "77")
                              .set("HFBuildLabel", "0.4.2")
                              .build(dir / "labelled");
    EXPECT_EQ(ScannedVersionSnapshot::read(labelled), (BundleVersionSnapshot{"0.4.2", "77"}));

    // A version file the catalogue names overrides the Info.plist.
    const auto roon = testing::BundleBuilder("Roon")
                          .set("CFBundleIdentifier", "com.roon.roon")
                          .set("CFBundleShortVersionString", "1.0")
                          .set("CFBundleVersion", "100")
                          .file("Contents/Resources/VERSION", "2.0.12 (build 1470)\n")
                          .build(dir / "roon");
    EXPECT_EQ(ScannedVersionSnapshot::read(roon), (BundleVersionSnapshot{"2.0.12", "100"}));

    EXPECT_EQ(ScannedVersionSnapshot::read(dir / "missing.app"), std::nullopt);
}

}  // namespace
}  // namespace quellmark
