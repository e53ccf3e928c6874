// Build ID, channel and locale of Mozilla-family bundles, read from real files in a fixture bundle.
#include "QuellmarkCore/models/GeckoBuildID.hpp"
#include "QuellmarkCore/models/MozillaChannel.hpp"
#include "QuellmarkCore/models/MozillaLocale.hpp"

#include "tests/QuellmarkCore/models/BinaryFixtures.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using OptString = std::optional<std::string>;

TEST(GeckoBuildID, ParsesTheAppSection) {
    struct Case {
        const char* label;
        std::string ini;
        OptString expected;
    };
    const std::vector<Case> cases = {
        {"app section", "[App]\nVendor=Mozilla\nBuildID=20240115093000\n", "20240115093000"},
        {"section name in any case, CR LF lines", "[aPP]\r\nBuildID=20240115093000\r\n",
         "20240115093000"},
        {"value trimmed", "[App]\nBuildID= 20240115093000 \n", "20240115093000"},
        {"line trimmed", "[App]\n\t BuildID=20240115093000\n", "20240115093000"},
        {"other section", "[Build]\nBuildID=20240115093000\n", std::nullopt},
        {"thirteen digits", "[App]\nBuildID=2024011509300\n", std::nullopt},
        {"first line decides", "[App]\nBuildID=x\nBuildID=20240115093000\n", std::nullopt},
        {"key case matters", "[App]\nbuildid=20240115093000\n", std::nullopt},
        {"space before equals", "[App]\nBuildID =20240115093000\n", std::nullopt},
        {"before any section", "BuildID=20240115093000\n[App]\nName=Firefox\n", std::nullopt},
        {"later app section", "[Gecko]\nBuildID=1\n[App]\nBuildID=20240115093000",
         "20240115093000"},
        {"paragraph separator breaks lines", "[App]\u2029BuildID=20240115093000\u2028x",
         "20240115093000"},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GeckoBuildID::parse(c.ini), c.expected) << c.label;
    }
}

TEST(GeckoBuildID, ShapeAndInstalledBuild) {
    EXPECT_TRUE(GeckoBuildID::hasShape("20240115093000"));
    for (const char* text : {"2024011509300a", " 20240115093000", "2024011509300",
                             "\uFF12\uFF10\uFF12\uFF14\uFF10\uFF11\uFF11\uFF15\uFF10\uFF19\uFF13"
                             "\uFF10\uFF10\uFF10"}) {
        EXPECT_FALSE(GeckoBuildID::hasShape(text)) << text;
    }

    int asked = 0;
    const auto stated = [&](OptString value) {
        return [&asked, value]() -> OptString {
            ++asked;
            return value;
        };
    };
    EXPECT_EQ(GeckoBuildID::installedBuild("133.0", stated("20240115093000"), "20240201000000"),
              "20240115093000");
    EXPECT_EQ(GeckoBuildID::installedBuild("133.0", stated("20240115093000"), " 20240201000000 "),
              "20240115093000");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(GeckoBuildID::installedBuild("133.0", stated("20240115093000"), "133.1"), "133.0");
    EXPECT_EQ(GeckoBuildID::installedBuild("133.0", stated("20240115093000"), std::nullopt),
              "133.0");
    EXPECT_EQ(asked, 2);  // not asked unless the other side is a build ID
    EXPECT_EQ(GeckoBuildID::installedBuild("133.0", stated(std::nullopt), "20240201000000"),
              "133.0");
    EXPECT_EQ(GeckoBuildID::installedBuild("133.0", stated(" 20240115093000"), "20240201000000"),
              "133.0");
}

