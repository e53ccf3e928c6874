// The asset rules of the GitHub release source: which files of a release belong to the installed
// application, which are Mac builds, and which one is the download for this Mac.

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/sources/github/DownloadArchitecture.hpp"
#include "QuellmarkCore/sources/github/DownloadMacOS.hpp"
#include "QuellmarkCore/sources/github/GitHubReleaseSource.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/TextRuns.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace quellmark {
namespace {

using Asset = GitHubReleaseSource::Asset;
using AssetKeys = GitHubReleaseSource::AssetKeys;

// What may follow a wanted key in an asset key of the application.
constexpr std::string_view kAssetPlatformWords[] = {"mac",   "darwin",  "osx",         "universal",
                                                    "arm64", "aarch64", "x86",         "intel",
                                                    "x64",   "silicon", "applesilicon"};
constexpr std::string_view kForeignExtensions[] = {
    ".exe", ".msi", ".deb", ".rpm", ".appimage", ".apk", ".snap", ".flatpak", ".nupkg"};
constexpr std::string_view kForeignWords[] = {"linux",    "windows", "win",    "win32",
                                              "win64",    "ubuntu",  "debian", "fedora",
                                              "appimage", "android", "freebsd"};
constexpr std::string_view kMacWords[] = {"mac",       "macos",      "darwin", "osx",
                                          "universal", "universal2", "apple"};
constexpr std::string_view kAuxiliaryTexts[] = {"checksum", "sha256", "signature", "source code",
                                                ".dsym"};
constexpr std::string_view kMacScoreWords[] = {"mac", "macos", "darwin", "osx"};

template <std::size_t N>
bool isOneOf(std::string_view text, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

bool hasWordIn(const std::vector<std::string>& words, auto&& test) {
    return std::any_of(words.begin(), words.end(), test);
}

bool isAsciiDigitChar(char c) {
    return c >= '0' && c <= '9';
}

const Regex& foreignBuildWordPattern() {
    static const Regex pattern = [] {
        auto compiled = Regex::compile(R"re(^(linux|windows|win)(32|64|arm64|aarch64|x86|x64)$)re");
        if (!compiled) {
            std::abort();  // a constant pattern
        }
        return std::move(*compiled);
    }();
    return pattern;
}

const Regex& shippingNameTailPattern() {
    static const Regex pattern = [] {
        auto compiled = Regex::compile(R"re([ _-]+[vV]?[0-9]+(\.[0-9]+)+$)re");
        if (!compiled) {
            std::abort();  // a constant pattern
        }
        return std::move(*compiled);
    }();
    return pattern;
}

const std::set<std::string, std::less<>>& chipWords() {
    static const std::set<std::string, std::less<>> words{
        "silicon", "applesilicon", "arm",   "arm64", "aarch64", "m1",     "m2",
        "m3",      "m4",           "intel", "x86",   "x64",     "x86_64", "universal"};
    return words;
}

// The last extension of a file name ("" when none; a leading dot starts no extension), and the
// name without it.
std::string_view assetExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 ||
        name.find('/', dot) != std::string_view::npos) {
        return {};
    }
    return name.substr(dot + 1);
}

std::string_view withoutAssetExtension(std::string_view name) {
    const auto extension = assetExtension(name);
    return extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
}

struct DesktopReleaseRow {
    std::string_view requiredName;
    std::optional<ArchiveFormat> format;
};

const std::map<std::string, DesktopReleaseRow, std::less<>>& desktopReleaseTable() {
    static const std::map<std::string, DesktopReleaseRow, std::less<>> table{
        {"kong/insomnia", {"Insomnia.Core", std::nullopt}},
        {"netbirdio/netbird", {"netbird", ArchiveFormat::package}},
    };
    return table;
}

const DesktopReleaseRow* desktopReleaseRow(const GitHubRepository& repository) {
    const auto& table = desktopReleaseTable();
    const auto row = table.find(unicode::lowercased(repository.location()));
    return row == table.end() ? nullptr : &row->second;
}

