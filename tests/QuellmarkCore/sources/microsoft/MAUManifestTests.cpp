#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/sources/microsoft/MAUManifest.hpp"

namespace quellmark {
namespace {

std::string plistDocumentForManifestTest(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
}

std::string packageForManifestTest(
    const std::string& extra,
    const std::string& location = "https://res.public.onecdn.static.microsoft/p/Word.pkg") {
    return "<dict><key>Application ID</key><string>MSWD2019</string>"
           "<key>Update Version</key><string>16.89.24090815</string>"
           "<key>Location</key><string>" +
           location + "</string>" + extra + "</dict>";
}

MAUManifestEntry fullPackageForManifestTest(std::string version, std::int64_t order) {
    MAUManifestEntry entry;
    entry.applicationID = "MSWD2019";
    entry.updateVersion = std::move(version);
    entry.location = *Url::parse("https://res.public.onecdn.static.microsoft/p/Word.pkg");
    entry.minimumOS = "12.0";
    entry.order = order;
    entry.updaterFileType = "pkg";
    return entry;
}

TEST(MAUManifestTest, AddressesCarryChannelLanguageAndIdentifier) {
    const std::string guid = "C1297A47-86C4-4C1F-97FA-950631F94777";
    EXPECT_EQ(MAUManifest::checkURL("MSWD2019", 255, guid)->string(),
              "https://res.public.onecdn.static.microsoft/mro1cdnstorage/" + guid +
                  "/MacAutoupdate/00ffMSWD2019-chk.xml");
    EXPECT_EQ(MAUManifest::manifestURL("MSWD2019", 1033, guid, std::nullopt)->lastPathComponent(),
              "0409MSWD2019.xml");
    EXPECT_EQ(MAUManifest::manifestURL("MSWD2019", 255, guid, "16.89.777")->lastPathComponent(),
              "00ffMSWD2019_16.89.777.xml");

    struct Refused {
        std::string id;
        int lcid;
        std::string version;
    };
    for (const auto& [id, lcid, version] : std::vector<Refused>{
             {"MSWD2019", 0, "1.0"},
             {"MSWD2019", 65536, "1.0"},
             {"", 1033, "1.0"},
             {"MS/WD", 1033, "1.0"},
             {"MS..WD", 1033, "1.0"},
             {"MSWD?x", 1033, "1.0"},
             {"MSWD2019", 1033, "16.89 777"},
             {"MSWD2019", 1033, "16..89"},
         }) {
        EXPECT_FALSE(MAUManifest::manifestURL(id, lcid, guid, version)) << id << lcid << version;
    }
    EXPECT_FALSE(MAUManifest::checkURL("MSWD2019", 1033, "C1297A47/../x"));
    EXPECT_TRUE(MAUManifest::checkURL("Wörd-2019.x", 65535, guid));
}

TEST(MAUManifestTest, CheckDocumentIsReadOrRefused) {
    const auto check = MAUManifest::parseCheck(plistDocumentForManifestTest(
        "<dict><key>Application ID</key><string>MSWD2019</string><key>Update Version</key>"
        "<string>16.89.777</string><key>VersionedManifests</key><true/></dict>"));
    EXPECT_EQ(check, (MAUCheck{"MSWD2019", "16.89.777", true}));

    const auto plain = MAUManifest::parseCheck(plistDocumentForManifestTest(
        "<dict><key>Application ID</key><string></string><key>Update Version</key>"
        "<string>1.2</string><key>VersionedManifests</key><string>YES</string></dict>"));
    EXPECT_FALSE(plain.versionedManifests);

    for (const std::string& bad : {
             std::string("not a property list"),
             plistDocumentForManifestTest("<array/>"),
             plistDocumentForManifestTest("<dict><key>Application ID</key><string>A</string>"
                                          "<key>Update Version</key><string></string></dict>"),
             plistDocumentForManifestTest("<dict><key>Update Version</key><string>1</string>"
                                          "</dict>"),
         }) {
        try {
            MAUManifest::parseCheck(bad);
            ADD_FAILURE() << bad;
        } catch (const MAUManifestError& error) {
            EXPECT_EQ(error, MAUManifestError::invalidManifest());
        }
    }
}

TEST(MAUManifestTest, EntriesFillTheirDefaultsAndDropUnusableOnes) {
    const auto entries = MAUManifest::parseEntries(plistDocumentForManifestTest(
        "<array>" +
        packageForManifestTest("<key>Minimum OS</key><string>12.0</string>"
                               "<key>Minimum OS Version</key><string>11.0</string>"
                               "<key>Size</key><integer>3</integer>"
                               "<key>UpdaterFileType</key><string>PKG</string>"
                               "<key>Title</key><string>Word 16.89 (24090815)</string>"
                               "<key>app specific update filter</key><dict>"
                               "<key>OfficeActivationLicense</key><array><string>VL</string>"
                               "</array></dict>") +
        packageForManifestTest("<key>Minimum OS Version</key><string>11.0</string>"
                               "<key>Baseline Version</key><string>16.88</string>"
                               "<key>Payload</key><string>delta.pkg</string>"
                               "<key>RelativeDictionaryOrder</key><integer>4</integer>"
                               "<key>Size</key><integer>9223372036854775807</integer>") +
        packageForManifestTest("") +  // no minimum OS
        packageForManifestTest("<key>Minimum OS</key><string>12.0</string>",
                               "http://res.public.onecdn.static.microsoft/p/Word.pkg") +
        packageForManifestTest("<key>Minimum OS</key><string>12.0</string>",
                               "https://evil.example.com/Word.pkg") +
        packageForManifestTest("<key>Minimum OS</key><string>12.0</string>",
                               "//res.public.onecdn.static.microsoft/Word.pkg") +
        packageForManifestTest("<key>Minimum OS</key><string>12.0</string>",
                               "https://a_b.onecdn.static.microsoft/Word.pkg") +
        "</array>"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].minimumOS, "12.0");
    EXPECT_EQ(entries[0].sizeBytes, 3072);
    EXPECT_EQ(entries[0].updaterFileType, "pkg");
    EXPECT_EQ(entries[0].payload, "Word.pkg");
    EXPECT_EQ(entries[0].order, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(entries[0].licenseFilter, (std::vector<std::string>{"VL"}));
    EXPECT_FALSE(entries[0].baselineVersion);
    EXPECT_EQ(entries[1].minimumOS, "11.0");
    EXPECT_EQ(entries[1].baselineVersion, "16.88");
    EXPECT_EQ(entries[1].payload, "delta.pkg");
    EXPECT_EQ(entries[1].order, 4);
    EXPECT_EQ(entries[1].sizeBytes, 0) << "a size that overflows in bytes is unknown";
    EXPECT_EQ(entries[1].title, "");
    EXPECT_FALSE(entries[1].licenseFilter);

    for (const std::string& bad : {
             plistDocumentForManifestTest("<dict/>"),
             plistDocumentForManifestTest("<array><string>x</string></array>"),
             plistDocumentForManifestTest("<array><dict><key>Application ID</key><string>A"
                                          "</string><key>Update Version</key><string>1</string>"
                                          "<key>Minimum OS</key><string>12</string></dict>"
                                          "</array>"),
             std::string("garbage"),
         }) {
        try {
            MAUManifest::parseEntries(bad);
            ADD_FAILURE() << bad;
        } catch (const MAUManifestError& error) {
            EXPECT_EQ(error.kind(), MAUManifestError::Kind::invalidManifest);
        }
    }
}

TEST(MAUManifestTest, PayloadHostsAreMicrosoftsOnly) {
    const std::vector<std::pair<std::optional<std::string_view>, bool>> cases = {
        {"res.public.onecdn.static.microsoft", true},
        {"RES.Public.OneCDN.static.microsoft", true},
        {"onecdn.static.microsoft", true},
        {"officecdnmac.microsoft.com", true},
        {"static.microsoft", false},
        {"evilonecdn.static.microsoft", false},
        {"onecdn.static.microsoft.evil.com", false},
        {"a..onecdn.static.microsoft", false},
        {".onecdn.static.microsoft", false},
        {"onecdn.static.microsoft.", false},
        {"a_b.onecdn.static.microsoft", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [host, accepted] : cases) {
        EXPECT_EQ(MAUManifest::isPayloadHost(host), accepted) << host.value_or("none");
    }
}

TEST(MAUManifestTest, NewestInstallableIsTheFirstOrderedFullPackageThisMacCanRun) {
    auto lowOrder = fullPackageForManifestTest("16.88.1", 0);
    auto highOrder = fullPackageForManifestTest("16.90.1", 1);
    EXPECT_EQ(
        MAUManifest::newestInstallable({highOrder, lowOrder}, "MSWD2019", "14.0", std::nullopt),
        lowOrder);

    auto older = fullPackageForManifestTest("16.88.1", 3);
    auto newer = fullPackageForManifestTest("16.89.1", 3);
    auto unordered = fullPackageForManifestTest("17.0.0", std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(
        MAUManifest::newestInstallable({older, unordered, newer}, "MSWD2019", "14.0", std::nullopt),
        newer);
    auto twin = newer;
    twin.payload = "second.pkg";
    EXPECT_EQ(
        MAUManifest::newestInstallable({newer, twin}, "MSWD2019", "14.0", std::nullopt)->payload,
        newer.payload);

    auto delta = fullPackageForManifestTest("16.90.1", 0);
    delta.baselineVersion = "16.89.1";
    auto app = fullPackageForManifestTest("16.90.1", 0);
    app.updaterFileType = "app";
    auto otherApp = fullPackageForManifestTest("16.90.1", 0);
    otherApp.applicationID = "XCEL2019";
    auto needsLater = fullPackageForManifestTest("16.90.1", 0);
    needsLater.minimumOS = "15.1";
    EXPECT_FALSE(MAUManifest::newestInstallable({delta, app, otherApp, needsLater}, "MSWD2019",
                                                "15.0", std::nullopt));
    EXPECT_EQ(MAUManifest::newestInstallable({needsLater}, "MSWD2019", "15.1", std::nullopt),
              needsLater);

    auto forVolume = fullPackageForManifestTest("16.91.1", 0);
    forVolume.licenseFilter = std::vector<std::string>{"VL"};
    auto forAll = fullPackageForManifestTest("16.90.1", 1);
    EXPECT_EQ(MAUManifest::newestInstallable({forVolume, forAll}, "MSWD2019", "14.0", "Retail"),
              forAll);
    EXPECT_EQ(MAUManifest::newestInstallable({forVolume, forAll}, "MSWD2019", "14.0", "VL"),
              forVolume);
    EXPECT_EQ(MAUManifest::newestInstallable({forVolume, forAll}, "MSWD2019", "14.0", std::nullopt),
              forVolume);
}

TEST(MAUManifestTest, MarketingVersionComesFromAMatchingTitle) {
    struct Case {
        std::string title;
        std::string updateVersion;
        std::optional<std::string> expected;
    };
    for (const auto& [title, updateVersion, expected] : std::vector<Case>{
             {"Word 16.89.1 (777)", "16.89.777", "16.89.1"},
             {"Word 16.89.1 (777)  \t", "16.89.777", "16.89.1"},
             {"Word 16.89.1 (777)", "16.88.777", std::nullopt},
             {"Word 16.89.1 (777)", "16.89.778", std::nullopt},
             {"Word (777)", "16.89.777", std::nullopt},
             {"Word 16.89.1 (777)", "16.89", std::nullopt},
             {"Word 16.89.1", "16.89.777", std::nullopt},
             {"Word 16.x (777)", "16.89.777", std::nullopt},
             {"(777)", "16.89.777", std::nullopt},
         }) {
        EXPECT_EQ(MAUManifest::marketingVersion(title, updateVersion), expected) << title;
    }
    auto entry = fullPackageForManifestTest("16.89.777", 0);
    entry.title = "Word 16.89.1 (777)";
    EXPECT_EQ(entry.marketingVersion(), "16.89.1");
}

}  // namespace
}  // namespace quellmark
