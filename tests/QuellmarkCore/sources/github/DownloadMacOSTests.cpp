#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/sources/github/DownloadMacOS.hpp"
#include "QuellmarkCore/sources/github/SourceChannelPreference.hpp"
#include "QuellmarkCore/support/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace quellmark {
namespace {

using Range = DownloadMacOS::MajorRange;

TEST(DownloadMacOS, TargetOfStem) {
    struct Row {
        const char* stem;
        int asking;
        std::optional<Range> target;
    };
    const Row rows[] = {
        {"app-macos14", 15, std::nullopt},
        {"app-macos14-sonoma", 15, Range{14, 14}},
        {"app-macos12-14", 15, Range{12, 14}},
        {"App-macOS_12-14", 15, Range{12, 14}},
        {"app-macos12-14-sonoma", 15, Range{14, 14}},
        {"app-macos12-14-bigsur", 15, std::nullopt},
        {"app-macos11+", 15, std::nullopt},
        {"app-macos10-12", 15, std::nullopt},
        {"app-osx10.13-15", 15, std::nullopt},
        {"app-macos09", 15, std::nullopt},
        {"app-macos14-12", 15, std::nullopt},
        {"app-big-sur", 15, Range{11, 11}},
        {"app-bigsur", 15, Range{11, 11}},
        {"app-big", 15, std::nullopt},
        {"sonoma-app", 15, std::nullopt},
        {"appmacos14-sonoma", 15, Range{14, 14}},
        {"app-macos27-tahoe", 15, std::nullopt},
        {"app-macos26-tahoe", 15, Range{26, 26}},
        {"app-macos30-sonoma", 15, std::nullopt},
        {"app-macos15-30", 15, std::nullopt},
        {"app-macos15-30", 28, Range{15, 30}},
        {"app-macos15-31", 28, std::nullopt},
        {"app-sequoia-tahoe", 15, std::nullopt},
        {"app-monterey-ventura", 15, std::nullopt},
        {"App-Ventura", 15, Range{13, 13}},
        {"app", 15, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DownloadMacOS::target(row.stem, row.asking), row.target)
            << row.stem << " asking " << row.asking;
    }
    EXPECT_TRUE((Range{12, 14}).contains(12));
    EXPECT_FALSE((Range{12, 14}).contains(15));
}

TEST(DownloadMacOS, ReleaseNamesAndTheMajorToChooseFor) {
    const auto& names = DownloadMacOS::releaseNames();
    EXPECT_EQ(names.size(), 6U);
    EXPECT_EQ(names.at("bigsur"), 11);
    EXPECT_EQ(names.at("tahoe"), 26);

    EXPECT_EQ(DownloadMacOS::majorToChooseFor(13), 13);
    MachineFacts::setCurrentForTesting(
        std::make_shared<FixedMachineFacts>(1, OperatingSystemVersion{15, 2, 0}));
    EXPECT_EQ(DownloadMacOS::majorToChooseFor(), 15);
    EXPECT_EQ(DownloadMacOS::majorToChooseFor(14), 14);
    MachineFacts::setCurrentForTesting(std::make_shared<FixedMachineFacts>(1, std::nullopt));
    EXPECT_EQ(DownloadMacOS::majorToChooseFor(), 0);
    MachineFacts::setCurrentForTesting(nullptr);
}

TEST(SourceChannelPreference, NamesAndJsonForm) {
    namespace scp = source_channel_preference;
    EXPECT_EQ(scp::allCases,
              (std::array{SourceChannelPreference::stable, SourceChannelPreference::beta}));
    EXPECT_EQ(scp::displayName(SourceChannelPreference::stable), "Stable");
    EXPECT_EQ(scp::displayName(SourceChannelPreference::beta), "Beta");
    EXPECT_EQ(scp::fromRawValue("Beta"), std::nullopt);

    EXPECT_EQ(nlohmann::json(SourceChannelPreference::beta).dump(), "\"beta\"");
    EXPECT_EQ(nlohmann::json::parse("\"beta\"").get<SourceChannelPreference>(),
              SourceChannelPreference::beta);
    EXPECT_EQ(nlohmann::json::parse("\"stable\"").get<SourceChannelPreference>(),
              SourceChannelPreference::stable);
    for (const char* wrong : {"\"Beta\"", "\"\"", "1", "null", "[\"beta\"]"}) {
        EXPECT_THROW(nlohmann::json::parse(wrong).get<SourceChannelPreference>(), JsonDecodeError)
            << wrong;
    }
}

}  // namespace
}  // namespace quellmark
