// Classifying real unpacked bundles with the scanner's reading.
#include <gtest/gtest.h>

#include "QuellmarkCore/scanning/PayloadReading.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::BundleBuilder;

std::filesystem::path payloadBundle(const std::filesystem::path& folder, std::string name,
                                    std::string id) {
    return BundleBuilder(std::move(name))
        .info({{"CFBundleIdentifier", std::move(id)},
               {"CFBundleShortVersionString", "2.0"},
               {"CFBundleVersion", "200"}})
        .build(folder);
}

TEST(PayloadReading, ClassifiesWhatTheScannerReads) {
    testing::TempDir dir;
    const auto reader = payload_reading::bundleReader();
    const auto same = payloadBundle(dir.path() / "a", "Editor", "com.example.editor");
    EXPECT_EQ(Payload::classify(same, "com.example.editor", reader),
              (Payload{Payload::Replacement{}}));
    const auto installer =
        payloadBundle(dir.path() / "b", "Install Editor", "com.example.editor-installer");
    EXPECT_EQ(Payload::classify(installer, "com.example.editor", reader),
              (Payload{Payload::VendorInstaller{}}));
    const auto remover =
        payloadBundle(dir.path() / "c", "Editor Setup", "com.example.editor.uninstaller");
    EXPECT_EQ(Payload::classify(remover, "com.example.editor", reader),
              (Payload{Payload::Mismatch{"com.example.editor.uninstaller"}}));
    const auto empty = BundleBuilder("Editor").withoutInfo().withoutExecutable().build(
        dir.path() / "d");
    EXPECT_EQ(Payload::classify(empty, "com.example.editor", reader),
              (Payload{Payload::Mismatch{"unreadable"}}));

    EXPECT_EQ(payload_reading::installedIdentifier()(same), "com.example.editor");
    EXPECT_FALSE(payload_reading::installedIdentifier()(dir.path() / "missing.app"));
}

}  // namespace
}  // namespace quellmark