bool isMacCandidate(const Asset& asset) {
    const std::string lowered = unicode::lowercased(asset.name);
    if (!GitHubReleaseSource::assetFormat(lowered)) {
        return false;
    }
    for (const auto text : kAuxiliaryTexts) {
        if (lowered.find(text) != std::string::npos) {
            return false;
        }
    }
    if (lowered.ends_with(".sig")) {
        return false;
    }
    const auto words = download_architecture::words(lowered);
    return !hasWordIn(words, [](const std::string& word) {
        return isOneOf(word, kForeignWords) || foreignBuildWordPattern().matchesWhole(word);
    });
}

bool namesCli(std::string_view loweredName) {
    const auto words = download_architecture::words(loweredName);
    return hasWordIn(words, [](const std::string& word) { return word == "cli"; });
}

bool anyForeignPlatformFile(const std::vector<Asset>& assets) {
    return std::any_of(assets.begin(), assets.end(), [](const Asset& asset) {
        return GitHubReleaseSource::isForeignPlatformFile(unicode::lowercased(asset.name));
    });
}

int assetFormatScore(std::optional<ArchiveFormat> format) {
    if (!format) {
        return 0;
    }
    switch (*format) {
        case ArchiveFormat::zip:
            return 2;
        case ArchiveFormat::dmg:
            return 1;
        case ArchiveFormat::tarball:
            return 0;
        case ArchiveFormat::package:
            return -1;
    }
    return 0;
}

[[noreturn]] void throwAssetChoice(GitHubSourceErrorKind kind) {
    throw GitHubSourceError(kind, kind == GitHubSourceErrorKind::ambiguousAssets
                                      ? "several download assets matched; none was guessed"
                                      : "no compatible Mac download asset was published");
}

}  // namespace

std::array<std::string, 2> GitHubReleaseSource::shippingNames(const InstalledApp& app) {
    const std::string fileName = app.fileName();
    std::string withoutVersion = shippingNameTailPattern().replacingAll(fileName, "");
    if (unicode::trimWhitespace(withoutVersion).empty()) {
        withoutVersion = fileName;
    }
    return {app.name, std::move(withoutVersion)};
}

std::optional<ArchiveFormat> GitHubReleaseSource::assetFormat(std::string_view name) {
    const std::string lowered = unicode::lowercased(name);
    const auto format = archive_format::ofFileName(lowered);
    if (format != ArchiveFormat::tarball) {
        return format;
    }
    const auto extension = assetExtension(lowered);
    if (extension == "tar") {
        return std::nullopt;  // a bare tar file is not a download we take
    }
    if (extension.starts_with('t')) {
        return ArchiveFormat::tarball;
    }
    if (assetExtension(withoutAssetExtension(lowered)) == "tar") {
        return ArchiveFormat::tarball;
    }
    return std::nullopt;
}

std::string GitHubReleaseSource::assetStem(std::string_view name) {
    if (!assetFormat(name)) {
        return std::string(name);
    }
    std::string_view stem = withoutAssetExtension(name);
    if (unicode::lowercased(assetExtension(stem)) == "tar") {
        stem = withoutAssetExtension(stem);
    }
    return std::string(stem);
}

std::string GitHubReleaseSource::assetKey(std::string_view name) {
    return unicode::lettersAndNumbers(unicode::lowercased(assetStem(name)));
}

std::optional<GitHubReleaseSource::AssetKeys> GitHubReleaseSource::requiredAssetNames(
    const GitHubRepository& repository) {
    const auto* row = desktopReleaseRow(repository);
    if (row == nullptr) {
        return std::nullopt;
    }
    return AssetKeys{assetKey(row->requiredName)};
}

std::optional<ArchiveFormat> GitHubReleaseSource::desktopAssetFormat(
    const GitHubRepository& repository) {
    const auto* row = desktopReleaseRow(repository);
    return row == nullptr ? std::nullopt : row->format;
}

GitHubReleaseSource::Release GitHubReleaseSource::desktopRelease(
    const Release& release, const GitHubRepository& repository) {
    const auto required = requiredAssetNames(repository);
    if (!required) {
        return release;
    }
    const auto format = desktopAssetFormat(repository);
    Release desktop = release;
    std::erase_if(desktop.assets, [&](const Asset& asset) {
        return !namesApp(asset.name, *required) || (format && assetFormat(asset.name) != format);
    });
    return desktop;
}

