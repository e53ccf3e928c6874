#include "QuellmarkCore/sources/ReasonSentences.hpp"

#include "QuellmarkCore/models/SourceDeclined.hpp"
#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/SparkleSourceError.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/support/Clock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace quellmark {
namespace {

using S = ReasonSentences;
using Credential = GitHubCredential;

// 14:00 UTC is 15:00 in Berlin; ten hours later it is already the next day there.
const Date kNow = *dates::parseIso8601("2024-03-10T14:00:00Z");
const S::DateWording kGerman{"de_DE", "Europe/Berlin"};
const S::DateWording kAmerican{"en_US", "Europe/Berlin"};
constexpr std::int64_t kLaterToday = 3600;
constexpr std::int64_t kTomorrow = 10 * 3600;

TEST(ReasonSentences, LimitEndsWithTheTimeTodayAndTheDateOtherwise) {
    ManualClock clock(kNow);
    EXPECT_EQ(S::limitEnds(std::nullopt, clock.now(), kGerman), std::nullopt);
    EXPECT_EQ(S::limitEnds(kLaterToday, clock.now(), kGerman), "16:00");
    EXPECT_EQ(S::limitEnds(kTomorrow, clock.now(), kGerman), "11.03.24, 01:00");
    EXPECT_EQ(S::limitEnds(kLaterToday, clock.now(), kAmerican), "4:00\u202fPM");
    EXPECT_EQ(S::limitEnds(kTomorrow, clock.now(), kAmerican), "3/11/24, 1:00\u202fAM");
    // The day is the user's: in New York the same moment is still the same day.
    EXPECT_EQ(S::limitEnds(kTomorrow, clock.now(), {"en_GB", "America/New_York"}), "20:00");
}

TEST(ReasonSentences, EverySentence) {
    const std::pair<std::string, std::string> rows[] = {
        {S::appStoreMacPageUnreadable(), "the App Store's Mac page for this app could not be read"},
        {S::httpRateLimited(std::nullopt, kNow, kGerman),
         "the server is limiting requests; try again later"},
        {S::httpRateLimited(kLaterToday, kNow, kGerman),
         "the server is limiting requests until 16:00"},
        {S::httpStatus(401),
         "the server asks for a licence key or sign-in, which Quellmark does not have (it "
         "answered 401)"},
        {S::httpStatus(403), "the server answered 403"},
        {S::httpStatus(10000), "the server answered 10000"},
        {S::gitHubRateLimited(kTomorrow, Credential::anonymous, kNow, kGerman),
         "GitHub's hourly limit for this network is used up until 11.03.24, 01:00; a GitHub token "
         "in Settings, behind Advanced, raises it"},
        {S::gitHubRateLimited(std::nullopt, Credential::anonymous, kNow, kGerman),
         "GitHub's hourly limit for this network is used up; a GitHub token in Settings, behind "
         "Advanced, raises it"},
        {S::gitHubRateLimited(kLaterToday, Credential::token, kNow, kGerman),
         "GitHub's hourly limit for your token is used up until 16:00"},
        {S::gitHubRateLimited(std::nullopt, Credential::token, kNow, kGerman),
         "GitHub's hourly limit for your token is used up; try again later"},
        {S::gitHubRateLimited(kLaterToday, Credential::refused, kNow, kGerman),
         "GitHub did not accept the token saved in Settings"},
        {S::gitHubInvalidRepository(), "the GitHub repository is invalid"},
        {S::gitHubInvalidResponse(), "the GitHub release could not be read"},
        {S::gitHubNoCompatibleAsset(), "no compatible Mac download asset was published"},
        {S::gitHubAmbiguousAssets(), "several download assets matched; none was guessed"},
        {S::electronUnsupportedProvider("s3"), "Electron provider s3 is unsupported"},
        {S::electronFeedNotFound("latest-mac.yml", "https://example.com/u/"),
         "the feed address answered 404 (no latest-mac.yml at https://example.com/u/)"},
        {S::electronNoChannelFile("beta", "beta-mac.yml", "https://example.com/u/"),
         "no channel file for the beta channel (no beta-mac.yml at https://example.com/u/)"},
        {S::electronInvalidConfiguration(), "the Electron update configuration is invalid"},
        {S::feedIsWebPage(), "the feed address answered with a web page instead of a feed"},
        {S::electronNoVersionInFeed(), "the feed could not be parsed (it names no version)"},
        {S::electronNoDownloadInFeed(), "the feed could not be parsed (it names no download)"},
        {S::electronNoAppArchive(), "the feed publishes no zip or dmg archive"},
        {S::electronMalformedDigest(), "the feed's SHA-512 for the download is malformed"},
        {S::electronInsecureDownload(), "the feed's download address is not https"},
        {S::electronAmbiguousAssets(), "the Electron feed had ambiguous Mac assets"},
        {S::manualInvalidOverride(), "the manual source override is invalid"},
        {S::curatedBadSignature(), "the catalog's signature did not verify"},
        {S::curatedBadRule(), "the catalog entry could not be read"},
        {S::curatedNotPublished(), "the catalog is not published yet"},
        {S::sparkleNoCompatibleItems(), "the feed had nothing this Mac can run"},
        {S::sparkleInsecureFeed(),
         "the app's update feed is only served over plain http, which Quellmark does not read"},
        {S::microsoftUnknownChannel("Preview"),
         "this app is on the Preview channel, which Quellmark does not know"},
        {S::microsoftInvalidManifest(), "Microsoft's manifest could not be read"},
        {S::appcastMalformed(), "the feed could not be read"},

        {S::ownFeedOtherLineReason("5.1", "stable", "beta"),
         "the cask downloads from the developer's stable folder, and the app's own update feed "
         "offers 5.1 from its beta folder"},
        {S::ownFeedBuildReason("2.0", "200", "199"),
         "the app's own update feed publishes 2.0 as build 200, not 199"},
        {S::ownFeedNamesReason("2.0"), "the app's own update feed names this release 2.0"},
        {S::ownFeedStableReason("2.0"),
         "the app's own update feed names 2.0 as the newest stable release"},
        {S::ownFeedOlderBuildReason("2.1", "", "900"),
         "the app's own update feed publishes 2.1 as build , older than build 900 on this Mac"},
        {S::ownUpdaterReason("3.0"),
         "the app's own updater installs 3.0 and would put it back over this release"},
        {S::perMacOSReason("4.2", "13"), "the developer's page lists 4.2 for macOS 13"},
        {S::awaitsHomebrewReason("1.4"),
         "Homebrew installed this app and has only 1.4 so far; Quellmark offers the update once "
         "Homebrew has it"},
        {S::ownFeedAppleSiliconReason(),
         "the app's own update feed says this version needs an Apple silicon Mac"},
        {S::demoEditionReason(), "the download is the demo edition"},
        {S::perMacRolloutReason(),
         "the developer rolls each version out in stages, and the app installs it itself when "
         "this Mac's turn comes"},
        {S::installersVersionReason("viber", "Viber", "1.0"),
         "Homebrew's viber cask installs Viber's online installer, and 1.0 is the installer's "
         "version, not Viber's"},
        {S::downloadIsInstalledReason("2.3"),
         "the download is still 2.3, the version already installed"},
        {S::storeNeedsNewerMacOSReason("14.2"), "it needs macOS 14.2"},
        {S::stagedRolloutReason("16.90"),
         "Microsoft is rolling out 16.90 in stages; this Mac has not been reached"},
        {S::appleSiliconOnlyReason(),
         "this build is for Apple silicon only, so it would not open on this Intel Mac"},
    };
    for (const auto& [made, expected] : rows) {
        EXPECT_EQ(made, expected);
    }
}

// Every kind of failure a source can throw today, as the person reads it.
TEST(ReasonSentences, ReasonForEveryKindOfSourceFailure) {
    using GitHub = GitHubSourceErrorKind;
    // What the source's own error says does not matter where its kind has a sentence.
    const auto github = [](GitHub kind, std::optional<std::int64_t> retry = std::nullopt,
                           Credential credential = Credential::anonymous) {
        return std::make_shared<GitHubSourceError>(kind, "raw github text", retry, credential);
    };
    const std::vector<std::pair<std::shared_ptr<std::exception>, std::string>> rows = {
        {std::make_shared<SourceDeclined>("the cask was retired", SourceDeclinedKind::refused,
                                          false),
         "the cask was retired"},
        {std::make_shared<HTTPError>(HTTPError::status(401)), S::httpStatus(401)},
        {std::make_shared<HTTPError>(HTTPError::status(403)), "the server answered 403"},
        {std::make_shared<HTTPError>(HTTPError::rateLimited(kLaterToday)),
         "the server is limiting requests until 16:00"},
        {std::make_shared<HTTPError>(HTTPError::rateLimited(std::nullopt)),
         "the server is limiting requests; try again later"},
        {github(GitHub::rateLimited, kTomorrow),
         "GitHub's hourly limit for this network is used up until 11.03.24, 01:00; a GitHub token "
         "in Settings, behind Advanced, raises it"},
        {github(GitHub::rateLimited, std::nullopt, Credential::token),
         "GitHub's hourly limit for your token is used up; try again later"},
        {github(GitHub::rateLimited, kLaterToday, Credential::refused),
         "GitHub did not accept the token saved in Settings"},
        {github(GitHub::invalidRepository), "the GitHub repository is invalid"},
        {github(GitHub::invalidResponse), "the GitHub release could not be read"},
        {github(GitHub::noCompatibleAsset), "no compatible Mac download asset was published"},
        {github(GitHub::ambiguousAssets), "several download assets matched; none was guessed"},
        {std::make_shared<URLError>(URLErrorKind::timedOut, "Operation timed out after 30001 ms"),
         "The request timed out."},
        {std::make_shared<CuratedFeedError>(CuratedFeedError::badSignature("one byte short")),
         "the catalog's signature did not verify"},
        {std::make_shared<CuratedFeedError>(CuratedFeedError::badRule()),
         "the catalog entry could not be read"},
        {std::make_shared<CuratedFeedError>(CuratedFeedError::notPublished()),
         "the catalog is not published yet"},
        {std::make_shared<SparkleSourceError>(SparkleSourceError::noCompatibleItems()),
         "the feed had nothing this Mac can run"},
        {std::make_shared<SparkleSourceError>(SparkleSourceError::insecureFeed("http only")),
         "the app's update feed is only served over plain http, which Quellmark does not read"},
        {std::make_shared<SparkleSourceError>(SparkleSourceError::webPageNotFeed()),
         "the feed address answered with a web page instead of a feed"},
        // The parser's cause is for the log; the person reads the source's sentence.
        {std::make_shared<AppcastError>(AppcastError::malformed("xmlParseChunk: error 4")),
         "the feed could not be read"},
        // Our other errors give their own sentence; a library's exception text is never shown.
        {std::make_shared<QuellmarkError>("the feed is empty"), "the feed is empty"},
        {std::make_shared<std::out_of_range>("basic_string::substr: __pos (which is 9)"),
         S::unexpectedFailure()},
        {std::make_shared<std::runtime_error>(""), S::unexpectedFailure()},
    };
    for (const auto& [error, expected] : rows) {
        EXPECT_EQ(S::reason(*error, kNow, kGerman), expected) << typeid(*error).name();
    }
}

}  // namespace
}  // namespace quellmark
