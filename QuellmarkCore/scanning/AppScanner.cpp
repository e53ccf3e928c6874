#include "QuellmarkCore/scanning/AppScanner.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>
#include <vector>

#include "QuellmarkCore/install/FinderTags.hpp"
#include "QuellmarkCore/models/CappedFileRead.hpp"
#include "QuellmarkCore/models/DevelopmentBuild.hpp"
#include "QuellmarkCore/models/ExecutableVersion.hpp"
#include "QuellmarkCore/models/GeckoBuildID.hpp"
#include "QuellmarkCore/models/PackageReceiptVersion.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/AssemblyVersion.hpp"
#include "QuellmarkCore/scanning/BundleVersionFile.hpp"
#include "QuellmarkCore/scanning/Install4jVersion.hpp"
#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"
#include "QuellmarkCore/scanning/SignatureReading.hpp"
#include "QuellmarkCore/scanning/StoreReceipt.hpp"
#include "QuellmarkCore/scanning/UpdaterFingerprint.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/support/UrlResolver.hpp"

namespace quellmark {
namespace {

using Path = std::filesystem::path;

bool existsAt(const Path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isSpaceOrTab);
}

const std::string* textValue(const plist::Dictionary& info, std::string_view key) {
    const auto it = info.find(key);
    return it == info.end() ? nullptr : it->second.as<std::string>();
}

// A text value that is not empty after trimming spaces and tabs, kept untrimmed.
std::optional<std::string> realText(const plist::Dictionary& info, std::string_view key) {
    const std::string* value = textValue(info, key);
    if (value == nullptr || isBlank(*value)) {
        return std::nullopt;
    }
    return *value;
}

// An executable name from an Info.plist names a file directly inside Contents/MacOS.
std::optional<Path> executableIn(const Path& bundle, const plist::Dictionary& info) {
    const std::string* name = textValue(info, "CFBundleExecutable");
    if (name == nullptr || name->empty() || *name == "." || *name == ".." ||
        name->find('/') != std::string::npos) {
        return std::nullopt;
    }
    return bundle / "Contents" / "MacOS" / *name;
}

std::string fileStem(const Path& bundle) {
    Path trimmed = bundle;
    if (!trimmed.has_filename()) {
        trimmed = trimmed.parent_path();
    }
    return trimmed.stem().string();
}

bool lowerEndsWith(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

bool profileMarksBeta(const Path& bundle) {
    const auto bytes =
        capped_read::readWithinLimit(bundle / "Contents" / "embedded.provisionprofile",
                                         {true, AppScanner::kMaxProvisioningProfileBytes});
    return bytes && bytes->find("<key>beta-reports-active</key>") != std::string::npos;
}

bool isDevelopmentBuild(const Path& bundle, const std::optional<Path>& realPath,
                        std::string_view id, bool wrapped, bool storeCopy,
                        const AppScanner::SigningProbes& probes) {
    Path resolved;
    if (realPath) {
        resolved = *realPath;
    } else {
        std::error_code error;
        resolved = std::filesystem::canonical(bundle, error);
        if (error) {
            resolved = bundle;
        }
    }
    const bool inBuildFolder = DevelopmentBuild::isInBuildFolder(resolved.string());
    if (wrapped || storeCopy || inBuildFolder) {
        return inBuildFolder;
    }
    if (!probes.signedForDevelopment(bundle)) {
        return false;
    }
    const auto team = probes.developmentTeam(bundle);
    if (!team) {
        return true;
    }
    const auto publisher = SupportedAppCatalog::developmentSignedPublisher(id);
    return !publisher || *publisher != *team;
}

constexpr std::array<std::string_view, 18> kGeneratedPrefixes = {
    "com.brave.browser.app.",
    "com.google.chrome.app.",
    "com.microsoft.edgemac.app.",
    "com.apple.safari.webapp.",
    "com.google.drivefs.shortcuts.",
    "com.apple.shortcuts.droplet.",
    "com.parallels.winapp.",
    "com.parallels.applicationgroupbridge.",
    "com.codeweavers.crossoverhelper.",
    "app.glaze.macos.",
    "bw.folderdock.folder.",
    // The Firefox web-application tool's sites carry its developer's own identifier prefix; a
    // "{…}" placeholder, which no bundle identifier contains, until it is filled in.
    "{firefox-web-app-sites-prefix}.",
    "com.webcatalog.juli.",
    "com.apple.scripteditor.id.",
    "com.apple.automator.",
    "com.fluidapp.fluidapp",
    "com.dockpops.poplet.",
    "com.dockpops.companion.poplet.",
};

constexpr std::array<std::string_view, 6> kChromiumBrowsers = {
    "com.google.chrome",   "com.microsoft.edgemac",   "com.brave.browser",
    "com.vivaldi.vivaldi", "com.operasoftware.opera", "org.chromium.chromium",
};

}  // namespace

AppScanner::SigningProbes AppScanner::SigningProbes::standard() {
    return withReader(StaticCodeSignatureReader::shared(), StoreReceipt::identityVerdicts());
}

AppScanner::SigningProbes AppScanner::SigningProbes::withReader(
    const StaticCodeSignatureReader& reader, StoreReceipt::IdentityMemo& memo) {
    SigningProbes probes;
    probes.signedForDirectDistribution = [&reader](const Path& bundle) {
        return StoreReceipt::isSignedForDirectDistribution(bundle, reader);
    };
    probes.signedByTestFlight = [&reader](const Path& bundle) {
        return StoreReceipt::isSignedByTestFlight(bundle, reader);
    };
    probes.signedForDevelopment = [&reader, &memo](const Path& bundle) {
        return StoreReceipt::isSignedForDevelopment(bundle, reader, memo);
    };
    probes.developmentTeam = [&reader, &memo](const Path& bundle) {
        return StoreReceipt::developmentTeam(bundle, reader, memo);
    };
    probes.hasNoSigningIdentity = [&reader, &memo](const Path& bundle) {
        return StoreReceipt::hasNoSigningIdentity(bundle, reader, memo);
    };
    probes.packageReceiptVersion = [](std::string_view bundleID,
                                      const Path& bundle) -> std::optional<std::string> {
        const auto rule = SupportedAppCatalog::packageReceiptRule(bundleID);
        if (!rule) {
            return std::nullopt;
        }
        return PackageReceiptVersion::installedVersion(
            *rule, bundle, PackageReceiptVersion::receiptsFolder(), paths::rooted("/"));
    };
    probes.forOneReading = [&reader, &memo, packageReceiptVersion = probes.packageReceiptVersion](
                               const Path& bundle, const plist::Dictionary* contentsInfoPlist) {
        using Identity = StoreReceipt::SigningIdentity;
        const auto reading =
            std::make_shared<SignatureReading>(reader, memo, bundle, contentsInfoPlist);
        SigningProbes one;
        one.signedForDirectDistribution = [reading](const Path& path) {
            return StoreReceipt::isSignedForDirectDistribution(reading->signature(path));
        };
        one.signedByTestFlight = [reading](const Path& path) {
            return StoreReceipt::isSignedByTestFlight(reading->signature(path));
        };
        one.signedForDevelopment = [reading](const Path& path) {
            return reading->identity(path).kind == Identity::Kind::development;
        };
        one.developmentTeam = [reading](const Path& path) -> std::optional<std::string> {
            const Identity& identity = reading->identity(path);
            if (identity.kind != Identity::Kind::development) {
                return std::nullopt;
            }
            return identity.team;
        };
        one.hasNoSigningIdentity = [reading](const Path& path) {
            return reading->identity(path).kind == Identity::Kind::none;
        };
        one.packageReceiptVersion = packageReceiptVersion;
        return one;
    };
    return probes;
}

std::optional<InstalledApp> AppScanner::readBundle(const Path& bundle,
                                                   const Path& applicationSupport,
                                                   std::int32_t runningArchitecture,
                                                   const SigningProbes& probes,
                                                   const std::optional<Path>& realPath) {
    // One capped read and parse of the Info.plist. The usual bundle's is read at once, without
    // first asking whether it exists; only a bundle without one may be a wrapped application.
    const Path contentsInfoPlist = bundle / "Contents" / "Info.plist";
    Path receiptPath = bundle / "Contents" / "_MASReceipt" / "receipt";
    Path readingBundle = bundle;
    bool wrapped = false;
    auto info = plist::readDictionary(contentsInfoPlist, kMaxInfoPlistBytes);
    if (!info && !existsAt(contentsInfoPlist)) {
        if (auto inner = wrappedBundle(bundle)) {
            info = plist::readDictionary(*inner / "Info.plist", kMaxInfoPlistBytes);
            receiptPath = bundle / "Wrapper" / "iTunesMetadata.plist";
            readingBundle = *inner;
            wrapped = true;
        }
    }
    if (!info) {
        return std::nullopt;
    }

    // The probes of this reading only, sharing what they read of the bundle's signature.
    const std::optional<SigningProbes> oneReading =
        probes.forOneReading
            ? std::optional<SigningProbes>(probes.forOneReading(bundle, wrapped ? nullptr : &*info))
            : std::nullopt;
    const SigningProbes& ask = oneReading ? *oneReading : probes;

    InstalledApp app;
    const std::string stem = fileStem(bundle);

    // The shown name: the display name, else the bundle name, else the file name.
    if (auto name = realText(*info, "CFBundleDisplayName")) {
        app.name = std::move(*name);
    } else if (auto bundleName = realText(*info, "CFBundleName")) {
        app.name = std::move(*bundleName);
    } else {
        app.name = stem;
    }

    // The identity: the bundle identifier, else one made from the file name.
    if (auto identifier = realText(*info, "CFBundleIdentifier")) {
        app.bundleID = std::move(*identifier);
    } else if (isSteamShortcut(bundle, *info)) {
        return std::nullopt;
    } else {
        app.bundleID = InstalledApp::unidentifiedID(stem);
    }
    app.id = app.bundleID;
    app.path = Url::fileUrl(bundle.is_absolute() ? bundle : std::filesystem::absolute(bundle));

    // Applications installed by Setapp are updated by it.
    app.isSetappManaged = bundle.string().find("/Applications/Setapp/") != std::string::npos;

    // The version chain; a later reader overrides an earlier one.
    const auto marketing = marketingVersion(*info);
    app.shortVersion = marketing.value_or("");
    const std::string* bundleVersion = textValue(*info, "CFBundleVersion");
    app.buildVersion = bundleVersion ? *bundleVersion : "";
    app.versionReadFromBuild = !statedShortVersion(*info) && marketing.has_value();
    const auto take = [&app](std::optional<std::string> version) {
        if (version) {
            app.shortVersion = std::move(*version);
            app.versionReadFromBuild = false;
        }
    };
    if (auto running = SelfUpdatedVersion::running(app.bundleID, app.shortVersion, bundle,
                                                   applicationSupport, runningArchitecture)) {
        take(std::move(running->shortVersion));
        if (running->buildVersion) {
            app.buildVersion = std::move(*running->buildVersion);
        }
    }
    if (auto relative = SupportedAppCatalog::assemblyPath(app.bundleID)) {
        take(AssemblyVersion::fileVersion(bundle / *relative));
    }
    if (auto relative = SupportedAppCatalog::versionFile(app.bundleID)) {
        take(BundleVersionFile::version(bundle / *relative));
    }
    if (auto rule = SupportedAppCatalog::executableVersionRule(app.bundleID)) {
        take(ExecutableVersion::ofBundle(bundle, *rule, app.shortVersion));
    }
    take(Install4jVersion::recordedVersion(bundle, *info));
    take(ask.packageReceiptVersion(app.bundleID, bundle));

    // A receipt beside a Developer ID signature is not an App Store copy.
    const bool receiptExists = existsAt(receiptPath);
    app.hasMASReceipt = receiptExists && (wrapped || !ask.signedForDirectDistribution(bundle));

    // Which updater the application carries, and whether it is signed at all.
    app.mechanism = UpdaterFingerprint::read(bundle, *info, app.hasMASReceipt, runningArchitecture);
    app.hasNoSigningIdentity =
        !wrapped && !app.hasMASReceipt ? ask.hasNoSigningIdentity(bundle) : false;

    // The feed and key the application declares for its own updater.
    if (const std::string* feed = textValue(*info, "SUFeedURL")) {
        app.sparkleFeedURL = feedURL(*feed);
    }
    if (const std::string* key = textValue(*info, "SUPublicEDKey")) {
        app.sparklePublicEDKey = *key;
    }

    // A TestFlight build: by its signature, else by its provisioning profile.
    if (wrapped || receiptExists) {
        app.isTestFlightBuild = ask.signedByTestFlight(readingBundle);
        if (!app.isTestFlightBuild && !wrapped && receiptExists) {
            app.isTestFlightBuild = profileMarksBeta(bundle);
        }
    }

    // Facts that pick special routes or names: part number, Gecko build, Finder name, origin,
    // store release, company-internal flag.
    if (const std::string* part = textValue(*info, "PartNumber")) {
        std::string trimmed = unicode::trimWhitespaceAndNewlines(*part);
        if (!trimmed.empty()) {
            app.partNumber = std::move(trimmed);
        }
    }
    app.geckoBuildID = GeckoBuildID::read(bundle);
    app.finderName = finderName(bundle);
    // The bundle's attributes listed once: the two read below are usually both absent.
    const auto attributes = xattr::names(bundle);
    const auto mayCarry = [&attributes](std::string_view name) {
        return !attributes ||
               std::find(attributes->begin(), attributes->end(), name) != attributes->end();
    };
    app.hasOrigin = mayCarry(UpdaterFingerprint::kWhereFromsAttribute) &&
                    UpdaterFingerprint::hasDownloadOrigin(bundle);
    // The repository hint comes from an Electron application's archive, which is not read yet.
    app.repositoryHint = std::nullopt;
    if (app.hasMASReceipt && !wrapped) {
        app.storeReleaseID = StoreReceipt::releaseID(bundle);
    }
    const auto internal = info->find("SensitiveCompanyInternalApp");
    app.isCompanyInternal = internal != info->end() && internal->second.as<bool>() != nullptr &&
                            *internal->second.as<bool>();

    // Whether this is a development build, by its identity, receipt and signature.
    app.isDevelopmentBuild =
        isDevelopmentBuild(bundle, realPath, app.bundleID, wrapped, app.hasMASReceipt, ask);

    // The user's Finder tags.
    if (mayCarry(FinderTags::kAttribute)) {
        app.finderTags = FinderTags::names(bundle);
    }
    return app;
}

std::optional<Path> AppScanner::wrappedBundle(const Path& bundle) {
    std::error_code error;
    const Path link = std::filesystem::read_symlink(bundle / "WrappedBundle", error);
    if (!error && !link.empty()) {
        const Path destination = link.is_absolute() ? link : bundle / link;
        if (existsAt(destination / "Info.plist")) {
            return destination.lexically_normal();
        }
    }
    std::vector<std::string> names;
    std::filesystem::directory_iterator it(bundle / "Wrapper", error);
    if (!error) {
        for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
            if (error) {
                break;
            }
            std::string name = it->path().filename().string();
            if (lowerEndsWith(name, ".app")) {
                names.push_back(std::move(name));
            }
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    const Path candidate = bundle / "Wrapper" / names.front();
    if (existsAt(candidate / "Info.plist")) {
        return candidate;
    }
    return std::nullopt;
}

bool AppScanner::isWrappedApp(const Path& bundle) {
    if (existsAt(bundle / "Contents" / "Info.plist")) {
        return false;
    }
    return wrappedBundle(bundle).has_value();
}

bool AppScanner::isSteamShortcut(const Path& bundle, const plist::Dictionary& infoPlist) {
    const auto executable = executableIn(bundle, infoPlist);
    if (!executable) {
        return false;
    }
    const auto text =
        capped_read::readWithinLimit(*executable, {false, kMaxSteamShortcutBytes});
    return text && unicode::isValidUtf8(*text) && text->find("steam://") != std::string::npos;
}

std::optional<std::string> AppScanner::statedShortVersion(const plist::Dictionary& infoPlist) {
    const std::string* stated = textValue(infoPlist, "CFBundleShortVersionString");
    if (stated == nullptr || unicode::trimWhitespaceAndNewlines(*stated).empty()) {
        return std::nullopt;
    }
    const std::string* identifier = textValue(infoPlist, "CFBundleIdentifier");
    return SupportedAppCatalog::statedVersion(
        identifier ? std::optional<std::string_view>(*identifier) : std::nullopt, *stated);
}

std::optional<std::string> AppScanner::marketingVersion(const plist::Dictionary& infoPlist) {
    const auto lookup = [&infoPlist](std::string_view key) -> std::optional<std::string> {
        const std::string* value = textValue(infoPlist, key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    if (auto label = SupportedAppCatalog::buildLabel(lookup)) {
        return label;
    }
    if (auto stated = statedShortVersion(infoPlist)) {
        return stated;
    }
    const std::string* build = textValue(infoPlist, "CFBundleVersion");
    if (build == nullptr) {
        return std::nullopt;
    }
    std::string trimmed = unicode::trimWhitespaceAndNewlines(*build);
    std::size_t pieces = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = trimmed.find('.', start);
        const std::string_view piece = std::string_view(trimmed).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start);
        if (piece.empty() ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        ++pieces;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    if (pieces < 3) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<std::string> AppScanner::finderName(const Path& bundle) {
    Path trimmed = bundle;
    if (!trimmed.has_filename()) {
        trimmed = trimmed.parent_path();
    }
    std::string name = trimmed.filename().string();
    if (lowerEndsWith(name, ".app")) {
        name.resize(name.size() - 4);
    }
    if (isBlank(name)) {
        return std::nullopt;
    }
    return name;
}

std::optional<Url> AppScanner::feedURL(std::string_view text) {
    std::string cleaned = unicode::trimWhitespaceAndNewlines(text);
    if (cleaned.size() > 1 && cleaned.front() == '"' && cleaned.back() == '"') {
        cleaned = unicode::trimWhitespaceAndNewlines(
            std::string_view(cleaned).substr(1, cleaned.size() - 2));
    }
    // The usual feed address is plain and is split without libcurl.
    return UrlResolver::parse(cleaned);
}

bool AppScanner::isCompanionUtility(std::string_view id, std::string_view name) {
    std::string_view last;
    std::string_view rest = id;
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        if (!piece.empty()) {
            last = piece;
        }
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    const std::string piece = unicode::lowercased(last.empty() ? id : last);
    if (piece.ends_with("uninstaller") || piece.ends_with("uninstall") || piece == "remove" ||
        piece.starts_with("remove-") || piece.starts_with("uninstall") ||
        piece.ends_with("cleanuputility")) {
        return true;
    }
    const std::string lowerName = unicode::lowercased(name);
    return lowerName.starts_with("uninstall ") || lowerName.starts_with("remove ") ||
           lowerName.ends_with("uninstaller") || lowerName.ends_with("cleanuputility");
}

bool AppScanner::isGenerated(std::string_view id) {
    const std::string lower = unicode::lowercased(id);
    for (std::string_view prefix : kGeneratedPrefixes) {
        if (lower.starts_with(prefix)) {
            return true;
        }
    }
    if (lower.starts_with("com.install4j.") && lower.ends_with(".uninstaller")) {
        return true;
    }
    if (const std::size_t app = lower.find(".app."); app != std::string::npos) {
        const std::string_view head = std::string_view(lower).substr(0, app);
        for (std::string_view browser : kChromiumBrowsers) {
            if (head.starts_with(browser)) {
                return true;
            }
        }
    }
    if (lower.starts_with("com.bzg.")) {
        const std::string_view rest = std::string_view(lower).substr(8);
        return !rest.starts_with("unite") && !rest.starts_with("coherencex");
    }
    return false;
}

}  // namespace quellmark
