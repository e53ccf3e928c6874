#include "QuellmarkCore/models/HomebrewPackage.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

HomebrewPackage::Kind kindFrom(const std::string& text) {
    if (text == "cask") {
        return HomebrewPackage::Kind::cask;
    }
    if (text == "formula") {
        return HomebrewPackage::Kind::formula;
    }
    throw JsonDecodeError("kind", "The package kind is neither \"cask\" nor \"formula\".", text);
}

HomebrewPackage::AppOnDisk appOnDiskFrom(const std::string& text) {
    for (const auto where : {HomebrewPackage::AppOnDisk::present,
                             HomebrewPackage::AppOnDisk::missing,
                             HomebrewPackage::AppOnDisk::unlocated}) {
        if (text == HomebrewPackage::rawValue(where)) {
            return where;
        }
    }
    throw JsonDecodeError("appOnDisk", "The package's application state is not known.", text);
}

}  // namespace

std::string_view HomebrewPackage::rawValue(Kind kind) noexcept {
    return kind == Kind::cask ? "cask" : "formula";
}

std::string_view HomebrewPackage::rawValue(AppOnDisk where) noexcept {
    switch (where) {
    case AppOnDisk::present:
        return "present";
    case AppOnDisk::missing:
        return "missing";
    case AppOnDisk::unlocated:
        return "unlocated";
    }
    return "present";
}

std::string HomebrewPackage::id() const {
    std::string text(rawValue(kind));
    text += ':';
    text += fullName;
    return text;
}

bool HomebrewPackage::needsUpdate() const {
    return isOutdated && !currentOnDisk && appOnDisk != AppOnDisk::missing &&
           !otherChannelOnDisk && !otherAppOnDisk && !manualInstaller;
}

bool HomebrewPackage::canUpdate() const {
    return needsUpdate() && !isPinned && !isDisabled && !offersSomethingOlder();
}

bool HomebrewPackage::offersSomethingOlder() const {
    if (kind == Kind::formula || !AppVersion::isComparable(availableVersion)) {
        return false;
    }
    const std::string* newest = nullptr;
    for (const auto& recorded : installedVersions) {
        const auto first = recorded.find_first_not_of(" \t");
        const auto last = recorded.find_last_not_of(" \t");
        if (first == std::string::npos ||
            !AppVersion::isComparable(std::string_view(recorded).substr(first, last - first + 1))) {
            continue;
        }
        // Of equal versions the earlier stays; the cask build decides between equal versions.
        if (!newest || AppVersion::compareCaskVersions(*newest, recorded) ==
                           ComparisonResult::ascending) {
            newest = &recorded;
        }
    }
    return newest && AppVersion::compareCaskVersions(availableVersion, *newest) !=
                         ComparisonResult::descending;
}

std::string HomebrewPackage::displayAvailableVersion() const {
    std::size_t start = 0;
    while (start < availableVersion.size()) {
        const std::size_t comma =
            std::min(availableVersion.find(',', start), availableVersion.size());
        if (comma > start) {
            return availableVersion.substr(start, comma - start);
        }
        start = comma + 1;
    }
    return availableVersion;
}

bool HomebrewPackage::isTapPackage() const {
    return !tap.empty() && tap != "homebrew/core" && tap != "homebrew/cask";
}

std::optional<std::string> HomebrewPackage::appName() const {
    if (!appPaths || appPaths->empty()) {
        return std::nullopt;
    }
    return appName(appPaths->front());
}

bool HomebrewPackage::isListed(bool showingDependencies) const {
    return showingDependencies || installedOnRequest || kind == Kind::cask || needsUpdate();
}

bool HomebrewPackage::isLeftoverRecord() const {
    return kind == Kind::cask && appOnDisk == AppOnDisk::missing;
}

std::optional<Url> HomebrewPackage::manualInstallerDownload() const {
    if (!manualInstaller) {
        return std::nullopt;
    }
    for (const auto* candidate : {&homepage, &downloadURL}) {
        if (!*candidate) {
            continue;
        }
        // The scheme is kept lower-case by the parser.
        auto url = Url::parse(**candidate);
        if (url && url->scheme() == "https" && !url->host().empty()) {
            return url;
        }
    }
    return std::nullopt;
}

namespace {

// The recorded versions as the package sentences list them.
std::string packageInstalledList(const HomebrewPackage& package) {
    std::string joined;
    for (const auto& version : package.installedVersions) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += version;
    }
    return joined;
}

// The application a package sentence names: the first application path's, else the package's.
std::string packageSentenceApp(const HomebrewPackage& package) {
    return package.appName().value_or(package.name);
}

}  // namespace

