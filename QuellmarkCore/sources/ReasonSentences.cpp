#include "QuellmarkCore/sources/ReasonSentences.hpp"

#include "QuellmarkCore/models/SourceDeclined.hpp"
#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/SparkleSourceError.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <chrono>
#include <memory>

namespace quellmark {
namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const auto part : parts) {
        text += part;
    }
    return tr(text);
}

UDate toUDate(Date date) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

std::unique_ptr<icu::TimeZone> timeZoneFor(const ReasonSentences::DateWording& wording) {
    if (wording.timeZone.empty()) {
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    }
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(wording.timeZone)));
}

icu::Locale localeFor(const ReasonSentences::DateWording& wording) {
    return wording.locale.empty() ? icu::Locale::getDefault() : icu::Locale(wording.locale.c_str());
}

/// The date fields of a moment in the given zone, to tell whether two moments share a day.
std::optional<std::array<int, 3>> dayOf(UDate moment, const icu::TimeZone& zone,
                                        const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, locale, status));
    if (U_FAILURE(status) || !calendar) {
        return std::nullopt;
    }
    calendar->setTime(moment, status);
    const int era = calendar->get(UCAL_ERA, status);
    const int year = calendar->get(UCAL_YEAR, status);
    const int day = calendar->get(UCAL_DAY_OF_YEAR, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return std::array<int, 3>{era, year, day};
}

// The wording of each source error kind, by its case.
std::string gitHubSentence(const GitHubSourceError& error, Date now,
                           const ReasonSentences::DateWording& wording) {
    using S = ReasonSentences;
    switch (error.kind()) {
        case GitHubSourceErrorKind::rateLimited:
            return S::gitHubRateLimited(error.retryAfterSeconds(), error.credential(), now,
                                        wording);
        case GitHubSourceErrorKind::invalidRepository:
            return S::gitHubInvalidRepository();
        case GitHubSourceErrorKind::invalidResponse:
            return S::gitHubInvalidResponse();
        case GitHubSourceErrorKind::noCompatibleAsset:
            return S::gitHubNoCompatibleAsset();
        case GitHubSourceErrorKind::ambiguousAssets:
            return S::gitHubAmbiguousAssets();
    }
    return error.what();
}

std::string curatedSentence(const CuratedFeedError& error) {
    using S = ReasonSentences;
    switch (error.kind()) {
        case CuratedFeedErrorKind::badSignature:
            return S::curatedBadSignature();
        case CuratedFeedErrorKind::badRule:
            return S::curatedBadRule();
        case CuratedFeedErrorKind::notPublished:
            return S::curatedNotPublished();
    }
    return error.what();
}

std::string sparkleSentence(const SparkleSourceError& error) {
    using S = ReasonSentences;
    switch (error.kind()) {
        case SparkleSourceErrorKind::noCompatibleItems:
            return S::sparkleNoCompatibleItems();
        case SparkleSourceErrorKind::insecureFeed:
            return S::sparkleInsecureFeed();
        case SparkleSourceErrorKind::webPageNotFeed:
            return S::feedIsWebPage();
    }
    return error.what();
}

}  // namespace

// --- Why a source failed ---

std::string ReasonSentences::reason(const std::exception& error, Date now,
                                    const DateWording& wording) {
    // Tried in this order; the first kind that matches decides.
    if (const auto* declined = dynamic_cast<const SourceDeclined*>(&error)) {
        return declined->reason();
    }
    if (const auto* http = dynamic_cast<const HTTPError*>(&error)) {
        if (http->kind() == HTTPErrorKind::rateLimited) {
            return httpRateLimited(http->retryAfterSeconds(), now, wording);
        }
        return httpStatus(http->statusCode());
    }
    if (const auto* github = dynamic_cast<const GitHubSourceError*>(&error)) {
        return gitHubSentence(*github, now, wording);
    }
    if (const auto* transport = dynamic_cast<const URLError*>(&error)) {
        Log::engine().info("a source's request failed: {}", transport->what());
        return urlErrorDescription(transport->kind());
    }
    if (const auto* curated = dynamic_cast<const CuratedFeedError*>(&error)) {
        return curatedSentence(*curated);
    }
    if (const auto* sparkle = dynamic_cast<const SparkleSourceError*>(&error)) {
        return sparkleSentence(*sparkle);
    }
    if (dynamic_cast<const AppcastError*>(&error) != nullptr) {
        return appcastMalformed();
    }
    // Any other error of ours speaks for itself: it carries its shown sentence. A library's
    // exception text (std::out_of_range and the like) is written for programmers, so it goes to
    // the log and the person reads our own sentence.
    const std::string_view description = error.what();
    if (dynamic_cast<const QuellmarkError*>(&error) == nullptr) {
        Log::engine().info("a source failed with an unexpected error: {}", description);
        return unexpectedFailure();
    }
    return description.empty() ? unexpectedFailure() : std::string(description);
}

