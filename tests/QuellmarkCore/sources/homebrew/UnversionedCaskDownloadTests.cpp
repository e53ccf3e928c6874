#include <gtest/gtest.h>

#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/sources/homebrew/UnversionedCaskDownload.hpp"

namespace quellmark {
namespace {

RemoteRelease caskRelease(std::string version, std::optional<std::string> address,
                          std::optional<std::string> sha256 = std::nullopt) {
    RemoteRelease release;
    release.latestVersion = std::move(version);
    if (address) {
        release.downloadURL = Url::parse(*address);
    }
    release.sha256 = std::move(sha256);
    return release;
}

TEST(UnversionedCaskDownloadTest, NamesComparesDottedNumbersOfTheFileNamesRuns) {
    struct Case {
        std::string_view version;
        std::string_view fileName;
        bool names;
    };
    const std::vector<Case> cases = {
        {"1.2.3", "App-1.2.3.dmg", true},       // the run keeps the stop before "dmg"
        {"1.2", "App-1.2.0.zip", true},         // padded with zeros
        {"1.2", "App_01.2.zip", true},          // whole numbers
        {"1.2.3,4567", "App-1.2.3.dmg", true},  // only the part before the comma
        {"1.2.3", "App.dmg", false},
        {"1.2.3", "App-1.2.4.dmg", false},
        {"1.2.3", "App-11.2.3.dmg", false},
        {"1.2.3", "App-macos14.5-2024.06.dmg", false},
        {"12", "App-12.dmg", false},      // a single number has no dotted number
        {"v1.2", "App-v1.2.dmg", false},  // neither has a version that begins with a letter
        {"latest", "latest.dmg", false},
        {"1.2", "App-1..2.dmg", false},  // two stops together
        {"1.2", "App.7.-1.2", true},     // ".7." keeps no stop; the run at the end counts
        {"1.2", "", false},
        {"1.2.99999999999999999999", "App-1.2.99999999999999999999.zip", true},
        {"1.2.99999999999999999999", "App-1.2.99999999999999999998.zip", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnversionedCaskDownload::names(c.version, c.fileName), c.names)
            << c.version << " in " << c.fileName;
    }
}

TEST(UnversionedCaskDownloadTest, OnlyTheLastPathComponentWithoutChecksumCounts) {
    EXPECT_FALSE(UnversionedCaskDownload::isUnversioned(
        caskRelease("1.2.3", "https://example.com/download/App.dmg", "abc")));
    EXPECT_FALSE(UnversionedCaskDownload::isUnversioned(caskRelease("1.2.3", std::nullopt)));
    EXPECT_FALSE(UnversionedCaskDownload::isUnversioned(
        caskRelease("1.2.3", "https://example.com/App-1.2.3.dmg")));
    EXPECT_TRUE(UnversionedCaskDownload::isUnversioned(
        caskRelease("1.2.3", "https://example.com/1.2.3/App.dmg?v=1.2.3")));
    EXPECT_TRUE(UnversionedCaskDownload::isUnversioned(
        caskRelease("v2", "https://example.com/App-v2.dmg")));
}

TEST(UnversionedCaskDownloadTest, ServesInstalledNeedsTheInstalledNameAndNoOfferedOne) {
    EXPECT_FALSE(UnversionedCaskDownload::servesInstalled("1.2", "1.3", {}));
    EXPECT_TRUE(
        UnversionedCaskDownload::servesInstalled("1.2", "1.3", {"download", "App-1.2.dmg"}));
    EXPECT_FALSE(
        UnversionedCaskDownload::servesInstalled("1.2", "1.3", {"App-1.2.dmg", "App-1.3.dmg"}));
    EXPECT_FALSE(UnversionedCaskDownload::servesInstalled("1.2", "1.3", {"App-1.3.dmg"}));
}

}  // namespace
}  // namespace quellmark