std::optional<std::string> HomebrewPackage::manualInstallerVerdict() const {
    if (!manualInstaller || !isOutdated || currentOnDisk) {
        return std::nullopt;
    }
    const std::string app = packageSentenceApp(*this);
    if (appOnDisk == AppOnDisk::present) {
        return fmt::format(
            fmt::runtime(tr("Homebrew cannot update {0}: its cask only downloads {1} "
                            "for you to run. Update from inside {0}, or open the "
                            "download page to install {2}.")),
            app, *manualInstaller, displayAvailableVersion());
    }
    return fmt::format(fmt::runtime(tr("Homebrew only keeps {0}'s installer, {1}, and cannot "
                                       "update it. If {0} is on this Mac, update it from inside "
                                       "the app, or open the download page to install {2}.")),
                       app, *manualInstaller, displayAvailableVersion());
}

std::optional<std::string> HomebrewPackage::manualInstallerVersionLine() const {
    if (!manualInstaller) {
        return std::nullopt;
    }
    if (isOutdated) {
        return fmt::format(
            fmt::runtime(tr("Installer only ({0}); Homebrew records {1}, the cask offers {2}")),
            *manualInstaller, packageInstalledList(*this), displayAvailableVersion());
    }
    return fmt::format(fmt::runtime(tr("Installer only ({0}); Homebrew records {1}")),
                       *manualInstaller, packageInstalledList(*this));
}

std::optional<std::string> HomebrewPackage::otherAppVerdict() const {
    if (!otherAppOnDisk) {
        return std::nullopt;
    }
    return fmt::format(fmt::runtime(tr("The app where Homebrew installed {0} is now {1}, which "
                                       "this cask does not install. brew upgrade --cask {0} would "
                                       "replace it with {2}, so Quellmark does not offer it as an "
                                       "update.")),
                       name, *otherAppOnDisk, availableVersion);
}

std::optional<std::string> HomebrewPackage::otherAppVersionLine() const {
    if (!otherAppOnDisk) {
        return std::nullopt;
    }
    return fmt::format(
        fmt::runtime(tr("Another app is in its place ({0}); Homebrew's record says {1}")),
        *otherAppOnDisk, packageInstalledList(*this));
}

std::optional<std::string> HomebrewPackage::otherChannelVerdict() const {
    if (!otherChannelOnDisk) {
        return std::nullopt;
    }
    return fmt::format(fmt::runtime(tr("The app on disk is on the {0} channel, which {1} does not "
                                       "install. brew upgrade --cask {1} would replace it with {2} "
                                       "from the cask's own channel, so Quellmark does not offer "
                                       "it as an update.")),
                       HomebrewHandoffRefusal::channelName(*otherChannelOnDisk), name,
                       availableVersion);
}

std::optional<std::string> HomebrewPackage::otherChannelVersionLine() const {
    if (!otherChannelOnDisk) {
        return std::nullopt;
    }
    return fmt::format(fmt::runtime(tr("{0} channel on disk, which this cask does not install; "
                                       "Homebrew's record says {1}")),
                       HomebrewHandoffRefusal::channelName(*otherChannelOnDisk),
                       packageInstalledList(*this));
}

std::optional<std::string> HomebrewPackage::versionOnDiskLine() const {
    if (!needsUpdate() || !versionOnDisk) {
        return std::nullopt;
    }
    return fmt::format(fmt::runtime(tr("{0} on disk → {1}; Homebrew records {2}")), *versionOnDisk,
                       displayAvailableVersion(), packageInstalledList(*this));
}

std::optional<std::string> HomebrewPackage::versionOnDiskVerdict() const {
    if (!needsUpdate() || !versionOnDisk) {
        return std::nullopt;
    }
    return fmt::format(fmt::runtime(tr("The app on disk reports {0}, while Homebrew's record still "
                                       "says {1}. The cask offers {2}. Review its impact before "
                                       "updating.")),
                       *versionOnDisk, packageInstalledList(*this), availableVersion);
}

std::string HomebrewPackage::currentVersion() const {
    return installedVersions.empty() ? std::string() : installedVersions.back();
}

std::string_view HomebrewPackage::tokenName(std::string_view token) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= token.size()) {
        const std::size_t slash = std::min(token.find('/', start), token.size());
        if (slash > start) {
            last = token.substr(start, slash - start);
        }
        start = slash + 1;
    }
    return last.empty() ? token : last;
}

