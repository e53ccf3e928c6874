// The verdicts on a cask's copy on disk, with the disk answered by injected readers: current
// against Homebrew's latest version, newer than every recorded version, and its language.

#include <gtest/gtest.h>

#include <algorithm>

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

// Rules standing in for the cask source's: Mozilla's identifiers and tokens, own apps by a
// file name the identifier ends in, and quit lists by publisher prefix.
CaskOnDisk::IdentityRules verdictRules() {
    CaskOnDisk::IdentityRules rules;
    rules.mozillaChannel = [](std::string_view bundleID, const fs::path& bundle,
                              const CaskOnDisk::TextReader& declared)
        -> std::optional<CaskOnDisk::IdentityRules::MozillaProduct> {
        if (bundleID != "org.mozilla.firefox") {
            return std::nullopt;
        }
        return CaskOnDisk::IdentityRules::MozillaProduct{"firefox",
                                                         declared(bundle).value_or("release")};
    };
    rules.mozillaToken = [](std::string_view base,
                            std::string_view channel) -> std::optional<std::string> {
        if (channel == "release") {
            return std::string(base);
        }
        if (channel == "beta") {
            return std::string(base) + "@beta";
        }
        return std::nullopt;
    };
    rules.ownApps = [](const std::vector<std::string>& identifiers,
                       const std::vector<std::string>& shipped) {
        std::vector<CaskOnDisk::IdentityRules::OwnApp> own;
        for (const auto& identifier : identifiers) {
            for (const auto& file : shipped) {
                const auto name = file.substr(0, file.size() - 4);
                if (identifier.size() > name.size() &&
                    identifier.substr(identifier.size() - name.size()) == "editor" &&
                    name == "Editor") {
                    own.push_back({identifier, file});
                }
            }
        }
        return own;
    };
    rules.quitsAnotherApp = [](const std::vector<std::string>& quitIDs, std::string_view bundleID) {
        return !quitIDs.empty() && std::none_of(quitIDs.begin(), quitIDs.end(), [&](const auto& q) {
            return bundleID.starts_with(q.substr(0, q.rfind('.')));
        });
    };
    rules.anotherProduct = [](const std::vector<std::string>& bundleIDs,
                              std::string_view bundleID) -> std::optional<std::string> {
        if (bundleID == "com.adobe.Reader" &&
            std::find(bundleIDs.begin(), bundleIDs.end(), "com.adobe.Acrobat.Pro") !=
                bundleIDs.end()) {
            return std::string("com.adobe.Acrobat.Pro");
        }
        return std::nullopt;
    };
    return rules;
}

TEST(CaskOnDiskVerdict, OtherChannelOfAMozillaApp) {
    struct Case {
        std::string token;
        VerdictCopy copy;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"firefox", {.identifier = "org.mozilla.firefox", .locale = "beta"}, "beta"},
        {"FIREFOX@beta", {.identifier = "org.mozilla.firefox", .locale = "beta"}, std::nullopt},
        {"firefox", {.identifier = "org.mozilla.firefox"}, std::nullopt},
        {"firefox", {.identifier = "org.mozilla.firefox", .locale = "aurora"}, "aurora"},
        {"editor", {.identifier = "com.acme.editor"}, std::nullopt},
        {"firefox", {.locale = "beta"}, std::nullopt},
    };
    const auto rules = verdictRules();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token + " " + c.copy.identifier.value_or("-"));
        const VerdictDisk disk{{{kVerdictApp, c.copy}}};
        // The locale field stands for the declared channel here.
        EXPECT_EQ(CaskOnDisk::otherChannelOnDisk(c.token, {kVerdictApp},
                                                 disk.text(&VerdictCopy::identifier),
                                                 disk.text(&VerdictCopy::locale), rules),
                  c.expected);
    }
}

TEST(CaskOnDiskVerdict, OtherAppAtTheCasksPlace) {
    struct Case {
        std::string name;
        std::vector<std::string> quitIDs;
        std::vector<std::string> identifiers;
        std::vector<std::string> shipped;
        std::optional<std::string> found;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"own identifier in other case",
         {},
         {"com.acme.editor"},
         {"Editor.app"},
         "COM.ACME.EDITOR",
         std::nullopt},
        {"nothing to judge by", {}, {}, {"Editor.app"}, "com.other.thing", std::nullopt},
        {"quit list of another publisher",
         {"com.acme.editor"},
         {},
         {},
         "com.other.thing",
         "com.other.thing"},
        {"quit list of the same publisher",
         {"com.acme.editor"},
         {},
         {},
         "com.acme.helper",
         std::nullopt},
        {"separate product",
         {"com.adobe.Acrobat.Pro"},
         {},
         {},
         "com.adobe.Reader",
         "com.adobe.Reader"},
        {"an unrelated identifier in the own app's file",
         {},
         {"com.acme.editor"},
         {"Editor.app"},
         "com.other.thing",
         std::nullopt},
        {"a product built on the own app",
         {},
         {"com.acme.editor"},
         {"Editor.app"},
         "com.acme.editorx",
         "com.acme.editorx"},
        {"an unnamed shipped app",
         {},
         {"com.acme.editor"},
         {"Editor.app", "Helper.app"},
         "com.other.thing",
         std::nullopt},
        {"identifier without a dot",
         {},
         {"com.acme.editor"},
         {"Editor.app"},
         "editor",
         std::nullopt},
        {"no identifier on disk", {"com.acme.editor"}, {}, {}, std::nullopt, std::nullopt},
    };
    const auto rules = verdictRules();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VerdictDisk disk{{{kVerdictApp, {.identifier = c.found}}}};
        EXPECT_EQ(CaskOnDisk::otherAppOnDisk(c.quitIDs, {kVerdictApp},
                                             disk.text(&VerdictCopy::identifier), c.identifiers,
                                             c.shipped, rules),
                  c.expected);
    }
    // Under another file name than the cask ships, an unrelated identifier is another app.
    const fs::path renamed = "/Applications/Editor Beta.app";
    const VerdictDisk disk{{{renamed, {.identifier = "com.other.thing"}}}};
    EXPECT_EQ(CaskOnDisk::otherAppOnDisk({}, {renamed}, disk.text(&VerdictCopy::identifier),
                                         {"com.acme.editor"}, {"Editor.app"}, rules),
              "com.other.thing");
}

}  // namespace
}  // namespace quellmark
