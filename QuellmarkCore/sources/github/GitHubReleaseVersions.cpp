// The version rules of the GitHub release source: a release's version and build read from its
// tag and title, and the releases offered to the installed flavour.

#include "QuellmarkCore/sources/github/GitHubReleaseSource.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/sources/github/ReleaseFlavour.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

#include <algorithm>
#include <cstdlib>

namespace quellmark {
namespace {

using Release = GitHubReleaseSource::Release;
using Asset = GitHubReleaseSource::Asset;

Regex constantTagPattern(std::string_view text) {
    auto compiled = Regex::compile(text);
    if (!compiled) {
        std::abort();  // a constant pattern
    }
    return std::move(*compiled);
}

// Group 1 the dotted version, then a date from 1900 to 2099; group 2 an optional build number
// after it; any tail after "-", "_", "." or "+".
const Regex& datedStampPattern() {
    static const Regex pattern = constantTagPattern(
        R"re(^(\d+(?:\.\d+)+)[-_](?:19|20)\d\d-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01])(?:[-_](\d+)(?=$|[-_.+]))?(?:[-_.+].*)?$)re");
    return pattern;
}

const Regex& dottedNumberPattern() {
    static const Regex pattern = constantTagPattern(R"re(\d+(?:\.\d+)+)re");
    return pattern;
}

bool isTagDigit(char c) {
    return c >= '0' && c <= '9';
}

bool startsWithVBeforeDigit(std::string_view text) {
    return text.size() > 1 && (text[0] == 'v' || text[0] == 'V') && isTagDigit(text[1]);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           unicode::lowercased(text.substr(0, prefix.size())) == prefix;
}

bool startsWithLetter(std::string_view text) {
    const auto points = unicode::codePoints(text.substr(0, std::min<std::size_t>(text.size(), 4)));
    return !points.empty() && unicode::isLetter(points.front());
}

std::string_view trimmingTagBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The dated match of a version that holds a "." and names no prerelease.
std::optional<Regex::Match> datedStamp(std::string_view version) {
    if (version.find('.') == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view trimmed = trimmingTagBlanks(version);
    if (AppVersion::namesPrerelease(trimmed)) {
        return std::nullopt;
    }
    return datedStampPattern().firstMatch(trimmed);
}

// The asset the source would download for a release: its Apple-silicon-only build, or the
// selection. Throws the selection's error.
Asset offeredDownload(const Release& release, const GitHubReleaseSource::AssetKeys& wanted,
                      std::string_view architecture, std::string_view version, int macOS) {
    auto assets = GitHubReleaseSource::assetsForApp(release.assets, wanted);
    if (assets.empty()) {
        assets = release.assets;
    }
    if (auto appleSilicon = GitHubReleaseSource::appleSiliconOnlyAsset(assets, architecture)) {
        return std::move(*appleSilicon);
    }
    return GitHubReleaseSource::selectAsset(assets, architecture, version, macOS);
}

std::string leadingVersionNumber(std::string_view version) {
    std::size_t end = 0;
    while (end < version.size() && (isTagDigit(version[end]) || version[end] == '.')) {
        ++end;
    }
    return std::string(version.substr(0, end));
}

}  // namespace

std::string GitHubReleaseSource::version(std::string_view tag) {
    const std::string trimmed = unicode::trimWhitespaceAndNewlines(tag);
    std::string_view text = trimmed;
    if (startsWithIgnoringCase(text, "release-")) {
        text.remove_prefix(8);
    }
    if (startsWithIgnoringCase(text, "version-")) {
        text.remove_prefix(8);
    }
    if (startsWithVBeforeDigit(text)) {
        text.remove_prefix(1);
    }
    if (startsWithLetter(text)) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '-' && text[i] != '_' && text[i] != '@') {
                continue;
            }
            std::string_view rest = text.substr(i + 1);
            if (startsWithVBeforeDigit(rest)) {
                rest.remove_prefix(1);
            }
            if (!rest.empty() && isTagDigit(rest.front()) &&
                rest.find('.') != std::string_view::npos) {
                return std::string(rest);
            }
        }
    }
    return std::string(text);
}

