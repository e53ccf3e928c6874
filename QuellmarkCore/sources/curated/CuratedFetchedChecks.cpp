#include "QuellmarkCore/sources/curated/CuratedFetchedChecks.hpp"

#include <cstdio>
#include <exception>
#include <string_view>

#include "QuellmarkCore/networking/GitHubAPI.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/support/ComparisonResult.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {
namespace {

using Checks = CuratedFetchedChecks;

enum class FetchedCheckKind { aus, perMacOS, scraped };

constexpr std::string_view kFetchedVersionSlot = "{version}";
constexpr std::string_view kFetchedDisplayVersionSlot = "{displayVersion}";
constexpr std::string_view kFetchedIntelChip = "x86_64";
constexpr std::string_view kFetchedBetaCheckType = "regex";

std::string bodyText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

bool isGzipBody(std::string_view body) {
    return body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0x1F &&
           static_cast<unsigned char>(body[1]) == 0x8B;
}

// Percent-encoded with the characters a URL path may hold left as they are.
std::string pathEncodedSlotValue(std::string_view text) {
    static constexpr std::string_view kAllowed = "!$&'()*+,-./:;=@_~";
    std::string out;
    for (const char c : text) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alphanumeric || kAllowed.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        }
    }
    return out;
}

std::string replacingEverySlot(std::string text, std::string_view slot, std::string_view value) {
    for (auto at = text.find(slot); at != std::string::npos;
         at = text.find(slot, at + value.size())) {
        text.replace(at, slot.size(), value);
    }
    return text;
}

// The scraped document's address. The catalogue writes it as an address; only https is fetched,
// so a catalogue entry can never send a request to a file or another scheme.
std::optional<Url> scrapedDocumentAddress(const CuratedFeed::Entry& entry) {
    const bool byInstalledMajor = entry.installedMajor || entry.installedMajorUnreadable;
    const auto& text = byInstalledMajor ? entry.check.feed : entry.check.url;
    if (!text) {
        return std::nullopt;
    }
    auto url = Url::parse(*text);
    if (!url || url->scheme() != "https" || url->host().empty()) {
        return std::nullopt;
    }
    return url;
}

