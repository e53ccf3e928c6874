#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "QuellmarkCore/models/AdobeElements.hpp"
#include "QuellmarkCore/models/ExecutableVersion.hpp"
#include "QuellmarkCore/models/LauncherUpdateChannel.hpp"
#include "QuellmarkCore/scanning/AssemblyVersion.hpp"
#include "QuellmarkCore/scanning/BundleVersionFile.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::TempDir;

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string utf16(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

// --- Adobe Elements ---

TEST(AdobeElements, RecognisesElementsIdentifiers) {
    struct Row {
        const char* id;
        std::optional<std::string> name;
        std::optional<std::string> updaterID = {};
    };
    const Row rows[] = {
        {"com.adobe.ElementsOrganizer2024", "Elements Organizer",
         "com.adobe.ElementsOrganizer2024"},
        {"com.adobe.elementsorganizer20245", std::nullopt},
        {"com.adobe.Elements2024", "Elements Organizer", "com.adobe.ElementsOrganizer2024"},
        {"com.adobe.Elements", std::nullopt},
        {"com.adobe.PhotoshopElements", "Photoshop Elements", "com.adobe.PhotoshopElements"},
        {"com.adobe.photoshopelements2024", std::nullopt},
        {"com.adobe.PremiereElements.2024.1", "Premiere Elements",
         "com.adobe.PremiereElements.2024.1"},
        {"com.adobe.Adobe Premiere Elements-2024", "Premiere Elements"},
        {"com.adobe.premiereelements.x", std::nullopt},
        {"com.adobe.premiereelements.", std::nullopt},
        {"com.adobe.premiereelements..1", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto updater = AdobeElements::updater(row.id);
        ASSERT_EQ(updater.has_value(), row.name.has_value()) << row.id;
        if (updater) {
            EXPECT_EQ(updater->name, row.name) << row.id;
            EXPECT_FALSE(updater->appPath) << row.id;
            EXPECT_TRUE(updater->url) << row.id;
            if (row.updaterID) {
                EXPECT_EQ(updater->bundleID, row.updaterID) << row.id;
            }
        }
    }
    EXPECT_EQ(AdobeElements::updater("com.adobe.PremiereElements.1")->url,
              AdobeElements::premiereElementsUpdates());
    EXPECT_EQ(AdobeElements::updater("com.adobe.Elements2023")->url,
              AdobeElements::photoshopElementsUpdates());
}

TEST(AdobeElements, ExplainerOnlyForTheElementsUpdater) {
    const auto own = AdobeElements::updater("com.adobe.Elements2024");
    EXPECT_EQ(AdobeElements::explainer("com.adobe.Elements2024", "Photoshop Elements 2024", own),
              "Photoshop Elements 2024 updates itself with Adobe's own updater, not through "
              "Creative Cloud. To install an update, choose Help > Updates in Elements Organizer, "
              "or click its bell icon.");
    auto other = *own;
    other.url = Url::parse("https://other.example/");
    EXPECT_FALSE(AdobeElements::explainer("com.adobe.Elements2024", "X", other));
    EXPECT_FALSE(AdobeElements::explainer("com.adobe.Elements2024", "X", std::nullopt));
    EXPECT_FALSE(AdobeElements::explainer("com.adobe.Photoshop", "X", own));
}

// --- .NET assembly versions ---

TEST(AssemblyVersion, ReadsTheFileVersionValue) {
    const std::string key = utf16(u"FileVersion");
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"padded", "MZ" + key + std::string(4, '\0') + utf16(u"4.0.12.2823") + std::string(2, '\0'),
         "4.0.12.2823"},
        {"trimmed", key + std::string(2, '\0') + utf16(u" \t1.2.3 "), "1.2.3"},
        {"unterminated_at_end", key + std::string(2, '\0') + utf16(u"1.2"), "1.2"},
        {"odd_trailing_byte", key + std::string(2, '\0') + utf16(u"1.2") + "\x01", "1.2"},
        {"spaces_only", key + std::string(2, '\0') + utf16(u"   ") + std::string(2, '\0'),
         std::nullopt},
        {"no_number", key + std::string(2, '\0') + utf16(u"unknown"), std::nullopt},
        {"no_key", utf16(u"ProductVersion") + std::string(2, '\0') + utf16(u"1.0"), std::nullopt},
        {"sixty_four_units", key + std::string(2, '\0') + utf16(u"1." + std::u16string(62, u'0')),
         "1." + std::string(62, '0')},
        {"sixty_five_units", key + std::string(2, '\0') + utf16(u"1." + std::u16string(63, u'0')),
         std::nullopt},
        {"lone_surrogate_repaired",
         key + std::string(2, '\0') + utf16(u"1.0") + std::string("\x00\xD8", 2),
         "1.0\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AssemblyVersion::fileVersion(bytesOf(row.bytes)), row.expected) << row.name;
    }
}

TEST(AssemblyVersion, FilesAboveTheLimitAreNotRead) {
    TempDir dir;
    const std::string value = utf16(u"FileVersion") + std::string(2, '\0') + utf16(u"2.0");
    EXPECT_EQ(AssemblyVersion::fileVersion(dir.write("small.dll", value)), "2.0");
    std::string big = value;
    big.resize(AssemblyVersion::kMaxBytes + 1, '\0');
    EXPECT_FALSE(AssemblyVersion::fileVersion(dir.write("big.dll", big)));
    EXPECT_FALSE(AssemblyVersion::fileVersion(dir / "missing.dll"));
}

// --- Version files ---

TEST(BundleVersionFile, TakesTheFirstLineStartingWithADottedNumber) {
    struct Row {
        std::string text;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"Version 2.1\n2.1.0 (build 7)\n", "2.1.0"},
        {"\r\n\r\n  1.2\r\n", "1.2"},
        {"7\n10.0.3", "10.0.3"},
        {"1..2\n.5\n1.2a\n", std::nullopt},
        {"x\xE2\x80\xA8"
         "3.4",
         "3.4"},  // U+2028 breaks lines
        {"\t \n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(BundleVersionFile::versionInText(row.text), row.expected) << row.text;
    }
}

TEST(BundleVersionFile, ReadsOnlySmallRegularFiles) {
    TempDir dir;
    EXPECT_EQ(BundleVersionFile::version(dir.write("VERSION", "3.2.1\n")), "3.2.1");
    std::string exact = "3.2.1\n";
    exact.resize(4096, ' ');
    EXPECT_EQ(BundleVersionFile::version(dir.write("exact", exact)), "3.2.1");
    exact.push_back(' ');
    EXPECT_FALSE(BundleVersionFile::version(dir.write("over", exact)));
    // A link is not a regular file by its own attributes, whatever it points at.
    std::filesystem::create_symlink(dir / "VERSION", dir / "link");
    EXPECT_FALSE(BundleVersionFile::version(dir / "link"));
    std::filesystem::create_directories(dir / "folder");
    EXPECT_FALSE(BundleVersionFile::version(dir / "folder"));
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(BundleVersionFile::version(dir / "pipe"));
    EXPECT_EQ(BundleVersionFile::version(dir.write("bad-utf8", "\xFF\xFE\n4.5\n")), "4.5");
}

// --- Executable versions ---

TEST(ExecutableVersion, FindsTheVersionAfterTheMarker) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"after_marker",
         "\0pageedit\0"s
         "2.3\0"s,
         "2.3"},
        {"second_match_starts_at_trailing_nul",
         "\0pageedit\0pageedit\0"s
         "2.3\0"s,
         "2.3"},
        {"marker_must_stand_alone",
         "\0xpageedit\0"s
         "2.3\0"s,
         std::nullopt},
        {"not_a_dotted_number",
         "\0pageedit\0"s
         "2\0"s,
         std::nullopt},
        {"thirty_two_bytes", "\0pageedit\0"s + "1." + std::string(30, '1') + "\0"s,
         "1." + std::string(30, '1')},
        {"thirty_three_bytes_skipped", "\0pageedit\0"s + "1." + std::string(31, '1') + "\0"s,
         std::nullopt},
        {"no_terminator",
         "\0pageedit\0"s
         "2.3",
         std::nullopt},
        {"later_match_wins_after_skip",
         "\0pageedit\0"s + std::string(40, 'x') +
             "\0pageedit\0"s
             "4.5.6\0"s,
         "4.5.6"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ExecutableVersion::version(bytesOf(row.bytes), "pageedit"), row.expected)
            << row.name;
    }
}

