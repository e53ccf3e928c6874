#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"

#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "QuellmarkCore/platform/PreferredLanguages.hpp"
#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/SparkleSourceError.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastAnnouncement.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastParser.hpp"
#include "QuellmarkCore/sources/sparkle/BombichUpdateService.hpp"
#include "QuellmarkCore/sources/sparkle/HTMLText.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleItemRules.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleReleaseLine.hpp"
#include "QuellmarkCore/support/TextRuns.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <array>

namespace quellmark {

using namespace sparkle_items;

namespace {

// The largest feed read: the biggest real appcasts with their full release notes stay well below
// it, and anything larger is not a feed worth parsing.
constexpr std::uint64_t kLargestFeed = 16ull * 1024 * 1024;

}  // namespace

// --- The value ---

SparkleSource::Machine SparkleSource::Machine::current() {
    const auto facts = MachineFacts::current();
    Machine machine;
    machine.architecture = facts->runsOnAppleSilicon() ? "arm64" : "x86_64";
    if (const auto version = facts->operatingSystemVersion()) {
        machine.osVersion = std::to_string(version->major) + "." + std::to_string(version->minor);
        if (version->patch != 0) {
            machine.osVersion += "." + std::to_string(version->patch);
        }
    }
    return machine;
}

SparkleSource::SparkleSource(std::shared_ptr<HTTPClient> client, std::string currentOSVersion,
                             std::string architecture, SourceChannelPreference preference,
                             std::optional<SparkleFeedRecovery> recovery, OwnChoiceFor ownChoiceFor)
    : SparkleSource(std::move(client), std::move(currentOSVersion), std::move(architecture),
                    PreferenceFor([preference](const std::string&) { return preference; }),
                    std::move(recovery), std::move(ownChoiceFor)) {}

SparkleSource::SparkleSource(std::shared_ptr<HTTPClient> client, std::string currentOSVersion,
                             std::string architecture, PreferenceFor preferenceFor,
                             std::optional<SparkleFeedRecovery> recovery, OwnChoiceFor ownChoiceFor)
    : client_(std::move(client)),
      currentOSVersion_(std::move(currentOSVersion)),
      architecture_(std::move(architecture)),
      preferenceFor_(std::move(preferenceFor)),
      recovery_(std::move(recovery)),
      ownChoiceFor_(std::move(ownChoiceFor)) {}

SourceChannelPreference SparkleSource::preferenceFor(const std::string& appID) const {
    return preferenceFor_ ? preferenceFor_(appID) : SourceChannelPreference::stable;
}

std::optional<SourceChannelPreference> SparkleSource::ownChoiceFor(const std::string& appID) const {
    return ownChoiceFor_ ? ownChoiceFor_(appID) : std::nullopt;
}

// --- Feeds ---

std::optional<Url> SparkleSource::feedAddress(const InstalledApp& app,
                                              std::string_view architecture,
                                              std::string_view currentOSVersion) {
    auto address = SupportedAppCatalog::sparkleFeed(app, architecture);
    if (address && BombichUpdateService::handles(*address)) {
        if (auto service =
                BombichUpdateService::address(*address, app.buildVersion, currentOSVersion)) {
            return service;
        }
    }
    return address;
}

std::optional<Url> SparkleSource::feedAddress(const InstalledApp& app) const {
    return feedAddress(app, architecture_, currentOSVersion_);
}

AppcastFeed SparkleSource::appcast(const Url& address, std::stop_token stop,
                                   const RequestContext& request) const {
    if (address.scheme() == "http") {
        const auto secure = Downloader::secureVariant(address);
        if (!secure) {
            throw SparkleSourceError::insecureFeed("plain http with no https form");
        }
        try {
            return appcast(*secure, stop, request);
        } catch (const URLError& error) {
            // The https form could not be reached; the plain form is never read instead.
            throw SparkleSourceError::insecureFeed(error.what());
        }
    }
    RequestContext capped = request;
    capped.largestAnswer = kLargestFeed;
    const auto body = client_->getResponse(address, stop, capped);
    if (!body) {
        return AppcastFeed{};
    }
    const std::string_view data(reinterpret_cast<const char*>(body->data.data()),
                                body->data.size());
    AppcastFeed feed;
    try {
        feed = BombichUpdateService::handles(address)
                   ? BombichUpdateService::parse(data)
                   : AppcastParser::parseFeed(data, address, preferred_languages::current());
    } catch (const AppcastError& error) {
        if (CuratedRule::isWebPage(data)) {
            throw SparkleSourceError::webPageNotFeed();
        }
        throw AppcastError::malformed(error.cause());
    }
    feed.sourceConfirmedAt = body->confirmedAt;
    return feed;
}

std::optional<RemoteRelease> SparkleSource::release(const Url& feed, std::stop_token stop) const {
    return release(feed, SourceChannelPreference::stable, std::nullopt, std::nullopt,
                   std::move(stop));
}

std::optional<RemoteRelease> SparkleSource::release(
    const Url& feed, SourceChannelPreference preference,
    const std::optional<std::string>& installedVersion,
    const std::optional<std::string>& installedBuild, std::stop_token stop,
    const RequestContext& request) const {
    const AppcastFeed read = appcast(feed, std::move(stop), request);
    return chooseRelease(read, feed, preference, installedVersion, installedBuild, architecture_,
                         currentOSVersion_);
}

std::optional<RemoteRelease> SparkleSource::release(
    const Url& feed, const std::string& bundleID,
    const std::optional<std::string>& installedVersion,
    const std::optional<std::string>& installedBuild, std::stop_token stop) const {
    return release(feed, preferenceFor(bundleID), installedVersion, installedBuild,
                   std::move(stop));
}

// --- One item as a release ---

namespace {

const AppcastEnclosure* chosenEnclosure(const AppcastItem& item, std::string_view architecture) {
    std::vector<const AppcastEnclosure*> unmarked;
    for (const auto& enclosure : item.enclosures) {
        if (!isForMacOS(enclosure)) {
            continue;
        }
        if (enclosure.architecture) {
            if (*enclosure.architecture == architecture) {
                return &enclosure;
            }
        } else {
            unmarked.push_back(&enclosure);
        }
    }
    const auto labelled = [&](std::initializer_list<DownloadArchitecture> labels) {
        for (const AppcastEnclosure* enclosure : unmarked) {
            if (!enclosure->downloadURL) {
                continue;
            }
            const auto label = download_architecture::label(
                enclosure->downloadURL->lastPathComponent(), architecture);
            if (std::find(labels.begin(), labels.end(), label) != labels.end()) {
                return enclosure;
            }
        }
        return static_cast<const AppcastEnclosure*>(nullptr);
    };
    if (const auto* found =
            labelled({DownloadArchitecture::native, DownloadArchitecture::universal})) {
        return found;
    }
    if (const auto* found = labelled({DownloadArchitecture::unlabelled})) {
        return found;
    }
    // Last resort: a file the name says is for the other family beats no download at all; the
    // install checks refuse a payload that would not run here.
    return unmarked.empty() ? nullptr : unmarked.front();
}

}  // namespace

RemoteRelease SparkleSource::remoteRelease(const AppcastItem& item, std::string_view architecture,
                                           const std::optional<std::string>& line,
                                           const std::optional<Url>& feed) {
    RemoteRelease release;
    release.latestVersion = item.shortVersionString.value_or(item.version);
    if (const auto* enclosure = chosenEnclosure(item, architecture)) {
        release.downloadURL = enclosure->downloadURL;
        release.sha256 = enclosure->sha256;
        release.edSignature = enclosure->edSignature;
        release.fileSizeBytes = enclosure->fileSizeBytes;
    }
    release.releaseNotesURL = item.releaseNotesURL;
    release.minSystemVersion = item.minSystemVersion;
    release.isSelfUpdating = false;
    release.buildVersion = item.version;
    if (item.descriptionHTML) {
        release.releaseNotesText = HTMLText::plain(*item.descriptionHTML);
    }
    release.versionIsBuildNumber = !item.shortVersionString.has_value();
    const auto channel = SparkleReleaseLine::name(item);
    release.stability = channel && (!line || *channel != *line) ? ReleaseStability::prerelease
                                                                : ReleaseStability::stable;
    release.buildIsSparkleVersion = true;
    release.sourceLatestReleaseDate = item.publishedAt;
    release.publishedAt = item.publishedAt;
    release.sparkleCriticalUpdate = item.criticalUpdate;
    release.appcastURL = feed;
    return release;
}

// --- Shared pure rules ---

bool SparkleSource::permits(const AppcastItem& item, SourceChannelPreference preference,
                            const std::optional<std::string>& line) {
    const auto channel = SparkleReleaseLine::name(item);
    if (!channel || preference == SourceChannelPreference::beta) {
        return true;
    }
    return line && *channel == *line;
}

bool SparkleSource::declaresAppleSilicon(const AppcastItem& item, std::string_view architecture) {
    return architecture == kIntel && namesAppleSilicon(item.hardwareRequirements);
}

std::optional<Url> SparkleSource::homePage(const std::optional<Url>& link, const Url& feed) {
    if (!link || link->scheme() != "https" || link->host().empty()) {
        return std::nullopt;
    }
    if (feed.host() == link->host() && link->path() == feed.path()) {
        return std::nullopt;  // the feed itself
    }
    const std::string extension = unicode::lowercased(link->pathExtension());
    if (extension == "xml" || extension == "rss" || extension == "atom") {
        return std::nullopt;
    }
    return link;
}

std::optional<Date> SparkleSource::newestPublication(const std::vector<AppcastItem>& items) {
    std::optional<Date> newest;
    for (const auto& item : items) {
        if (!item.publishedAt) {
            return std::nullopt;
        }
        newest = newest ? std::max(*newest, *item.publishedAt) : *item.publishedAt;
    }
    return newest;
}

std::optional<std::vector<std::string>> SparkleSource::unchosenChannelVersions(
    const std::vector<AppcastItem>& items, SourceChannelPreference preference,
    const std::optional<std::string>& line) {
    if (preference == SourceChannelPreference::beta) {
        return std::nullopt;
    }
    std::vector<std::string> offered;
    for (const auto& item : items) {
        if (item.shortVersionString && permits(item, preference, line)) {
            offered.push_back(*item.shortVersionString);
        }
    }
    std::vector<std::string> unchosen;
    for (const auto& item : items) {
        const auto channel = SparkleReleaseLine::name(item);
        if (!channel || (line && *channel == *line)) {
            continue;
        }
        if (!item.shortVersionString || item.shortVersionString->empty()) {
            continue;
        }
        const std::string& version = *item.shortVersionString;
        const bool alreadyOffered =
            std::any_of(offered.begin(), offered.end(), [&](const std::string& other) {
                return AppVersion::compare(other, version) == ComparisonResult::same;
            });
        if (alreadyOffered ||
            std::find(unchosen.begin(), unchosen.end(), version) != unchosen.end()) {
            continue;
        }
        unchosen.push_back(version);
    }
    if (unchosen.empty()) {
        return std::nullopt;
    }
    return unchosen;
}

std::optional<AnnouncedUpgrade> SparkleSource::announcedUpgrade(
    const std::vector<AppcastItem>& items, const AppcastItem& newerThan,
    std::string_view currentOSVersion, SourceChannelPreference preference,
    const std::optional<std::string>& line, const std::optional<std::string>& installedVersion) {
    std::vector<const AppcastItem*> candidates;
    for (const auto& item : items) {
        if (permits(item, preference, line) && isNewer(item.version, newerThan.version) &&
            fitsMinimum(item, currentOSVersion) && fitsMaximum(item, currentOSVersion)) {
            candidates.push_back(&item);
        }
    }
    const AppcastItem* newest = best(candidates);
    if (!newest) {
        return std::nullopt;
    }
    auto upgrade = AppcastAnnouncement::reading(*newest, installedVersion,
                                                preference == SourceChannelPreference::beta);
    if (!upgrade) {
        return std::nullopt;
    }
    if (newerThan.shortVersionString) {
        const auto chosenMajor = AppVersion::majorComponent(*newerThan.shortVersionString);
        const auto announcedMajor = AppVersion::majorComponent(upgrade->version);
        if (chosenMajor && announcedMajor && *chosenMajor >= *announcedMajor) {
            return std::nullopt;
        }
    }
    return upgrade;
}

const std::set<std::string, std::less<>>& SparkleSource::platformTokens() {
    static const std::set<std::string, std::less<>> tokens{"universal", "arm64", "x64",     "x86",
                                                           "intel",     "apple", "silicon", "mac",
                                                           "macos",     "osx",   "app"};
    return tokens;
}

std::vector<std::string> SparkleSource::nameTokens(std::string_view text) {
    auto tokens = unicode::letterAndNumberRuns(text);
    for (auto& token : tokens) {
        token = unicode::lowercased(token);
    }
    return tokens;
}

std::string SparkleSource::strippingArchiveExtension(const Url& url) {
    static constexpr std::array<std::string_view, 4> kArchiveSuffixes{".tar.gz", ".tar.xz",
                                                                      ".tar.bz2", ".tgz"};
    std::string name = url.lastPathComponent();
    for (const auto suffix : kArchiveSuffixes) {
        if (name.size() >= suffix.size() &&
            unicode::equalsIgnoringCase(std::string_view(name).substr(name.size() - suffix.size()),
                                        suffix)) {
            name.erase(name.size() - suffix.size());
            return name;
        }
    }
    const std::string extension = url.pathExtension();
    if (!extension.empty()) {
        name.erase(name.size() - extension.size() - 1);
    }
    return name;
}

bool SparkleSource::feedNames(const InstalledApp& app, const RemoteRelease& release) {
    if (!release.downloadURL) {
        return false;
    }
    const auto appTokens = nameTokens(app.name);
    const auto fileTokens = nameTokens(strippingArchiveExtension(*release.downloadURL));
    if (appTokens.empty() || fileTokens.size() < appTokens.size() ||
        !std::equal(appTokens.begin(), appTokens.end(), fileTokens.begin())) {
        return false;
    }
    const auto isDigits = [](const std::string& token) {
        const auto points = unicode::codePoints(token);
        return std::all_of(points.begin(), points.end(),
                           [](char32_t c) { return unicode::isDecimalDigit(c); });
    };
    return std::all_of(fileTokens.begin() + static_cast<std::ptrdiff_t>(appTokens.size()),
                       fileTokens.end(), [&](const std::string& token) {
                           return isDigits(token) || platformTokens().contains(token);
                       });
}

}  // namespace quellmark