bool GitHubReleaseSource::isDesktopAsset(std::string_view name,
                                         const GitHubRepository& repository) {
    const auto required = requiredAssetNames(repository);
    if (!required) {
        return true;
    }
    if (!namesApp(name, *required)) {
        return false;
    }
    const auto format = desktopAssetFormat(repository);
    return !format || assetFormat(name) == format;
}

bool GitHubReleaseSource::namesApp(std::string_view name, const AssetKeys& wanted) {
    const std::string key = assetKey(name);
    for (const auto& wantedKey : wanted) {
        if (!key.starts_with(wantedKey)) {
            continue;
        }
        const std::string_view rest = std::string_view(key).substr(wantedKey.size());
        if (rest.empty() || isAsciiDigitChar(rest.front()) ||
            (rest.size() > 1 && rest.front() == 'v' && isAsciiDigitChar(rest[1]))) {
            return true;
        }
        for (const auto word : kAssetPlatformWords) {
            if (rest.starts_with(word)) {
                return true;
            }
        }
    }
    return false;
}

bool GitHubReleaseSource::isForeignPlatformFile(std::string_view loweredName) {
    for (const auto extension : kForeignExtensions) {
        if (loweredName.ends_with(extension)) {
            return true;
        }
    }
    const auto words = download_architecture::words(loweredName);
    return hasWordIn(words, [](const std::string& word) { return isOneOf(word, kForeignWords); });
}

bool GitHubReleaseSource::namesTheMac(std::string_view loweredName) {
    if (assetFormat(loweredName) == ArchiveFormat::dmg ||
        loweredName.find(".app.") != std::string_view::npos) {
        return true;
    }
    const auto words = download_architecture::words(loweredName);
    return hasWordIn(words, [](const std::string& word) { return isOneOf(word, kMacWords); });
}

std::vector<GitHubReleaseSource::Asset> GitHubReleaseSource::macCandidates(
    const std::vector<Asset>& assets) {
    std::vector<Asset> candidates;
    std::copy_if(assets.begin(), assets.end(), std::back_inserter(candidates), isMacCandidate);
    if (candidates.empty()) {
        throwAssetChoice(GitHubSourceErrorKind::noCompatibleAsset);
    }
    // An archive that only wraps another listed file (App.dmg.zip beside App.dmg) goes.
    std::set<std::string, std::less<>> candidateNames;
    for (const auto& candidate : candidates) {
        candidateNames.insert(unicode::lowercased(candidate.name));
    }
    std::erase_if(candidates, [&](const Asset& candidate) {
        return candidateNames.contains(unicode::lowercased(assetStem(candidate.name)));
    });
    if (anyForeignPlatformFile(assets)) {
        std::vector<Asset> forTheMac;
        std::copy_if(
            candidates.begin(), candidates.end(), std::back_inserter(forTheMac),
            [](const Asset& asset) { return namesTheMac(unicode::lowercased(asset.name)); });
        if (!forTheMac.empty()) {
            candidates = std::move(forTheMac);
        }
    }
    std::vector<Asset> apps;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(apps),
                 [](const Asset& asset) { return !namesCli(unicode::lowercased(asset.name)); });
    return apps.empty() ? candidates : apps;
}

std::vector<GitHubReleaseSource::Asset> GitHubReleaseSource::withoutOtherProducts(
    const std::vector<Asset>& assets, const AssetKeys& wanted) {
    std::vector<Asset> keyed;
    std::copy_if(assets.begin(), assets.end(), std::back_inserter(keyed), [&](const Asset& asset) {
        const std::string key = assetKey(asset.name);
        return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& wantedKey) {
            return !wantedKey.empty() && key.starts_with(wantedKey);
        });
    });
    if (keyed.size() == assets.size()) {
        return {};  // nothing to separate
    }
    std::vector<Asset> candidates;
    try {
        candidates = macCandidates(keyed);
    } catch (const GitHubSourceError&) {
        return {};
    }
    const bool hasAppBuild =
        std::any_of(candidates.begin(), candidates.end(), [&](const Asset& candidate) {
            const std::string lowered = unicode::lowercased(candidate.name);
            return namesApp(candidate.name, wanted) && !namesCli(lowered) &&
                   (namesTheMac(lowered) || download_architecture::label(lowered, "arm64") !=
                                                DownloadArchitecture::unlabelled);
        });
    if (!hasAppBuild) {
        return {};
    }
    // When other systems' builds exist, the application's own files must include one of them:
    // otherwise what was kept may be another product's Mac build.
    if (anyForeignPlatformFile(keyed) || !anyForeignPlatformFile(assets)) {
        return keyed;
    }
    return {};
}