TEST(GeckoBuildID, ReadsTheBundleFileUnderItsLimit) {
    testing::TempDir dir;
    const auto bundle = dir / "Firefox.app";
    EXPECT_EQ(GeckoBuildID::read(bundle), std::nullopt);
    const std::string ini = "[App]\nBuildID=20240115093000\n";
    dir.write("Firefox.app/Contents/Resources/application.ini", ini);
    EXPECT_EQ(GeckoBuildID::read(bundle), "20240115093000");
    dir.write("Firefox.app/Contents/Resources/application.ini",
              ini + std::string(65'536 - ini.size() + 1, '#'));
    EXPECT_EQ(GeckoBuildID::read(bundle), std::nullopt);
}

std::string channelBinary(const std::vector<std::vector<std::string>>& slices) {
    std::vector<std::string> images;
    for (const auto& strings : slices) {
        fixtures::Image image;
        fixtures::Image::Section section;
        for (const auto& s : strings) {
            section.bytes += s + std::string(1, '\0');
        }
        image.segments.push_back({"__TEXT", {section}, std::nullopt});
        images.push_back(image.build());
    }
    return images.size() == 1 ? images[0] : fixtures::fat(images, true);
}

TEST(MozillaChannel, ReadsTheChannelFromTheBinary) {
    struct Case {
        const char* label;
        std::vector<std::vector<std::string>> slices;
        OptString expected;
    };
    const std::vector<Case> cases = {
        {"both slices esr", {{"esr", "app.update.channel"}, {"x", "esr"}}, "esr"},
        {"thin", {{"release", "release"}}, "release"},
        {"two words in a slice", {{"release", "beta"}}, std::nullopt},
        {"slices disagree", {{"beta"}, {"esr"}}, std::nullopt},
        {"no word", {{"Release", "betas"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto bytes = channelBinary(c.slices);
        EXPECT_EQ(MozillaChannel::channelInPrefsBinary(
                      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
                  c.expected)
            << c.label;
    }
}

TEST(MozillaChannel, ReadsThePrefsFile) {
    const std::vector<std::pair<std::string, OptString>> cases = {
        {"pref(\"app.update.channel\", \"Beta\");", "beta"},
        {"pref(\"app.update.channel\",\"release-cck-acme\");", "release-cck-acme"},
        {"// pref(\"other\", \"x\");\npref(\"app.update.channel\" ,\n \"esr\");", "esr"},
        {"pref(\"app.update.channel\", \"1beta\");", std::nullopt},
        {"pref(\"app.update.channelx\", \"beta\");", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(MozillaChannel::channelInPrefsFile(text), expected) << text;
    }
}

TEST(MozillaChannel, BinaryFirstThenPrefsFile) {
    testing::TempDir dir;
    const auto bundle = dir / "Firefox.app";
    const std::string binaryPath =
        "Firefox.app/Contents/Frameworks/ChannelPrefs.framework/ChannelPrefs";
    const std::string prefsPath = "Firefox.app/Contents/Resources/defaults/pref/channel-prefs.js";
    EXPECT_EQ(MozillaChannel::declared(bundle), std::nullopt);

    dir.write(prefsPath, "pref(\"app.update.channel\", \"beta\");\n");
    EXPECT_EQ(MozillaChannel::declared(bundle), "beta");
    dir.write(binaryPath, channelBinary({{"esr"}, {"esr"}}));
    EXPECT_EQ(MozillaChannel::declared(bundle), "esr");
    dir.write(binaryPath, channelBinary({{"release", "beta"}}));  // undecided: the file decides
    EXPECT_EQ(MozillaChannel::declared(bundle), "beta");
    dir.write(binaryPath, "not a Mach-O file");
    EXPECT_EQ(MozillaChannel::declared(bundle), "beta");
}

TEST(MozillaLocale, FirstRootWithTextDecides) {
    testing::TempDir dir;
    const auto bundle = dir / "Firefox.app";
    const auto omni = [&](const std::string& root, const std::string& locale) {
        fixtures::ZipSpec zip;
        zip.entries.push_back(fixtures::entry("default.locale", locale, 8));
        dir.write("Firefox.app/" + root + "/omni.ja", zip.build());
    };
    EXPECT_EQ(MozillaLocale::declared(bundle), std::nullopt);

    omni("Contents/Resources", "de\n");
    EXPECT_EQ(MozillaLocale::declared(bundle), "de");
    dir.write("Firefox.app/Contents/Resources/default.locale", "fr\n");
    EXPECT_EQ(MozillaLocale::declared(bundle), "fr");  // the file before the archive

    dir.write("Firefox.app/Contents/Resources/browser/default.locale", " \n\t\n");
    EXPECT_EQ(MozillaLocale::declared(bundle), "fr");  // blank: the next root
    dir.write("Firefox.app/Contents/Resources/browser/default.locale", "en-US\n");
    EXPECT_EQ(MozillaLocale::declared(bundle), "en-US");
    dir.write("Firefox.app/Contents/Resources/browser/default.locale", "english\n");
    EXPECT_EQ(MozillaLocale::declared(bundle), std::nullopt);  // decided, and no code

    // 65 bytes is not read; the same root's archive answers.
    dir.write("Firefox.app/Contents/Resources/browser/default.locale", "ja" + std::string(63, ' '));
    omni("Contents/Resources/browser", "ja-JP-mac");
    EXPECT_EQ(MozillaLocale::declared(bundle), "ja-JP-mac");
    EXPECT_EQ(MozillaLocale::homebrewLanguage(bundle, MozillaLocale::declared), "ja-JP");
    EXPECT_EQ(MozillaLocale::homebrewLanguage(
                  bundle, [](const std::filesystem::path&) -> OptString { return std::nullopt; }),
              std::nullopt);
}

TEST(MozillaLocale, CodesAndHomebrewLanguages) {
    const std::vector<std::pair<std::string, OptString>> codes = {
        {" en-US\n", "en-US"},
        {"EN-us", "EN-us"},
        {"zh-Hant-TW", "zh-Hant-TW"},
        {"english", std::nullopt},
        {"e", std::nullopt},
        {"en_US", std::nullopt},
        {"en-", std::nullopt},
        {"en-123456789", std::nullopt},
        {"ab-cdefgh-ijklmnop-qrstuvwx", "ab-cdefgh-ijklmnop-qrstuvwx"},
        {"ab-cdefgh-ijklmnop-qrstuvwx-yzabcdef", std::nullopt},  // 36 bytes
    };
    for (const auto& [text, expected] : codes) {
        EXPECT_EQ(MozillaLocale::code(text), expected) << text;
    }

    const std::vector<std::pair<std::string, OptString>> languages = {
        {"en-US", "en-US"},      {"EN-us", "en-US"},      {"zh-hant-tw", "zh-Hant-TW"},
        {"es-419", "es-419"},    {"ja-JP-mac", "ja-JP"},  {"de-1996", "de"},
        {"x-foo", std::nullopt}, {"e1-US", std::nullopt}, {"fr", "fr"},
        {"sr-Latn", "sr-Latn"},  {"", std::nullopt},      {"en--US", "en"},
    };
    for (const auto& [text, expected] : languages) {
        EXPECT_EQ(MozillaLocale::homebrewLanguage(text), expected) << text;
    }
}

}  // namespace
}  // namespace quellmark
