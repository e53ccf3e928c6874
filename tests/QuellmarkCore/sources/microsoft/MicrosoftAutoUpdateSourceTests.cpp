#include <gtest/gtest.h>

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/sources/microsoft/MAUManifest.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateSource.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftChannelFollow.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftUpdateChannelID.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace quellmark {
namespace {

using Choice = std::optional<SourceChannelPreference>;

TEST(MicrosoftChannelRulesTest, ChannelToReadAndToChoose) {
    struct Case {
        std::optional<std::string_view> autoUpdate;
        Choice choice;
        std::optional<std::string> read;
        std::optional<std::string> choose;
    };
    const auto stable = SourceChannelPreference::stable;
    const auto beta = SourceChannelPreference::beta;
    for (const auto& [autoUpdate, choice, read, choose] : std::vector<Case>{
             {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
             {"Custom", std::nullopt, "Custom", std::nullopt},
             {"InsiderSlow", std::nullopt, "InsiderSlow", std::nullopt},
             {std::nullopt, stable, std::nullopt, std::nullopt},
             {"", stable, "", std::nullopt},
             {"Production", stable, "Production", std::nullopt},
             {"Custom", stable, "Current", "Current"},
             {"InsiderFast", stable, "Current", "Current"},
             {"InsiderFast", beta, "InsiderFast", std::nullopt},
             {"Current", beta, "Beta", "Beta"},
             {"Preview", beta, "Beta", "Beta"},
             {std::nullopt, beta, "Beta", "Beta"},
         }) {
        const auto label = std::string(autoUpdate.value_or("none")) + "/" +
                           (choice ? (*choice == stable ? "stable" : "beta") : "none");
        EXPECT_EQ(MicrosoftChannelFollow::channelToRead(autoUpdate, choice), read) << label;
        EXPECT_EQ(MicrosoftChannelFollow::channelToChoose(read, autoUpdate), choose) << label;
    }
    EXPECT_EQ(MicrosoftChannelFollow::channelToChoose("Preview", "Custom"), "Preview");
    EXPECT_EQ(MicrosoftChannelFollow::channelToChoose("Custom", "Beta"), std::nullopt);
    EXPECT_TRUE(MicrosoftChannelFollow::isAheadOfCurrent("insiderslow"));
    EXPECT_FALSE(MicrosoftChannelFollow::isAheadOfCurrent(std::nullopt));
}

const testing::TestCertificateAuthority& microsoftHostAuthorityForSourceTest() {
    static const testing::TestCertificateAuthority authority(
        std::vector<std::string>{std::string(MAUManifest::manifestHost)});
    return authority;
}

std::string plistForSourceTest(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
}

std::string checkForSourceTest(const std::string& id, const std::string& version, bool versioned) {
    return plistForSourceTest("<dict><key>Application ID</key><string>" + id +
                              "</string><key>Update Version</key><string>" + version +
                              "</string><key>VersionedManifests</key>" +
                              (versioned ? "<true/>" : "<false/>") + "</dict>");
}

std::string manifestForSourceTest(const std::string& version, const std::string& minimumOS) {
    return plistForSourceTest(
        "<array><dict><key>Application ID</key><string>MSWD2019</string>"
        "<key>Update Version</key><string>" +
        version +
        "</string><key>Location</key>"
        "<string>https://res.public.onecdn.static.microsoft/p/Word.pkg</string>"
        "<key>Minimum OS</key><string>" +
        minimumOS +
        "</string><key>UpdaterFileType</key><string>pkg</string>"
        "<key>Title</key><string>Word 16.89.1 (777)</string></dict></array>");
}

class MicrosoftAutoUpdateSourceTest : public ::testing::Test {
  protected:
    MicrosoftAutoUpdateSourceTest() {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = microsoftHostAuthorityForSourceTest().caFile();
        configuration.connectTo.push_back(testing::connectToFor(MAUManifest::manifestHost, server));
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache";
        options.session = std::make_shared<HTTPSession>(configuration);
        client = std::make_shared<CachingHTTPClient>(options);
        app.id = "com.microsoft.Word";
        app.path = Url::fileUrl("/Applications/Microsoft Word.app");
    }

    MicrosoftAutoUpdateSource source(Choice choice) {
        return MicrosoftAutoUpdateSource(
            client,
            [this] {
                MicrosoftAutoUpdateRegistry registry;
                if (registration)
                    registry.byPath[app.path.filePath().string()] = *registration;
                return registry;
            },
            "14.5", [choice](const std::string&) { return choice; });
    }

    std::string folder(std::string_view guid) const {
        return "/mro1cdnstorage/" + std::string(guid) + "/MacAutoupdate/0409MSWD2019";
    }

    std::optional<RemoteRelease> latest(Choice choice = std::nullopt) {
        return source(choice).latestRelease(app, {}, {});
    }

    testing::TestHttpServer server{microsoftHostAuthorityForSourceTest()};
    testing::TempDir dir;
    std::shared_ptr<CachingHTTPClient> client;
    InstalledApp app;
    std::optional<MicrosoftAppRegistration> registration =
        MicrosoftAppRegistration{Url::fileUrl("/Applications/Microsoft Word.app"), "MSWD2019", 1033,
                                 std::nullopt, std::nullopt};
};

TEST_F(MicrosoftAutoUpdateSourceTest, ReadsTheProductionManifestWithoutAChannelOrChoice) {
    const auto base = folder(MicrosoftUpdateChannelID::production);
    server.get(base + "-chk.xml").body(checkForSourceTest("MSWD2019", "16.89.777", false));
    server.get(base + ".xml").body(manifestForSourceTest("16.89.777", "12.0"));
    const auto release = latest();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->latestVersion, "16.89.777");
    EXPECT_EQ(release->minSystemVersion, "12.0");
    EXPECT_EQ(release->versionIsBuildNumber, true);
    EXPECT_EQ(release->stability, ReleaseStability::stable);
    EXPECT_EQ(release->marketingVersion, "16.89.1");
    EXPECT_FALSE(release->microsoftChannelToChoose);
    EXPECT_FALSE(release->downloadURL) << "AutoUpdate installs these itself";
    EXPECT_FALSE(release->isSelfUpdating);
}

TEST_F(MicrosoftAutoUpdateSourceTest, ChoiceOfBetaReadsTheVersionedBetaManifest) {
    registration->channelName = "Current";
    const auto base = folder(MicrosoftUpdateChannelID::beta);
    server.get(base + "-chk.xml").body(checkForSourceTest("MSWD2019", "16.90.800", true));
    server.get(base + "_16.90.800.xml").body(manifestForSourceTest("16.90.800", "12.0"));
    const auto release = latest(SourceChannelPreference::beta);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->latestVersion, "16.90.800");
    EXPECT_EQ(release->stability, ReleaseStability::prerelease);
    EXPECT_EQ(release->microsoftChannelToChoose, "Beta");
    EXPECT_FALSE(release->marketingVersion);
}

TEST_F(MicrosoftAutoUpdateSourceTest, RefusalsAndEmptyAnswers) {
    // Not registered: no request at all (the server fails the test on any).
    registration.reset();
    EXPECT_FALSE(latest());

    registration = MicrosoftAppRegistration{app.path, "MSWD2019", 1033, "Custom", std::nullopt};
    try {
        latest();
        ADD_FAILURE() << "an unknown channel must be named";
    } catch (const MAUManifestError& error) {
        EXPECT_EQ(error, MAUManifestError::unknownChannel("Custom"));
    }

    // With the stable choice the same registration reads Current.
    const auto base = folder(MicrosoftUpdateChannelID::production);
    server.get(base + "-chk.xml").body(checkForSourceTest("XCEL2019", "16.89.777", false));
    try {
        latest(SourceChannelPreference::stable);
        ADD_FAILURE() << "a check document of another application";
    } catch (const MAUManifestError& error) {
        EXPECT_EQ(error, MAUManifestError::invalidManifest());
    }

    server.get(base + "-chk.xml").body(checkForSourceTest("MSWD2019", "16.89.777", false));
    server.get(base + ".xml").body(manifestForSourceTest("16.89.777", "15.0"));
    EXPECT_FALSE(latest(SourceChannelPreference::stable)) << "needs a later macOS";

    server.get(base + ".xml").body(manifestForSourceTest("16.89.777", "14.0"));
    const auto release = latest(SourceChannelPreference::stable);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->microsoftChannelToChoose, "Current");

    registration->lcid = 0;
    EXPECT_FALSE(latest(SourceChannelPreference::stable)) << "no address, no request";
}

}  // namespace
}  // namespace quellmark