std::string GitHubReleaseSource::version(std::string_view tag,
                                         const std::optional<std::string>& name) {
    std::string read = version(tag);
    if (read.find('.') != std::string::npos) {
        if (auto match = datedStamp(read); match && match->groups[1]) {
            return std::move(*match->groups[1]);
        }
        return read;
    }
    if (name) {
        if (auto match = dottedNumberPattern().firstMatch(*name)) {
            return std::move(match->text);
        }
    }
    return read;
}

std::optional<std::string> GitHubReleaseSource::build(std::string_view tag,
                                                      const std::optional<std::string>&) {
    auto match = datedStamp(version(tag));
    if (!match || !match->groups[1] || !match->groups[2]) {
        return std::nullopt;
    }
    return std::move(*match->groups[2]);
}

std::set<std::string> GitHubReleaseSource::flavourWords(const std::vector<Release>& among,
                                                        const AssetKeys& wanted,
                                                        std::string_view architecture, int macOS) {
    std::vector<std::pair<const Release*, std::string>> read;
    for (const auto& release : among) {
        if (!release.draft) {
            read.emplace_back(&release, version(release.tagName, release.name));
        }
    }
    if (std::none_of(read.begin(), read.end(),
                     [](const auto& entry) { return ReleaseFlavour::split(entry.second); })) {
        return {};
    }
    std::vector<std::string> withDownload;
    for (const auto& [release, releaseVersion] : read) {
        if (releaseVersion.empty()) {
            continue;
        }
        try {
            offeredDownload(*release, wanted, architecture, releaseVersion, macOS);
            withDownload.push_back(releaseVersion);
        } catch (const GitHubSourceError&) {
            // no download for this Mac: the release proves nothing
        }
    }
    return ReleaseFlavour::words(withDownload);
}

std::vector<GitHubReleaseSource::Release> GitHubReleaseSource::offered(
    const std::vector<Release>& candidates, const std::vector<Release>& among,
    const AssetKeys& wanted, std::string_view architecture,
    const std::optional<std::string>& flavourOf, int macOS) {
    std::vector<const Release*> pool;
    for (const auto& release : candidates) {
        const bool namesTheApp =
            std::any_of(release.assets.begin(), release.assets.end(), [&](const Asset& asset) {
                const std::string lowered = unicode::lowercased(asset.name);
                return assetFormat(lowered) && !isForeignPlatformFile(lowered) &&
                       namesApp(asset.name, wanted);
            });
        if (namesTheApp) {
            pool.push_back(&release);
        }
    }
    if (pool.empty()) {
        for (const auto& release : candidates) {
            pool.push_back(&release);
        }
    }
    if (pool.empty()) {
        return {};
    }

    const auto flavours = flavourWords(among, wanted, architecture, macOS);
    const auto installedFlavour = ReleaseFlavour::named(flavourOf.value_or(""), flavours);

    std::vector<Release> offers;
    for (const Release* release : pool) {
        const std::string releaseVersion = version(release->tagName, release->name);
        if (ReleaseFlavour::named(releaseVersion, flavours) != installedFlavour) {
            continue;
        }
        if (releaseVersion.empty()) {
            offers.push_back(*release);
            continue;
        }
        std::optional<Asset> download;
        try {
            download = offeredDownload(*release, wanted, architecture, releaseVersion, macOS);
        } catch (const GitHubSourceError&) {
            // Offered: the source meets the same error when it builds this release.
            offers.push_back(*release);
            continue;
        }
        if (carriesVersion(download->name, releaseVersion) ||
            carriesVersion(download->name, leadingVersionNumber(releaseVersion))) {
            offers.push_back(*release);
            continue;
        }
        // A download that carries another release's version belongs to that release.
        const bool carriesAnother =
            std::any_of(among.begin(), among.end(), [&](const Release& other) {
                const std::string otherVersion = version(other.tagName, other.name);
                return otherVersion.find('.') != std::string::npos &&
                       AppVersion::isComparable(otherVersion) &&
                       AppVersion::compare(otherVersion, releaseVersion) !=
                           ComparisonResult::same &&
                       carriesVersion(download->name, otherVersion);
            });
        if (!carriesAnother) {
            offers.push_back(*release);
        }
    }
    return offers;
}

}  // namespace quellmark
