// The verdicts on a cask's copy on disk, with the disk answered by injected readers: current
// against Homebrew's latest version, newer than every recorded version, and its language.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/homebrew/CaskOnDisk.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

// What the readers answer for one bundle.
struct VerdictCopy {
    std::optional<std::string> shortVersion{};
    std::optional<std::string> build{};
    std::optional<std::string> identifier{};
    std::optional<std::string> recorded{};
    std::optional<std::string> buildID{};
    std::optional<std::string> locale{};
};

// Readers over a table of bundles; a bundle not in the table reads nothing.
struct VerdictDisk {
    std::map<fs::path, VerdictCopy> copies;

    const VerdictCopy* at(const fs::path& url) const {
        const auto found = copies.find(url);
        return found == copies.end() ? nullptr : &found->second;
    }
    CaskOnDisk::VersionsReader versions() const {
        return [this](const fs::path& url) -> std::optional<CaskOnDisk::BundleVersions> {
            const auto* copy = at(url);
            if (copy == nullptr || !copy->shortVersion) {
                return std::nullopt;
            }
            return CaskOnDisk::BundleVersions{*copy->shortVersion, copy->build};
        };
    }
    CaskOnDisk::TextReader text(std::optional<std::string> VerdictCopy::*field) const {
        return [this, field](const fs::path& url) -> std::optional<std::string> {
            const auto* copy = at(url);
            return copy == nullptr ? std::nullopt : copy->*field;
        };
    }
    std::optional<std::string> current(const std::string& available,
                                       const std::vector<fs::path>& locations) const {
        return CaskOnDisk::currentOnDisk(available, locations, versions(),
                                         text(&VerdictCopy::identifier),
                                         text(&VerdictCopy::buildID), text(&VerdictCopy::recorded));
    }
};

const fs::path kVerdictApp = "/Applications/Editor.app";
const fs::path kVerdictOther = "/Applications/Utilities/Editor.app";

TEST(CaskOnDiskVerdict, CurrentAgainstTheLatestVersion) {
    struct Case {
        std::string name;
        std::string available;
        VerdictCopy copy;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"newer copy", "2.0", {.shortVersion = "2.1"}, "2.1"},
        {"newer copy, recorded version reported",
         "2.0",
         {.shortVersion = "2.1", .recorded = "2.1.5"},
         "2.1.5"},
        {"older copy", "2.0", {.shortVersion = "1.9"}, std::nullopt},
        {"cask build equals the copy's", "2.0,123", {.shortVersion = "2.0", .build = "123"}, "2.0"},
        {"cask build newer", "2.0,124", {.shortVersion = "2.0", .build = "123"}, std::nullopt},
        {"same version, no build", "2.0", {.shortVersion = "2.0"}, "2.0"},
        {"packaging revision", "1.2.3-1", {.shortVersion = "1.2.3", .build = "1.2.3"}, "1.2.3"},
        {"older without a build", "1.2.3-1", {.shortVersion = "1.2.2"}, std::nullopt},
        {"date stamp behind the copy's build",
         "20240105",
         {.shortVersion = "5.1", .build = "20240110"},
         "5.1"},
        {"date stamp ahead of the copy's build",
         "20240105",
         {.shortVersion = "5.1", .build = "20231201"},
         std::nullopt},
        {"build numbers line up",
         "1.2.3.456",
         {.shortVersion = "1.2.3", .build = "1.2.3.460"},
         "1.2.3"},
        {"build numbers behind",
         "1.2.3.456",
         {.shortVersion = "1.2.3", .build = "1.2.3.450"},
         std::nullopt},
        {"latest", "latest", {.shortVersion = "2.1"}, std::nullopt},
        {"unknown", "unknown", {.shortVersion = "2.1"}, std::nullopt},
        {"build ID decides, same",
         "115.0,20230101000000",
         {.shortVersion = "115.0", .build = "11523.1.2", .buildID = "20230101000000"},
         "115.0"},
        {"build ID decides, older",
         "115.0,20230101000000",
         {.shortVersion = "115.0", .build = "11523.1.2", .buildID = "20221231000000"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VerdictDisk disk{{{kVerdictApp, c.copy}}};
        EXPECT_EQ(disk.current(c.available, {kVerdictApp}), c.expected);
    }
}

TEST(CaskOnDiskVerdict, ComparableCopyPassesOverUnreadableVersions) {
    const VerdictDisk disk{{{kVerdictApp, {.shortVersion = "unknown"}},
                            {kVerdictOther, {.shortVersion = "3.0", .build = "300"}}}};
    const auto copy = CaskOnDisk::comparableCopy(
        {"/missing.app", kVerdictApp, kVerdictOther}, disk.versions(),
        disk.text(&VerdictCopy::identifier), disk.text(&VerdictCopy::recorded));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->url, kVerdictOther);
    EXPECT_EQ(copy->comparable, "3.0");
    EXPECT_EQ(disk.current("2.0", {kVerdictApp, kVerdictOther}), "3.0");
    EXPECT_EQ(disk.current("2.0", {kVerdictApp}), std::nullopt);
}