std::vector<GitHubReleaseSource::Asset> GitHubReleaseSource::assetsForApp(
    const std::vector<Asset>& assets, const AssetKeys& wanted) {
    std::vector<Asset> exact;
    std::copy_if(assets.begin(), assets.end(), std::back_inserter(exact),
                 [&](const Asset& asset) { return wanted.contains(assetKey(asset.name)); });
    if (exact.empty()) {
        return withoutOtherProducts(assets, wanted);
    }
    std::vector<Asset> archives;
    std::copy_if(exact.begin(), exact.end(), std::back_inserter(archives),
                 [](const Asset& asset) { return assetFormat(asset.name).has_value(); });
    if (!archives.empty()) {
        return archives;
    }
    std::vector<Asset> named;
    std::copy_if(assets.begin(), assets.end(), std::back_inserter(named),
                 [&](const Asset& asset) { return namesApp(asset.name, wanted); });
    return named;
}

std::optional<GitHubReleaseSource::Asset> GitHubReleaseSource::appleSiliconOnlyAsset(
    const std::vector<Asset>& assets, std::string_view architecture) {
    if (architecture != "x86_64") {
        return std::nullopt;
    }
    std::vector<Asset> candidates;
    try {
        candidates = macCandidates(assets);
    } catch (const GitHubSourceError&) {
        return std::nullopt;
    }
    const bool allAppleSilicon =
        !candidates.empty() &&
        std::all_of(candidates.begin(), candidates.end(), [&](const Asset& candidate) {
            return download_architecture::label(candidate.name, architecture) ==
                   DownloadArchitecture::other;
        });
    return allAppleSilicon ? std::optional<Asset>(candidates.front()) : std::nullopt;
}

bool GitHubReleaseSource::carriesVersion(std::string_view name, std::string_view version) {
    if (version.empty()) {
        return false;
    }
    const std::string text = unicode::lowercased(name);
    const std::string wanted = unicode::lowercased(version);
    const auto isDigitAt = [&](std::size_t i) { return isAsciiDigitChar(text[i]); };
    std::size_t from = 0;
    while (true) {
        const auto start = text.find(wanted, from);
        if (start == std::string::npos) {
            return false;
        }
        const auto end = start + wanted.size();
        const bool leftBounded =
            start == 0 || (!isDigitAt(start - 1) && text[start - 1] != '.') ||
            (text[start - 1] == '.' && (start - 1 == 0 || !isDigitAt(start - 2)));
        const bool rightBounded =
            end == text.size() || (!isDigitAt(end) && text[end] != '.') ||
            (text[end] == '.' && (end + 1 == text.size() || !isDigitAt(end + 1)));
        if (leftBounded && rightBounded) {
            return true;
        }
        from = start + 1;
    }
}