std::optional<std::string> HomebrewPackage::appName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    if (path.ends_with(".app")) {
        path.remove_suffix(4);
    }
    if (path.empty() || path == "/") {
        return std::nullopt;
    }
    return std::string(path);
}

void to_json(nlohmann::json& j, const HomebrewPackage& package) {
    j = nlohmann::json{
        {"kind", HomebrewPackage::rawValue(package.kind)},
        {"name", package.name},
        {"fullName", package.fullName},
        {"tap", package.tap},
        {"installedVersions", package.installedVersions},
        {"availableVersion", package.availableVersion},
        {"isOutdated", package.isOutdated},
        {"isPinned", package.isPinned},
        {"isDisabled", package.isDisabled},
        {"installedOnRequest", package.installedOnRequest},
    };
    json::setOptional(j, "currentOnDisk", package.currentOnDisk);
    if (package.appOnDisk) {
        j["appOnDisk"] = HomebrewPackage::rawValue(*package.appOnDisk);
    }
    json::setOptional(j, "otherChannelOnDisk", package.otherChannelOnDisk);
    json::setOptional(j, "otherAppOnDisk", package.otherAppOnDisk);
    json::setOptional(j, "versionOnDisk", package.versionOnDisk);
    json::setOptional(j, "packageDescription", package.packageDescription);
    json::setOptional(j, "homepage", package.homepage);
    json::setOptional(j, "dependencies", package.dependencies);
    json::setOptional(j, "appPaths", package.appPaths);
    json::setOptional(j, "hasService", package.hasService);
    json::setOptional(j, "isDeprecated", package.isDeprecated);
    json::setOptional(j, "bottleAvailable", package.bottleAvailable);
    json::setOptional(j, "needsAdministrator", package.needsAdministrator);
    json::setOptional(j, "downloadURL", package.downloadURL);
    json::setOptional(j, "sha256", package.sha256);
    json::setOptional(j, "installsPackage", package.installsPackage);
    json::setOptional(j, "manualInstaller", package.manualInstaller);
    json::setOptional(j, "language", package.language);
}

void from_json(const nlohmann::json& j, HomebrewPackage& package) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The Homebrew package is not an object.",
                              std::string("found ") + j.type_name());
    }
    using Strings = std::vector<std::string>;
    HomebrewPackage read;
    read.kind = kindFrom(json::required<std::string>(j, "kind"));
    read.name = json::required<std::string>(j, "name");
    read.fullName = json::required<std::string>(j, "fullName");
    read.tap = json::required<std::string>(j, "tap");
    read.installedVersions = json::required<Strings>(j, "installedVersions");
    read.availableVersion = json::required<std::string>(j, "availableVersion");
    read.isOutdated = json::required<bool>(j, "isOutdated");
    read.isPinned = json::required<bool>(j, "isPinned");
    read.isDisabled = json::required<bool>(j, "isDisabled");
    read.installedOnRequest = json::required<bool>(j, "installedOnRequest");
    read.currentOnDisk = json::optionalStrict<std::string>(j, "currentOnDisk");
    if (const auto where = json::optionalStrict<std::string>(j, "appOnDisk")) {
        read.appOnDisk = appOnDiskFrom(*where);
    }
    read.otherChannelOnDisk = json::optionalStrict<std::string>(j, "otherChannelOnDisk");
    read.otherAppOnDisk = json::optionalStrict<std::string>(j, "otherAppOnDisk");
    read.versionOnDisk = json::optionalStrict<std::string>(j, "versionOnDisk");
    read.packageDescription = json::optionalStrict<std::string>(j, "packageDescription");
    read.homepage = json::optionalStrict<std::string>(j, "homepage");
    read.dependencies = json::optionalStrict<Strings>(j, "dependencies");
    read.appPaths = json::optionalStrict<Strings>(j, "appPaths");
    read.hasService = json::optionalStrict<bool>(j, "hasService");
    read.isDeprecated = json::optionalStrict<bool>(j, "isDeprecated");
    read.bottleAvailable = json::optionalStrict<bool>(j, "bottleAvailable");
    read.needsAdministrator = json::optionalStrict<bool>(j, "needsAdministrator");
    read.downloadURL = json::optionalStrict<std::string>(j, "downloadURL");
    read.sha256 = json::optionalStrict<std::string>(j, "sha256");
    read.installsPackage = json::optionalStrict<bool>(j, "installsPackage");
    read.manualInstaller = json::optionalStrict<std::string>(j, "manualInstaller");
    read.language = json::optionalStrict<std::string>(j, "language");
    package = std::move(read);
}

}  // namespace quellmark