TEST(CaskOnDiskVerdict, ListedAppsDropLeadingComponents) {
    struct Case {
        std::string reported;
        std::string comparable;
    };
    // The browser's short version carries its engine's major version in front.
    for (const auto& c :
         std::vector<Case>{{"1.68.1.120", "68.1.120"}, {"1.68", "1.68"}, {"1..5", ".5"}}) {
        SCOPED_TRACE(c.reported);
        const VerdictDisk disk{
            {{kVerdictApp, {.shortVersion = c.reported, .identifier = "COM.brave.Browser"}}}};
        const auto copy = CaskOnDisk::comparableCopy({kVerdictApp}, disk.versions(),
                                                     disk.text(&VerdictCopy::identifier),
                                                     disk.text(&VerdictCopy::recorded));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->reported, c.reported);
        EXPECT_EQ(copy->comparable, c.comparable);
    }
}

TEST(CaskOnDiskVerdict, VersionPastEveryRecord) {
    struct Case {
        std::vector<std::string> records;
        std::optional<std::string> expected;
    };
    const VerdictDisk disk{{{kVerdictApp, {.shortVersion = "1.2"}}}};
    for (const auto& c : std::vector<Case>{{{"1.0", "1.1"}, "1.2"},
                                           {{"1.0", "1.2"}, std::nullopt},
                                           {{"1.0", "unknown"}, std::nullopt},
                                           {{"1.0,5", "1.1,9"}, "1.2"}}) {
        EXPECT_EQ(CaskOnDisk::versionOnDisk(c.records, {kVerdictApp}, disk.versions(),
                                            disk.text(&VerdictCopy::identifier),
                                            disk.text(&VerdictCopy::recorded)),
                  c.expected);
    }
}

TEST(CaskOnDiskVerdict, LanguageOfTheFirstIdentifiableCopy) {
    const VerdictDisk disk{
        {{kVerdictApp, {.locale = "fr"}},
         {kVerdictOther, {.identifier = "org.mozilla.firefox", .locale = "pt-br"}}}};
    const auto identifier = disk.text(&VerdictCopy::identifier);
    const auto locale = disk.text(&VerdictCopy::locale);
    EXPECT_EQ(CaskOnDisk::languageOnDisk({kVerdictApp, kVerdictOther}, identifier, locale),
              "pt-BR");
    EXPECT_EQ(CaskOnDisk::languageOnDisk({kVerdictApp}, identifier, locale), std::nullopt);
    const VerdictDisk silent{{{kVerdictApp, {.identifier = "org.mozilla.firefox"}}}};
    EXPECT_EQ(CaskOnDisk::languageOnDisk({kVerdictApp}, silent.text(&VerdictCopy::identifier),
                                         silent.text(&VerdictCopy::locale)),
              std::nullopt);
}

}  // namespace
}  // namespace quellmark