std::optional<std::string> ReasonSentences::limitEnds(std::optional<std::int64_t> afterSeconds,
                                                      Date now, const DateWording& wording) {
    if (!afterSeconds) {
        return std::nullopt;
    }
    const Date end = now + std::chrono::seconds(*afterSeconds);
    const auto zone = timeZoneFor(wording);
    const icu::Locale locale = localeFor(wording);
    const auto today = dayOf(toUDate(now), *zone, locale);
    const bool sameDay = today && today == dayOf(toUDate(end), *zone, locale);
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        sameDay ? icu::DateFormat::kNone : icu::DateFormat::kShort, icu::DateFormat::kShort,
        locale));
    if (!format) {
        return std::nullopt;
    }
    format->setTimeZone(*zone);
    icu::UnicodeString text;
    format->format(toUDate(end), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

std::string ReasonSentences::appStoreMacPageUnreadable() {
    return tr("the App Store's Mac page for this app could not be read");
}

std::string ReasonSentences::storeSourceUnavailable() {
    return tr("asking the App Store is not available yet");
}

std::string ReasonSentences::httpRateLimited(std::optional<std::int64_t> retryAfterSeconds,
                                             Date now, const DateWording& wording) {
    const auto until = limitEnds(retryAfterSeconds, now, wording);
    if (!until) {
        return tr("the server is limiting requests; try again later");
    }
    return joined({"the server is limiting requests until ", *until});
}

std::string ReasonSentences::httpStatus(std::int64_t code) {
    if (code == 401) {
        return tr(
            "the server asks for a licence key or sign-in, which Quellmark does not have "
            "(it answered 401)");
    }
    return joined({"the server answered ", std::to_string(code)});
}

std::string ReasonSentences::urlErrorDescription(URLErrorKind kind) {
    switch (kind) {
        case URLErrorKind::cannotConnectToHost:
            return tr("Could not connect to the server.");
        case URLErrorKind::networkConnectionLost:
            return tr("The network connection was lost.");
        case URLErrorKind::timedOut:
            return tr("The request timed out.");
        case URLErrorKind::dnsLookupFailed:
        case URLErrorKind::cannotFindHost:
            return tr("No server with that name could be found.");
        case URLErrorKind::unsupportedURL:
            return tr("The address is not supported.");
        case URLErrorKind::resourceUnavailable:
            return tr("The resource is unavailable.");
        case URLErrorKind::dataLengthExceedsMaximum:
            return tr("The answer is larger than allowed.");
        case URLErrorKind::secureConnectionFailed:
            return tr("A secure connection to the server could not be made.");
        case URLErrorKind::serverCertificateUntrusted:
            return tr("The server's certificate is not trusted.");
        case URLErrorKind::tooManyRedirects:
            return tr("The server redirected too many times.");
        case URLErrorKind::badServerResponse:
            return tr("The server's answer could not be read.");
        case URLErrorKind::unknown:
            break;
    }
    return tr("The network request failed.");
}

std::string ReasonSentences::gitHubRateLimited(std::optional<std::int64_t> retryAfterSeconds,
                                               GitHubCredential credential, Date now,
                                               const DateWording& wording) {
    switch (credential) {
        case GitHubCredential::refused:
            return tr("GitHub did not accept the token saved in Settings");
        case GitHubCredential::token: {
            const auto until = limitEnds(retryAfterSeconds, now, wording);
            if (!until) {
                return tr("GitHub's hourly limit for your token is used up; try again later");
            }
            return joined({"GitHub's hourly limit for your token is used up until ", *until});
        }
        case GitHubCredential::anonymous:
            break;
    }
    const auto until = limitEnds(retryAfterSeconds, now, wording);
    if (!until) {
        return tr(
            "GitHub's hourly limit for this network is used up; a GitHub token in Settings, "
            "behind Advanced, raises it");
    }
    return joined({"GitHub's hourly limit for this network is used up until ", *until,
                   "; a GitHub token in Settings, behind Advanced, raises it"});
}

std::string ReasonSentences::gitHubInvalidRepository() {
    return tr("the GitHub repository is invalid");
}
std::string ReasonSentences::gitHubInvalidResponse() {
    return tr("the GitHub release could not be read");
}
std::string ReasonSentences::gitHubNoCompatibleAsset() {
    return tr("no compatible Mac download asset was published");
}
std::string ReasonSentences::gitHubAmbiguousAssets() {
    return tr("several download assets matched; none was guessed");
}

std::string ReasonSentences::electronUnsupportedProvider(std::string_view provider) {
    return joined({"Electron provider ", provider, " is unsupported"});
}
std::string ReasonSentences::electronFeedNotFound(std::string_view file, std::string_view address) {
    return joined({"the feed address answered 404 (no ", file, " at ", address, ")"});
}
std::string ReasonSentences::electronNoChannelFile(std::string_view channel, std::string_view file,
                                                   std::string_view address) {
    return joined(
        {"no channel file for the ", channel, " channel (no ", file, " at ", address, ")"});
}
std::string ReasonSentences::electronInvalidConfiguration() {
    return tr("the Electron update configuration is invalid");
}
std::string ReasonSentences::feedIsWebPage() {
    return tr("the feed address answered with a web page instead of a feed");
}
std::string ReasonSentences::electronNoVersionInFeed() {
    return tr("the feed could not be parsed (it names no version)");
}
std::string ReasonSentences::electronNoDownloadInFeed() {
    return tr("the feed could not be parsed (it names no download)");
}
std::string ReasonSentences::electronNoAppArchive() {
    return tr("the feed publishes no zip or dmg archive");
}
std::string ReasonSentences::electronMalformedDigest() {
    return tr("the feed's SHA-512 for the download is malformed");
}
std::string ReasonSentences::electronInsecureDownload() {
    return tr("the feed's download address is not https");
}
std::string ReasonSentences::electronAmbiguousAssets() {
    return tr("the Electron feed had ambiguous Mac assets");
}

std::string ReasonSentences::manualInvalidOverride() {
    return tr("the manual source override is invalid");
}
std::string ReasonSentences::curatedBadSignature() {
    return tr("the catalog's signature did not verify");
}
std::string ReasonSentences::curatedBadRule() {
    return tr("the catalog entry could not be read");
}
std::string ReasonSentences::curatedNotPublished() {
    return tr("the catalog is not published yet");
}
std::string ReasonSentences::sparkleNoCompatibleItems() {
    return tr("the feed had nothing this Mac can run");
}
std::string ReasonSentences::sparkleInsecureFeed() {
    return tr(
        "the app's update feed is only served over plain http, which Quellmark does not "
        "read");
}
std::string ReasonSentences::microsoftUnknownChannel(std::string_view channel) {
    return joined({"this app is on the ", channel, " channel, which Quellmark does not know"});
}
std::string ReasonSentences::microsoftInvalidManifest() {
    return tr("Microsoft's manifest could not be read");
}
std::string ReasonSentences::appcastMalformed() {
    return tr("the feed could not be read");
}
std::string ReasonSentences::unexpectedFailure() {
    return tr("the source failed unexpectedly; Quellmark tries again at the next check");
}

// --- Why a release is withheld ---

std::string ReasonSentences::ownFeedOtherLineReason(std::string_view version,
                                                    std::string_view caskFolder,
                                                    std::string_view feedFolder) {
    return joined({"the cask downloads from the developer's ", caskFolder,
                   " folder, and the app's own update feed offers ", version, " from its ",
                   feedFolder, " folder"});
}
std::string ReasonSentences::ownFeedBuildReason(std::string_view version,
                                                std::string_view feedBuild,
                                                std::string_view caskBuild) {
    return joined({"the app's own update feed publishes ", version, " as build ", feedBuild,
                   ", not ", caskBuild});
}
std::string ReasonSentences::ownFeedNamesReason(std::string_view version) {
    return joined({"the app's own update feed names this release ", version});
}
std::string ReasonSentences::ownFeedStableReason(std::string_view version) {
    return joined({"the app's own update feed names ", version, " as the newest stable release"});
}
std::string ReasonSentences::ownFeedOlderBuildReason(std::string_view version,
                                                     std::string_view feedBuild,
                                                     std::string_view installedBuild) {
    return joined({"the app's own update feed publishes ", version, " as build ", feedBuild,
                   ", older than build ", installedBuild, " on this Mac"});
}
std::string ReasonSentences::ownUpdaterReason(std::string_view version) {
    return joined(
        {"the app's own updater installs ", version, " and would put it back over this release"});
}
std::string ReasonSentences::perMacOSReason(std::string_view version, std::string_view major) {
    return joined({"the developer's page lists ", version, " for macOS ", major});
}
std::string ReasonSentences::awaitsHomebrewReason(std::string_view version) {
    return joined({"Homebrew installed this app and has only ", version,
                   " so far; Quellmark offers the update once Homebrew has it"});
}
std::string ReasonSentences::ownFeedAppleSiliconReason() {
    return tr("the app's own update feed says this version needs an Apple silicon Mac");
}
std::string ReasonSentences::demoEditionReason() {
    return tr("the download is the demo edition");
}
std::string ReasonSentences::perMacRolloutReason() {
    return tr(
        "the developer rolls each version out in stages, and the app installs it itself "
        "when this Mac's turn comes");
}
std::string ReasonSentences::installersVersionReason(std::string_view token, std::string_view app,
                                                     std::string_view version) {
    return joined({"Homebrew's ", token, " cask installs ", app, "'s online installer, and ",
                   version, " is the installer's version, not ", app, "'s"});
}
std::string ReasonSentences::downloadIsInstalledReason(std::string_view installedVersion) {
    return joined({"the download is still ", installedVersion, ", the version already installed"});
}
std::string ReasonSentences::storeNeedsNewerMacOSReason(std::string_view macOS) {
    return joined({"it needs macOS ", macOS});
}
std::string ReasonSentences::stagedRolloutReason(std::string_view version) {
    return joined(
        {"Microsoft is rolling out ", version, " in stages; this Mac has not been reached"});
}
std::string ReasonSentences::appleSiliconOnlyReason() {
    return tr("this build is for Apple silicon only, so it would not open on this Intel Mac");
}
std::string ReasonSentences::noLongerOfferedForMacReason() {
    return tr("its developer no longer offers this iPhone and iPad app for the Mac");
}

}  // namespace quellmark