TEST(ExecutableVersion, BundleFallbackOnlyWhenNothingIsStated) {
    using namespace std::string_literals;
    TempDir dir;
    dir.write("PageEdit.app/Contents/MacOS/PageEdit",
              "ELF\0pageedit\0"s
              "2.0.1\0"s);
    const ExecutableVersionRule rule{"Contents/MacOS/PageEdit", "pageedit"};
    EXPECT_EQ(ExecutableVersion::ofBundle(dir / "PageEdit.app", rule, " \n"), "2.0.1");
    EXPECT_FALSE(ExecutableVersion::ofBundle(dir / "PageEdit.app", rule, "0"));
    EXPECT_FALSE(ExecutableVersion::ofBundle(dir / "Missing.app", rule, ""));
}

// --- Launcher update channel ---

plist::Value text(std::string s) {
    return plist::Value(plist::Value::Storage(std::move(s)));
}

plist::Dictionary launcherPlist(std::vector<plist::Value> options) {
    plist::Dictionary vm{
        {"VMOptionArray", plist::Value(plist::Value::Storage(std::move(options)))}};
    return plist::Dictionary{{"JavaVM", plist::Value(plist::Value::Storage(std::move(vm)))}};
}

TEST(LauncherUpdateChannel, FollowsTheFirstDownloadOption) {
    const auto followed = LauncherUpdateChannel::followed(
        launcherPlist({text("-Xmx1g"), text("-DupdateDownloadUrl=https://dl.example.com/stable")}));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->string(), "https://dl.example.com/stable");
    // A plain-http first option is not followed, even with a good one later.
    EXPECT_FALSE(LauncherUpdateChannel::followed(
        launcherPlist({text("-DupdateDownloadUrl=http://dl.example.com/stable"),
                       text("-DupdateDownloadUrl=https://dl.example.com/stable")})));
    EXPECT_FALSE(LauncherUpdateChannel::followed(
        launcherPlist({text("-DupdateDownloadUrl=https://dl.example.com/a"),
                       plist::Value(plist::Value::Storage(std::int64_t{1}))})));
    EXPECT_FALSE(
        LauncherUpdateChannel::followed(launcherPlist({text("-DupdateDownloadUrl=nope")})));
    EXPECT_FALSE(LauncherUpdateChannel::followed(plist::Dictionary{{"JavaVM", text("x")}}));
    EXPECT_FALSE(LauncherUpdateChannel::followed(plist::Dictionary{}));
}