std::optional<GitHubReleaseSource::Asset> GitHubReleaseSource::plainBuild(
    const std::vector<Asset>& assets, std::string_view version) {
    if (assets.size() < 2 || version.empty()) {
        return std::nullopt;
    }
    const std::string wanted = unicode::lowercased(version);
    std::vector<std::string> stems;
    for (const auto& asset : assets) {
        stems.push_back(
            unicode::lowercased(assetFormat(asset.name) ? assetStem(asset.name) : asset.name));
    }
    std::optional<std::size_t> plain;
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const std::string& stem = stems[i];
        if (!stem.ends_with(wanted)) {
            continue;
        }
        const std::string_view prefix =
            std::string_view(stem).substr(0, stem.size() - wanted.size());
        const bool bounded = prefix.empty() || (!isAsciiDigitChar(prefix.back()) &&
                                                !(prefix.back() == '.' && prefix.size() > 1 &&
                                                  isAsciiDigitChar(prefix[prefix.size() - 2])));
        if (!bounded) {
            continue;
        }
        if (plain) {
            return std::nullopt;  // two builds end with the version
        }
        plain = i;
    }
    if (!plain) {
        return std::nullopt;
    }
    const std::string& plainStem = stems[*plain];
    for (std::size_t i = 0; i < stems.size(); ++i) {
        if (i == *plain) {
            continue;
        }
        const std::string& stem = stems[i];
        if (stem.size() < plainStem.size() + 2 || !stem.starts_with(plainStem)) {
            return std::nullopt;
        }
        const char separator = stem[plainStem.size()];
        if (separator != '-' && separator != '_' && separator != '.' && separator != ' ') {
            return std::nullopt;
        }
        const std::string_view suffix = std::string_view(stem).substr(plainStem.size() + 1);
        const bool letterFirst = (suffix.front() >= 'a' && suffix.front() <= 'z') ||
                                 (suffix.front() >= 'A' && suffix.front() <= 'Z');
        const bool alphanumeric = std::all_of(suffix.begin(), suffix.end(), [](char c) {
            return isAsciiDigitChar(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
        if (!letterFirst || !alphanumeric || !chipWords().contains(suffix)) {
            return std::nullopt;
        }
    }
    return assets[*plain];
}

GitHubReleaseSource::Asset GitHubReleaseSource::selectAsset(const std::vector<Asset>& assets,
                                                            std::string_view architecture,
                                                            std::string_view version, int macOS) {
    struct Scored {
        const Asset* asset;
        int score;
    };
    const auto candidates = macCandidates(assets);
    std::vector<Scored> scored;
    for (const auto& candidate : candidates) {
        const std::string lowered = unicode::lowercased(candidate.name);
        const auto label = download_architecture::label(lowered, architecture);
        if (label == DownloadArchitecture::other) {
            continue;
        }
        int score = label == DownloadArchitecture::native ? 8 : 0;
        if (lowered.find("universal") != std::string::npos) {
            score += 6;
        }
        if (std::any_of(
                std::begin(kMacScoreWords), std::end(kMacScoreWords),
                [&](std::string_view word) { return lowered.find(word) != std::string::npos; })) {
            score += 3;
        }
        score += assetFormatScore(assetFormat(lowered));
        scored.push_back({&candidate, score});
    }
    if (scored.empty()) {
        throwAssetChoice(GitHubSourceErrorKind::noCompatibleAsset);
    }
    const int best =
        std::max_element(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
            return a.score < b.score;
        })->score;
    std::vector<Asset> tied;
    for (const auto& entry : scored) {
        if (entry.score == best) {
            tied.push_back(*entry.asset);
        }
    }
    if (tied.size() == 1) {
        return tied.front();
    }

    // The macOS range each name states, when every one states one.
    std::vector<std::optional<DownloadMacOS::MajorRange>> targets;
    for (const auto& asset : tied) {
        targets.push_back(DownloadMacOS::target(assetStem(asset.name), macOS));
    }
    if (std::all_of(targets.begin(), targets.end(), [](const auto& t) { return t.has_value(); })) {
        std::vector<Asset> fitting;
        for (std::size_t i = 0; i < tied.size(); ++i) {
            if (targets[i]->contains(macOS)) {
                fitting.push_back(tied[i]);
            }
        }
        if (!fitting.empty()) {
            tied = std::move(fitting);
        }
        if (tied.size() == 1) {
            return tied.front();
        }
    }

    std::vector<Asset> carrying;
    std::copy_if(tied.begin(), tied.end(), std::back_inserter(carrying),
                 [&](const Asset& asset) { return carriesVersion(asset.name, version); });
    if (carrying.size() == 1) {
        return carrying.front();
    }
    if (auto plain = plainBuild(carrying, version)) {
        return std::move(*plain);
    }
    throwAssetChoice(GitHubSourceErrorKind::ambiguousAssets);
}

}  // namespace quellmark