// The download page: fetched for what it can give; nothing that goes wrong with it fails the check.
std::optional<std::string> fetchedDownloadPage(const Url& address, const Checks::Inputs& inputs) {
    try {
        const auto body = inputs.client.get(address, inputs.stop);
        if (!body) {
            return std::nullopt;
        }
        auto text = bodyText(*body);
        if (isGzipBody(text)) {
            return CuratedRule::inflatedGzip(text, Checks::kInflationLimit);
        }
        return text;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<RemoteRelease> fetchedCheckRelease(FetchedCheckKind kind,
                                                 const CuratedFeed::Entry& entry,
                                                 const InstalledApp& app,
                                                 const std::optional<std::string>& major,
                                                 const Checks::Inputs& inputs) {
    const auto& check = entry.check;
    const auto documentURL = kind == FetchedCheckKind::scraped
                                 ? scrapedDocumentAddress(entry)
                                 : CuratedRule::httpsAddress(check.feed);
    if (!documentURL) {
        return std::nullopt;
    }

    std::optional<Bytes> fetched;
    try {
        fetched = inputs.client.get(*documentURL, inputs.stop);
    } catch (const HTTPError& error) {
        if (kind == FetchedCheckKind::scraped && error.kind() == HTTPErrorKind::rateLimited &&
            unicode::lowercased(documentURL->host()) == gitHubAPI::host) {
            throw GitHubSourceError(GitHubSourceErrorKind::rateLimited,
                                    "GitHub's API limit was reached.", error.retryAfterSeconds(),
                                    inputs.client.gitHubCredential());
        }
        throw;
    }
    if (!fetched) {
        return std::nullopt;
    }
    auto body = bodyText(*fetched);
    if (isGzipBody(body)) {
        body = CuratedRule::inflatedGzip(body, Checks::kInflationLimit);
    }

    std::string version;
    std::optional<CuratedRule::AUSUpdate> ausAnswer;
    switch (kind) {
        case FetchedCheckKind::aus:
            ausAnswer = CuratedRule::ausUpdate(body);
            if (!ausAnswer) {
                return std::nullopt;
            }
            version = ausAnswer->appVersion;
            break;
        case FetchedCheckKind::perMacOS: {
            auto found = CuratedRule::perMacOSVersion(check, *major, body);
            if (!found) {
                return std::nullopt;
            }
            version = std::move(*found);
            break;
        }
        case FetchedCheckKind::scraped:
            version = CuratedRule::evaluate(check, body);
            break;
    }
    const auto displayVersion = ausAnswer ? ausAnswer->displayVersion : std::nullopt;

    std::optional<Url> pageURL;
    std::optional<std::string> page;
    if (check.downloadPage) {
        auto filled = replacingEverySlot(*check.downloadPage, kFetchedVersionSlot,
                                         pathEncodedSlotValue(version));
        bool usable = true;
        if (filled.find(kFetchedDisplayVersionSlot) != std::string::npos) {
            usable = displayVersion.has_value();
            if (usable) {
                filled = replacingEverySlot(std::move(filled), kFetchedDisplayVersionSlot,
                                            pathEncodedSlotValue(*displayVersion));
            }
        }
        if (usable) {
            pageURL = CuratedRule::httpsAddress(filled);
        }
        if (pageURL) {
            page = fetchedDownloadPage(*pageURL, inputs);
        }
    }

    const auto choice = CuratedRule::chosenDownload(
        entry, version, displayVersion, kind == FetchedCheckKind::perMacOS ? major : std::nullopt,
        body, *documentURL, page, pageURL, inputs.architecture);

    RemoteRelease release;
    release.latestVersion = version;
    release.downloadURL = choice.url;
    release.minSystemVersion = CuratedRule::minimumOS(entry, body);
    release.isSelfUpdating = entry.selfUpdating.value_or(false);
    if (ausAnswer) {
        release.buildVersion = ausAnswer->buildID;
    }

    // Only a newer release is worth the question whether its templated file is really there.
    if (choice.fromTemplate && release.downloadURL && inputs.judge.isNewer &&
        inputs.judge.isNewer(release, app) &&
        inputs.askTemplatedFile(*release.downloadURL, inputs.stop) ==
            TemplatedDownload::Answer::missing) {
        release.downloadURL.reset();
    }

    if (!release.downloadURL) {
        if (entry.page) {
            release.manualPage = entry.page;
        } else if (CuratedRule::isWebPage(body)) {
            release.manualPage = CuratedRule::httpsAddress(documentURL->string());
        }
    }
    if (inputs.architecture == kFetchedIntelChip && !choice.url && choice.refusedForThisChip) {
        release.needsAppleSilicon = true;
    }

    if (kind == FetchedCheckKind::scraped && check.type == kFetchedBetaCheckType &&
        check.betaPattern) {
        const auto installed =
            inputs.judge.installedVersion ? inputs.judge.installedVersion(app, release) : "";
        const bool installedIsNewer =
            AppVersion::isComparable(installed) &&
            AppVersion::compare(installed, version) == ComparisonResult::descending;
        if (!installedIsNewer) {
            release.heldToStableLine = true;
            if (auto beta = CuratedRule::betaVersion(check, version, body)) {
                release.unchosenChannelVersions = std::vector<std::string>{std::move(*beta)};
            }
        }
    }
    if (kind == FetchedCheckKind::perMacOS) {
        release.minSystemVersion = major;
        release.readForMacOSMajor = major;
    }
    return release;
}

}  // namespace

std::optional<RemoteRelease> CuratedFetchedChecks::ausRelease(const CuratedFeed::Entry& entry,
                                                              const InstalledApp& app,
                                                              const Inputs& inputs) {
    return fetchedCheckRelease(FetchedCheckKind::aus, entry, app, std::nullopt, inputs);
}

std::optional<RemoteRelease> CuratedFetchedChecks::perMacOSRelease(
    const CuratedFeed::Entry& entry, const InstalledApp& app, const std::string& currentOSVersion,
    const Inputs& inputs) {
    const auto major = CuratedRule::macOSMajor(currentOSVersion);
    if (!major) {
        return std::nullopt;
    }
    return fetchedCheckRelease(FetchedCheckKind::perMacOS, entry, app, major, inputs);
}

std::optional<RemoteRelease> CuratedFetchedChecks::scrapedRelease(const CuratedFeed::Entry& entry,
                                                                  const InstalledApp& app,
                                                                  const Inputs& inputs) {
    return fetchedCheckRelease(FetchedCheckKind::scraped, entry, app, std::nullopt, inputs);
}

}  // namespace quellmark
