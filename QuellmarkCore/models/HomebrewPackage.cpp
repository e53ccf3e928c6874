#include "QuellmarkCore/models/HomebrewPackage.hpp"

#include <algorithm>

#include "QuellmarkCore/support/JsonCoding.hpp"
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
    return availableVersion.substr(0, availableVersion.find(','));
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
