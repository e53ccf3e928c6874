#include "QuellmarkCore/models/SupportedAppCatalog.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/VendorHosts.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>

namespace quellmark {
namespace {

std::string on(std::string_view vendor, std::string_view path) {
    const auto page = vendor_hosts::page(vendor, path);
    return page ? page->string() : std::string();
}

SupportedAppCatalog::Entries makeBuiltIn() {
    using Withheld = SupportedAppCatalog::WithheldNames;
    using Reading = SupportedAppCatalog::LabelReading;
    SupportedAppCatalog::Entries e;

    e.sparkleFeeds["com.xoroxsoft.usenapp"] = {
        {"arm64", on("usenapp", "/download/appcast_unp1_silicon.xml")},
        {"x86_64", on("usenapp", "/download/appcast_unp1_intel.xml")},
    };
    e.sparkleFeeds["com.houdah.photos-workbench"] = {
        {"arm64", on("houdah", "/photosWorkbench/updates/cast.php")},
        {"x86_64", on("houdah", "/photosWorkbench/updates/cast.php")},
    };

    e.buildLabels["dev.hyperframes.desktop"] = {"HFBuildLabel", Reading::whileShortVersionIs,
                                                "0.1.0"};
    e.buildLabels["org.ryujinx.ryujinx"] = {"CFBundleVersion", Reading::aheadOfShortVersion, ""};

    e.assemblyPaths["com.osx.sonarr.tv"] = "Contents/MacOS/Sonarr.dll";
    e.versionFiles["com.roon.roon"] = "Contents/Resources/VERSION";
    e.executableVersions.push_back(
        {"com.sigil-ebook.pageedit.app", {"Contents/MacOS/PageEdit", "pageedit"}});
    e.packageReceipts["org.fuset.fskit-srv"] = {"org.fuse-t.fskit.", "Applications/fuse-t.app"};
    e.packageReceipts["es.gob.afirma.simpleafirma.osx"] = {"es.gob.afirma",
                                                           "Applications/Autofirma.app"};
    e.developmentCasks["org.dolphin-emu.dolphin"] = {"dolphin@dev", "^[0-9]+(\\.[0-9]+)*-[0-9]+$"};
    e.developmentSignedPublishers["theboringteam.boringnotch"] = "JPWMG84CH8";

    e.leadingComponentsToDrop["com.brave.browser"] = 1;
    e.leadingComponentsToDrop["com.brave.browser.beta"] = 1;
    e.leadingComponentsToDrop["com.brave.browser.nightly"] = 1;

    e.placeholderShortVersions["com.roon.roon"] = {"0.0.1", "1.0"};
    e.releaseInLabel = {"org.r-project.r"};
    e.lettersOnlyInFileNames = {"cc.ffitch.shottr"};
    e.installerCasks = {"viber"};
    e.appStoreManagedBundleIDs = {"com.if.amphetamine"};
    e.notCaskManagedBundleIDs = {
        "net.telestream.switch",
        "com.droplr.desktop",
        "cloud.morphing.lunacy",
        "com.epicgames.eglv2",
        std::string(Withheld::switchBundleID),
        std::string(Withheld::batteriesBundleID),
    };

    e.casksByBundleID = {
        {"com.google.chrome", "google-chrome"},
        {"com.microsoft.edgemac", "microsoft-edge"},
        {"org.mozilla.firefox", "firefox"},
        {"org.pqrs.karabiner-eventviewer", "karabiner-elements"},
        {"org.videolan.vlc", "vlc"},
        {"com.hnc.discord", "discord"},
        {"com.spotify.client", "spotify"},
        {"us.zoom.xos", "zoom"},
        {"com.microsoft.teams2", "microsoft-teams"},
        {"com.microsoft.vscode", "visual-studio-code"},
        {"com.1password.1password", "1password"},
        {"com.raycast.macos", "raycast"},
        {"company.thebrowser.browser", "arc"},
        {"company.thebrowser.dia", "thebrowsercompany-dia"},
        {"com.googlecode.iterm2", "iterm2"},
        {"dev.warp.warp-stable", "warp"},
        {"com.docker.docker", "docker-desktop"},
        {"md.obsidian", "obsidian"},
        {"com.sublimetext.4", "sublime-text"},
        {"com.figma.desktop", "figma"},
        {"notion.id", "notion"},
        {"com.postmanlabs.mac", "postman"},
        {"org.telegram.desktop", "telegram-desktop"},
        {"ru.keepcoder.telegram", "telegram"},
        {"com.tdesktop.telegram", "telegram-desktop"},
        {"com.vorssaint.utils", "vorssaint"},
        {"com.usebruno.app", "bruno"},
        {"net.ankiweb.dtop", "anki"},
        {"dev.zed.zed", "zed"},
        {"com.yourcompany.qflipper", "qflipper"},
        {"sh.paseo.desktop", "paseo"},
        {"net.freemacsoft.appcleaner", "appcleaner"},
        {"com.macpaw.site.theunarchiver", "the-unarchiver"},
        {"com.colliderli.iina", "iina"},
        {"org.m0k.transmission", "transmission"},
        {"com.surteesstudios.bartender", "bartender"},
        {"com.knollsoft.rectangle", "rectangle"},
        {"com.dwarvesv.minimalbar", "hiddenbar"},
    };

    e.vendorPages = {
        {"com.goldenhillsoftware.cloudpull",
         on("golden-hill-software", "/2019/04/cloudpull-discontinued/")},
        {"com.electron.stacher7", on("stacher", "/")},
        {"com.stenoai.recorder", "https://github.com/stenolabs/stenoai/releases"},
        {"com.use-focus.focus", on("focus", "/")},
        {"com.controld.utility", on("controld", "/docs/gui-setup-utility")},
    };

    e.repositories = {
        {"com.osx.sonarr.tv", "Sonarr/Sonarr"},
        {"com.macmtp.app", std::string(Withheld::macMTPOwner) + "/MacMTP"},
        {std::string(Withheld::personalRepositoryApp1), std::string(Withheld::personalRepository1)},
        {std::string(Withheld::personalRepositoryApp2), std::string(Withheld::personalRepository2)},
    };
    return e;
}

template <class Map>
auto findLower(const Map& map, std::string_view bundleID) {
    return map.find(unicode::lowercased(bundleID));
}

template <class Value>
std::optional<Value> valueAt(const SupportedAppCatalog::Table<Value>& table,
                             std::string_view bundleID) {
    const auto found = findLower(table, bundleID);
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        if (at == std::string_view::npos) {
            return pieces;
        }
        start = at + 1;
    }
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allAsciiDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

}  // namespace

const SupportedAppCatalog::Entries& SupportedAppCatalog::builtIn() {
    static const Entries entries = makeBuiltIn();
    return entries;
}

std::optional<Url> SupportedAppCatalog::sparkleFeed(const InstalledApp& app,
                                                    std::string_view architecture,
                                                    const Entries& entries) {
    const auto perArchitecture = findLower(entries.sparkleFeeds, app.id);
    if (perArchitecture != entries.sparkleFeeds.end()) {
        const auto feed = perArchitecture->second.find(architecture);
        if (feed != perArchitecture->second.end()) {
            if (auto url = Url::parse(feed->second)) {
                return url;
            }
        }
    }
    return app.sparkleFeedURL;
}

std::optional<std::string> SupportedAppCatalog::buildLabel(const InfoTextLookup& info,
                                                           const Entries& entries) {
    const auto identifier = info("CFBundleIdentifier");
    if (!identifier) {
        return std::nullopt;
    }
    const auto rule = findLower(entries.buildLabels, *identifier);
    if (rule == entries.buildLabels.end()) {
        return std::nullopt;
    }
    const auto labelValue = info(rule->second.key);
    if (!labelValue) {
        return std::nullopt;
    }
    std::string label = unicode::trimWhitespaceAndNewlines(*labelValue);
    if (!AppVersion::isComparable(label)) {
        return std::nullopt;
    }
    const auto shortValue = info("CFBundleShortVersionString");
    if (!shortValue) {
        return std::nullopt;
    }
    const std::string shortVersion = unicode::trimWhitespaceAndNewlines(*shortValue);
    switch (rule->second.reading) {
        case LabelReading::whileShortVersionIs:
            if (shortVersion == rule->second.whileShortVersion) {
                return label;
            }
            return std::nullopt;
        case LabelReading::aheadOfShortVersion: {
            if (!AppVersion::isComparable(shortVersion)) {
                return std::nullopt;
            }
            const auto pieces = nonEmptyPieces(label, '.');
            if (pieces.size() < 3 || !std::all_of(pieces.begin(), pieces.end(), allAsciiDigits)) {
                return std::nullopt;
            }
            if (!AppVersion::isNewer(label, shortVersion)) {
                return std::nullopt;
            }
            return label;
        }
    }
    return std::nullopt;
}

std::string SupportedAppCatalog::statedVersion(std::optional<std::string_view> bundleID,
                                               std::string_view shortVersion,
                                               const Entries& entries) {
    if (!bundleID || !entries.releaseInLabel.contains(unicode::lowercased(*bundleID))) {
        return std::string(shortVersion);
    }
    const auto first = std::find_if(shortVersion.begin(), shortVersion.end(), isAsciiDigit);
    if (first == shortVersion.end()) {
        return std::string(shortVersion);
    }
    const auto end = std::find_if(first, shortVersion.end(),
                                  [](char c) { return !isAsciiDigit(c) && c != '.'; });
    std::string run(first, end);
    if (run.back() == '.') {
        run.pop_back();
    }
    return run;
}

bool SupportedAppCatalog::reportsPlaceholderVersion(std::string_view bundleID,
                                                    std::string_view shortVersion,
                                                    const Entries& entries) {
    const auto placeholders = findLower(entries.placeholderShortVersions, bundleID);
    return placeholders != entries.placeholderShortVersions.end() &&
           placeholders->second.contains(unicode::trimWhitespace(shortVersion));
}

bool SupportedAppCatalog::isReadByBuildLabel(std::string_view bundleID, std::string_view build,
                                             const Entries& entries) {
    const auto rule = findLower(entries.buildLabels, bundleID);
    if (rule == entries.buildLabels.end() ||
        rule->second.reading != LabelReading::whileShortVersionIs) {
        return false;
    }
    return unicode::trimWhitespaceAndNewlines(build) == rule->second.whileShortVersion;
}

bool SupportedAppCatalog::onlyTheReadingMoved(const InstalledApp& from, const InstalledApp& to,
                                              const Entries& entries) {
    if (from.buildVersion != to.buildVersion) {
        return false;
    }
    const std::string low = unicode::lowercased(to.bundleID);
    if (entries.versionFiles.contains(low)) {
        return reportsPlaceholderVersion(from.bundleID, from.shortVersion, entries) &&
               !reportsPlaceholderVersion(to.bundleID, to.shortVersion, entries);
    }
    const auto rule = entries.buildLabels.find(low);
    if (rule == entries.buildLabels.end()) {
        return false;
    }
    switch (rule->second.reading) {
        case LabelReading::whileShortVersionIs:
            return unicode::trimWhitespace(from.shortVersion) == rule->second.whileShortVersion;
        case LabelReading::aheadOfShortVersion:
            return rule->second.key == "CFBundleVersion" &&
                   unicode::trimWhitespace(to.shortVersion) ==
                       unicode::trimWhitespace(to.buildVersion);
    }
    return false;
}

std::string SupportedAppCatalog::comparableInstalledVersion(std::string_view bundleID,
                                                            std::string_view shortVersion,
                                                            const Entries& entries) {
    const auto entry = findLower(entries.leadingComponentsToDrop, bundleID);
    if (entry == entries.leadingComponentsToDrop.end()) {
        return std::string(shortVersion);
    }
    const std::size_t drop = entry->second;
    const auto pieces = nonEmptyPieces(shortVersion, '.');
    if (pieces.size() <= drop + 1) {
        return std::string(shortVersion);
    }
    std::string result;
    for (std::size_t i = drop; i < pieces.size(); ++i) {
        if (i > drop) {
            result += '.';
        }
        result += pieces[i];
    }
    return result;
}

std::string SupportedAppCatalog::comparablePublishedVersion(std::string_view bundleID,
                                                            std::string_view version,
                                                            const Entries& entries) {
    if (!entries.lettersOnlyInFileNames.contains(unicode::lowercased(bundleID))) {
        return std::string(version);
    }
    std::string trimmed = unicode::trimWhitespace(version);
    const auto n = trimmed.size();
    if (n >= 2 && trimmed[n - 1] >= 'a' && trimmed[n - 1] <= 'z' && isAsciiDigit(trimmed[n - 2])) {
        trimmed.pop_back();
        return trimmed;
    }
    return std::string(version);
}

std::optional<std::string> SupportedAppCatalog::developmentCask(std::string_view bundleID,
                                                                std::string_view version,
                                                                const Entries& entries) {
    const auto cask = findLower(entries.developmentCasks, bundleID);
    if (cask == entries.developmentCasks.end()) {
        return std::nullopt;
    }
    const auto pattern = Regex::compile(cask->second.versionPattern);
    if (!pattern || !pattern->matches(version)) {
        return std::nullopt;
    }
    return cask->second.token;
}

std::optional<Url> SupportedAppCatalog::vendorPage(std::string_view bundleID,
                                                   const Entries& entries) {
    const auto page = valueAt(entries.vendorPages, bundleID);
    return page ? Url::parse(*page) : std::nullopt;
}

std::optional<GitHubRepository> SupportedAppCatalog::githubRepository(std::string_view bundleID,
                                                                      const Entries& entries) {
    const auto location = valueAt(entries.repositories, bundleID);
    return location ? GitHubRepository::parse(*location) : std::nullopt;
}

std::optional<std::string> SupportedAppCatalog::assemblyPath(std::string_view bundleID,
                                                             const Entries& entries) {
    return valueAt(entries.assemblyPaths, bundleID);
}

std::optional<std::string> SupportedAppCatalog::versionFile(std::string_view bundleID,
                                                            const Entries& entries) {
    return valueAt(entries.versionFiles, bundleID);
}

std::optional<ExecutableVersionRule> SupportedAppCatalog::executableVersionRule(
    std::string_view bundleID, const Entries& entries) {
    const std::string low = unicode::lowercased(bundleID);
    for (const auto& [id, entry] : entries.executableVersions) {
        if (id == low) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SupportedAppCatalog::executableVersion(
    const std::filesystem::path& bundle, std::string_view bundleID, std::string_view statedVersion,
    const Entries& entries) {
    const auto rule = executableVersionRule(bundleID, entries);
    return rule ? ExecutableVersion::ofBundle(bundle, *rule, statedVersion) : std::nullopt;
}

std::optional<PackageReceiptRule> SupportedAppCatalog::packageReceiptRule(std::string_view bundleID,
                                                                          const Entries& entries) {
    return valueAt(entries.packageReceipts, bundleID);
}

std::optional<std::string> SupportedAppCatalog::developmentSignedPublisher(
    std::string_view bundleID, const Entries& entries) {
    return valueAt(entries.developmentSignedPublishers, bundleID);
}

std::vector<std::string> SupportedAppCatalog::executableVersionPaths(const Entries& entries) {
    std::vector<std::string> paths;
    for (const auto& entry : entries.executableVersions) {
        paths.push_back(entry.second.path);
    }
    return paths;
}

}  // namespace quellmark