TEST(LauncherUpdateChannel, TellsADownloadFromAnotherChannel) {
    const auto url = [](const char* s) { return *Url::parse(s); };
    using Other = LauncherUpdateChannel::OtherChannel;
    struct Row {
        const char* download;
        const char* followed;
        std::optional<Other> expected;
    };
    const Row rows[] = {
        {"https://dl.example.com/download/beta/App-2.0.dmg",
         "https://dl.example.com/download/stable", Other{"beta", "stable"}},
        {"https://DL.example.com/download/beta2/App.dmg", "https://dl.example.com/download/stable/",
         Other{"beta", "stable"}},
        {"https://dl.example.com/download/2024/App.dmg", "https://dl.example.com/download/stable",
         Other{"2024", "stable"}},
        {"https://dl.example.com/download/Stable/App.dmg", "https://dl.example.com/download/stable",
         std::nullopt},
        {"https://other.example.com/download/beta/App.dmg",
         "https://dl.example.com/download/stable", std::nullopt},
        {"https://dl.example.com/files/beta/App.dmg", "https://dl.example.com/download/stable",
         std::nullopt},
        {"https://dl.example.com/beta/App.dmg", "https://dl.example.com/stable", std::nullopt},
        {"https://dl.example.com/a/b/beta/App.dmg", "https://dl.example.com/a/stable",
         std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LauncherUpdateChannel::otherChannel(url(row.download), url(row.followed)),
                  row.expected)
            << row.download;
    }
    EXPECT_EQ(LauncherUpdateChannel::channelName("beta2"), "beta");
    EXPECT_EQ(LauncherUpdateChannel::channelName("2024"), "2024");
    EXPECT_EQ(LauncherUpdateChannel::channelName("stäbil-1"), "stäbil");
}

}  // namespace
}  // namespace quellmark
