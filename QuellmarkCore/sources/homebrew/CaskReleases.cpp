// A cask read into the release an installed application is compared with, and the declines.

#include <algorithm>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/LauncherUpdateChannel.hpp"
#include "QuellmarkCore/models/MozillaLocale.hpp"
#include "QuellmarkCore/models/SourceDeclined.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;

// GitHub's website, where release pages live.
constexpr std::string_view kGitHubWebHost = "github.com";

std::vector<std::string> releaseSplit(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(separator, start);
        const auto piece =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!piece.empty()) {
            parts.emplace_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// The version before the first "," and, when exactly one part follows, that part.
struct SplitCaskVersion {
    std::string version;
    std::optional<std::string> build;
};

SplitCaskVersion splitCaskVersion(const std::string& whole, const InstalledApp* installed) {
    // Only the first "," splits: "1.2,3,4" is "1.2" and "3,4".
    const auto comma = whole.find(',');
    std::vector<std::string> parts;
    if (comma == std::string::npos) {
        if (!whole.empty()) {
            parts.push_back(whole);
        }
    } else {
        for (auto part : {whole.substr(0, comma), whole.substr(comma + 1)}) {
            if (!part.empty()) {
                parts.push_back(std::move(part));
            }
        }
    }
    if (parts.empty()) {
        return {whole, std::nullopt};
    }
    SplitCaskVersion split{parts.front(), std::nullopt};
    if (parts.size() == 2 && installed != nullptr) {
        const auto& build = parts[1];
        if (AppVersion::sharesBuildShape(build, installed->build(build))) {
            split.build = build;
        }
    }
    return split;
}

bool atOrAbove(std::string_view current, std::string_view listed) {
    return AppVersion::compare(current, listed) != ComparisonResult::ascending;
}

bool atOrBelow(std::string_view current, std::string_view listed) {
    return AppVersion::compare(current, listed) != ComparisonResult::descending;
}

bool agreesOnShorter(std::string_view current, std::string_view listed) {
    const auto a = releaseSplit(current, '.');
    const auto b = releaseSplit(listed, '.');
    const auto n = std::min(a.size(), b.size());
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

// One operator of a macOS requirement; an empty list and an unknown operator hold.
bool operatorHolds(std::string_view current, const std::string& op,
                   const std::vector<std::string>& versions) {
    if (versions.empty()) {
        return true;
    }
    const auto any = [&](auto test) {
        return std::ranges::any_of(versions,
                                   [&](const std::string& v) { return test(current, v); });
    };
    if (op == ">=") {
        return any(atOrAbove);
    }
    if (op == "<=") {
        return any(atOrBelow);
    }
    if (op == "==") {
        return any(agreesOnShorter);
    }
    return true;
}

// The address of a cask download. Homebrew's table of gated downloads, which rewrites a few
// vendors' addresses, belongs to the inventory and is not built; every other cask downloads
// from its url as written.
std::optional<Url> caskDownloadAddress(const std::optional<std::string>& url) {
    return url ? Url::parse(*url) : std::nullopt;
}

std::string caskroomFolderOf(std::string_view token) {
    const auto slash = token.rfind('/');
    return std::string(slash == std::string_view::npos ? token : token.substr(slash + 1));
}

std::string leadingDigits(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        digits.push_back(c);
    }
    return digits;
}

// A line number as decimal text without leading zeros, so lines compare as whole numbers.
std::optional<std::string> esrLine(std::string_view version) {
    auto digits = leadingDigits(version);
    if (digits.empty()) {
        return std::nullopt;
    }
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

bool esrLineBelow(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

UpdateChannel Cask::channel() const {
    return UpdateChannel::homebrew;
}

bool Cask::satisfies(std::string_view current, const MacOSRequirement& macOS) {
    if (!macOS || macOS->empty() || current.empty()) {
        return true;
    }
    return std::ranges::all_of(*macOS, [&](const auto& requirement) {
        return operatorHolds(current, requirement.first, requirement.second);
    });
}

std::optional<std::string> Cask::floorAboveThisMac(std::string_view current,
                                                   const MacOSRequirement& macOS) {
    if (!macOS || current.empty()) {
        return std::nullopt;
    }
    const auto minimum = macOS->find(">=");
    if (minimum == macOS->end() || minimum->second.empty()) {
        return std::nullopt;
    }
    for (const auto& [op, versions] : *macOS) {
        if (op != ">=" && !operatorHolds(current, op, versions)) {
            return std::nullopt;
        }
    }
    if (operatorHolds(current, ">=", minimum->second)) {
        return std::nullopt;
    }
    return *std::ranges::min_element(
        minimum->second, [](const std::string& a, const std::string& b) {
            return AppVersion::compare(a, b) == ComparisonResult::ascending;
        });
}

bool Cask::runs(std::string_view architecture,
                const std::optional<std::vector<std::string>>& arch) {
    if (!arch) {
        return true;
    }
    std::vector<std::string> kept;
    std::ranges::copy_if(*arch, std::back_inserter(kept),
                         [](const std::string& a) { return a == "arm" || a == "intel"; });
    if (kept.empty()) {
        return true;
    }
    const std::string wanted = architecture == "arm64" ? "arm" : "intel";
    return std::ranges::find(kept, wanted) != kept.end();
}

ReleaseStability Cask::stability(std::string_view token, const InstalledApp* installed) {
    static constexpr std::string_view kStabilityWords[] = {
        "nightly", "beta", "dev", "rc", "canary", "preview", "insiders", "alpha"};
    const auto at = token.find('@');
    if (at == std::string_view::npos) {
        return ReleaseStability::unstated;
    }
    const auto suffix = unicode::lowercased(token.substr(at + 1));
    for (auto word : kStabilityWords) {
        if (suffix.starts_with(word)) {
            return installed != nullptr && namesTheEdition(word, *installed)
                       ? ReleaseStability::unstated
                       : ReleaseStability::prerelease;
        }
    }
    return ReleaseStability::unstated;
}

std::optional<std::string> Cask::copyLanguage(const CaskEntry& cask,
                                              const std::optional<std::filesystem::path>& copy) {
    if (!copy || !cask.language_variations || cask.language_variations->all.empty()) {
        return std::nullopt;
    }
    const auto locale = MozillaLocale::declared(*copy);
    return locale ? MozillaLocale::homebrewLanguage(*locale) : std::nullopt;
}

std::optional<Cask::ESRLines> Cask::olderESRLine(const InstalledApp& app,
                                                 std::string_view caskVersion) {
    const auto channel = mozillaChannel(app);
    if (!channel || channel->channel != "esr") {
        return std::nullopt;
    }
    const auto cask = esrLine(caskVersion);
    const auto installed = esrLine(app.shortVersion);
    if (!cask || !installed || !esrLineBelow(*cask, *installed)) {
        return std::nullopt;
    }
    return ESRLines{*cask, *installed};
}

std::optional<Url> Cask::homePage(const CaskEntry& cask) {
    if (!cask.homepage) {
        return std::nullopt;
    }
    auto url = Url::parse(*cask.homepage);
    return url && url->scheme() == "https" ? url : std::nullopt;
}

std::optional<GitHubRepository> Cask::githubRepository(std::string_view from) {
    const auto url = Url::parse(from);
    if (!url || url->scheme() != "https" ||
        !unicode::equalsIgnoringCase(url->host(), kGitHubWebHost)) {
        return std::nullopt;
    }
    const auto parts = releaseSplit(url->path(), '/');
    if (parts.size() < 2) {
        return std::nullopt;
    }
    std::string name = parts[1];
    for (auto at = name.find(".git"); at != std::string::npos; at = name.find(".git")) {
        name.erase(at, 4);
    }
    return GitHubRepository::parse(parts[0] + "/" + name);
}

std::optional<GitHubRepository> Cask::releasesRepository(
    const std::optional<std::string>& homepage, const std::optional<std::string>& download) {
    if (homepage) {
        if (auto repository = githubRepository(*homepage)) {
            return repository;
        }
    }
    if (!download) {
        return std::nullopt;
    }
    const auto url = Url::parse(*download);
    if (!url) {
        return std::nullopt;
    }
    const auto parts = releaseSplit(url->path(), '/');
    const bool releaseAsset =
        parts.size() > 4 && ((parts[2] == "releases" && parts[3] == "download") ||
                             (parts[3] == "latest" && parts[4] == "download"));
    return releaseAsset ? githubRepository(*download) : std::nullopt;
}

std::optional<Url> Cask::notesPage(const std::optional<std::string>& homepage,
                                   const std::optional<std::string>& download) {
    const auto repository = releasesRepository(homepage, download);
    if (!repository) {
        return std::nullopt;
    }
    return Url::parse("https://" + std::string(kGitHubWebHost) + "/" + repository->owner + "/" +
                      repository->name + "/releases");
}

std::optional<RemoteRelease> Cask::remoteRelease(const CaskEntry& cask,
                                                 const InstalledApp* installed,
                                                 const std::optional<std::string>& language) const {
    if (const auto reason = cask.retirementReason()) {
        throw SourceDeclined(*reason, SourceDeclinedKind::nothingToCompare,
                             cask.retiredForGatekeeper());
    }
    auto facts = cask.release(platform_, language);
    if (installed != nullptr && installed->homebrewToken) {
        const auto catalogue = brewCatalogue();
        if (const auto own = catalogue.find(unicode::lowercased(cask.token));
            own != catalogue.end() && own->second.version != facts.version) {
            facts.version = own->second.version;
            facts.url = own->second.url ? own->second.url : facts.url;
            facts.sha256 = own->second.sha256 ? own->second.sha256 : facts.sha256;
        }
    }
    if (facts.version.empty()) {
        return std::nullopt;
    }
    if (cask.token == "dockfix" && facts.version == "14.99") {
        throw SourceDeclined(tr("Homebrew's DockFix metadata lists a price as its version; check "
                                "DockFix's own updater"),
                             SourceDeclinedKind::nothingToCompare, false);
    }
    if (facts.version == "latest") {
        throw SourceDeclined(tr("Homebrew publishes no version for this cask, so there is nothing "
                                "to compare; the app usually updates itself"),
                             SourceDeclinedKind::nothingToCompare, false);
    }
    const auto floor = floorAboveThisMac(platform_.macOSVersion, facts.macOS);
    if (!floor && !satisfies(platform_.macOSVersion, facts.macOS)) {
        return std::nullopt;
    }
    bool needsAppleSilicon = false;
    if (!runs(platform_.architecture, facts.arch)) {
        if (platform_.architecture != "x86_64") {
            return std::nullopt;
        }
        needsAppleSilicon = true;
    }
    const auto split = splitCaskVersion(facts.version, installed);

    RemoteRelease release;
    release.latestVersion = split.version;
    release.downloadURL = caskDownloadAddress(facts.url);
    // "no_check" is no checksum: such a download rests on the developer continuity check.
    if (facts.sha256 && *facts.sha256 != "no_check") {
        release.sha256 = facts.sha256;
    }
    release.releaseNotesURL = notesPage(cask.homepage, facts.url);
    if (facts.macOS) {
        if (const auto minimum = facts.macOS->find(">=");
            minimum != facts.macOS->end() && !minimum->second.empty()) {
            release.minSystemVersion = *std::ranges::min_element(
                minimum->second, [](const std::string& a, const std::string& b) {
                    return AppVersion::compare(a, b) == ComparisonResult::ascending;
                });
        }
    }
    release.isSelfUpdating = cask.auto_updates.value_or(false);
    release.buildVersion = split.build;
    release.stability = stability(cask.token, installed);
    release.homebrewCaskToken = cask.token;
    release.homePage = homePage(cask);
    if (needsAppleSilicon) {
        release.needsAppleSilicon = true;
    }
    if (floor) {
        release.minSystemVersion = *floor;
        release.versionsNeedingNewerMacOS =
            std::map<std::string, std::string>{{split.version, *floor}};
    }
    if (const auto newer = cask.versionNeedingAppleSilicon(platform_)) {
        release.versionsNeedingAppleSilicon = std::vector<std::string>{*newer};
    }
    if (SupportedAppCatalog::installerCasks().contains(unicode::lowercased(cask.token))) {
        release.versionIsTheInstallers = true;
        release.isSelfUpdating = true;
    }
    return release;
}

std::optional<RemoteRelease> Cask::tapRelease(const InstalledApp& app) const {
    if (!app.homebrewToken || app.homebrewToken->find('/') == std::string::npos) {
        return std::nullopt;
    }
    const auto catalogue = brewCatalogue();
    const auto own = catalogue.find(unicode::lowercased(*app.homebrewToken));
    if (own == catalogue.end()) {
        return std::nullopt;
    }
    const auto split = splitCaskVersion(own->second.version, &app);
    if (!AppVersion::isComparable(split.version) || own->second.version.empty()) {
        return std::nullopt;
    }
    RemoteRelease release;
    release.latestVersion = split.version;
    if (auto address = caskDownloadAddress(own->second.url);
        address && address->scheme() == "https") {
        release.downloadURL = std::move(address);
    }
    if (own->second.sha256 && *own->second.sha256 != "no_check") {
        release.sha256 = own->second.sha256;
    }
    release.buildVersion = split.build;
    release.stability = stability(caskroomFolderOf(*app.homebrewToken), &app);
    release.homebrewCaskToken = app.homebrewToken;
    release.isSelfUpdating = false;
    return release;
}

std::optional<RemoteRelease> Cask::latestRelease(const InstalledApp& app, std::stop_token stop,
                                                 const SourceContext&) {
    const auto indexes = loadIndex(std::move(stop));
    auto evidence = evidenceMatch(app, *indexes);
    std::optional<std::string> refusal = evidence.match.refusal;
    if (evidence.cask && separateProduct(*evidence.cask, app.bundleID)) {
        refusal = "separate-product:" + evidence.cask->token;
        evidence.cask.reset();
    }
    if (!evidence.cask) {
        if (!refusal) {
            return std::nullopt;
        }
        if (*refusal == "unknown-brew-token") {
            return tapRelease(app);
        }
        constexpr std::string_view kOtherGeneration = "other-generation:";
        if (refusal->starts_with(kOtherGeneration)) {
            throw SourceDeclined(tr("Homebrew's cask now installs ") +
                                     refusal->substr(kOtherGeneration.size()) +
                                     tr(", a separate app, so it has no update for this one"),
                                 SourceDeclinedKind::refused, false);
        }
        return std::nullopt;
    }

    const auto& cask = *evidence.cask;
    const std::filesystem::path bundle = app.path.filePath();
    auto release = remoteRelease(cask, &app, copyLanguage(cask, bundle));
    if (!release) {
        return std::nullopt;
    }
    const auto branch = evidence.match.branch;
    if (branch == CaskMatchBranch::fileName || branch == CaskMatchBranch::displayName) {
        release->homebrewMatchedOnName = true;
    }
    if (branch == CaskMatchBranch::channelFile) {
        if (const auto lines = olderESRLine(app, release->latestVersion)) {
            throw SourceDeclined(tr("Homebrew's ") + cask.token + tr(" cask is on the ") +
                                     lines->cask + tr(" ESR line and this copy is on the ") +
                                     lines->installed +
                                     tr(" ESR line, so Homebrew has no update for it"),
                                 SourceDeclinedKind::refused, false);
        }
    }
    if (release->downloadURL) {
        // Capped read; a bundle without a readable dictionary skips the channel test.
        if (const auto info = plist::readDictionary(bundle / "Contents" / "Info.plist")) {
            if (const auto followed = LauncherUpdateChannel::followed(*info)) {
                if (const auto other =
                        LauncherUpdateChannel::otherChannel(*release->downloadURL, *followed)) {
                    throw SourceDeclined(
                        tr("Homebrew's ") + cask.token +
                            tr(" cask downloads from the developer's ") + other->download +
                            tr(" channel and this copy follows its ") + other->installed +
                            tr(" channel, so Homebrew has no update for it"),
                        SourceDeclinedKind::refused, false);
                }
            }
        }
    }
    return release;
}

std::optional<RemoteRelease> Cask::release(std::string_view token, const InstalledApp* app,
                                           std::stop_token stop) {
    const auto indexes = loadIndex(std::move(stop));
    const auto found = indexes->byToken.find(unicode::lowercased(token));
    if (found == indexes->byToken.end()) {
        return std::nullopt;
    }
    const auto& cask = *found->second;
    if (!cask.artifacts ||
        std::ranges::none_of(*cask.artifacts, [](const Artifact& a) { return a.canLeaveAnApp; })) {
        return std::nullopt;
    }
    if (app != nullptr && separateProduct(cask, app->bundleID)) {
        return std::nullopt;
    }
    const auto copy =
        app != nullptr ? std::optional<std::filesystem::path>(app->path.filePath()) : std::nullopt;
    return remoteRelease(cask, app, copyLanguage(cask, copy));
}

std::optional<RemoteRelease> Cask::releaseInstalling(std::string_view token,
                                                     std::vector<std::string> Artifact::*names,
                                                     std::stop_token stop) {
    const auto indexes = loadIndex(std::move(stop));
    const auto found = indexes->byToken.find(unicode::lowercased(token));
    if (found == indexes->byToken.end()) {
        return std::nullopt;
    }
    const auto& cask = *found->second;
    if (!cask.artifacts || std::ranges::none_of(*cask.artifacts, [&](const Artifact& a) {
            return !(a.*names).empty();
        })) {
        return std::nullopt;
    }
    try {
        return remoteRelease(cask, nullptr, std::nullopt);
    } catch (const SourceDeclined&) {
        return std::nullopt;
    }
}

std::optional<RemoteRelease> Cask::releaseForScreenSaver(std::string_view token,
                                                         std::stop_token stop) {
    return releaseInstalling(token, &Artifact::screenSavers, std::move(stop));
}

std::optional<RemoteRelease> Cask::releaseForPrefPane(std::string_view token,
                                                      std::stop_token stop) {
    return releaseInstalling(token, &Artifact::prefPanes, std::move(stop));
}

}  // namespace quellmark
