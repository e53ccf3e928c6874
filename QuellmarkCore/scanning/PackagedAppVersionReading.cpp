#include "QuellmarkCore/scanning/PackagedAppVersionReading.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/models/SeparateProducts.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"

namespace quellmark::packaged_app_version {

namespace {

Reading unknownPackagedVersion(std::string reason) {
    return Reading{Reading::Unknown{std::move(reason)}};
}

// An install4j launcher names its application in the Info.plist, whatever its identifier.
bool isInstall4jLauncher(const std::filesystem::path& bundle) {
    const auto info = plist::readDictionary(bundle / "Contents" / "Info.plist");
    return info && info->contains("i4j.appId");
}

}  // namespace

std::optional<Reading> scannerRule(const InstalledApp& installed) {
    const std::string& id = installed.bundleID;
    if (SupportedAppCatalog::assemblyPath(id)) {
        return unknownPackagedVersion(
            "the scanner reads this app's version from an assembly inside it");
    }
    if (SupportedAppCatalog::versionFile(id)) {
        return unknownPackagedVersion("the scanner reads this app's version from a file inside it");
    }
    if (SupportedAppCatalog::executableVersionRule(id)) {
        return unknownPackagedVersion("the scanner reads this app's version from its executable");
    }
    if (SupportedAppCatalog::packageReceiptRule(id)) {
        return unknownPackagedVersion(
            "the scanner reads this app's version from its package's receipt");
    }
    if (SupportedAppCatalog::isReadByBuildLabel(id, installed.buildVersion)) {
        return unknownPackagedVersion(
            "the scanner reads this app's version from a build label in its Info.plist");
    }
    if (Payload::install4jApplication(id) || isInstall4jLauncher(installed.path.filePath())) {
        return unknownPackagedVersion(
            "the scanner reads this install4j app's version from its installation");
    }
    return std::nullopt;
}

std::optional<std::string> anotherProduct(
    const std::vector<FlatPackageMetadata::Document>& documents, const std::string& bundleID) {
    if (!SeparateProducts::hasOthers(bundleID)) {
        return std::nullopt;
    }
    std::vector<std::string> identifiers;
    for (const auto& document : documents) {
        const auto elements = PackagedAppVersion::bundleElements(document.data);
        if (!elements) {
            continue;
        }
        for (const auto& attributes : elements->found) {
            if (const auto id = attributes.find("id"); id != attributes.end()) {
                identifiers.push_back(id->second);
            }
        }
    }
    return SeparateProducts::another(identifiers, bundleID);
}

Reading reading(const std::vector<FlatPackageMetadata::Document>& documents,
                const std::string& bundleID) {
    if (documents.empty()) {
        return unknownPackagedVersion(
            "the package has no Distribution or PackageInfo stored in a way Quellmark reads");
    }
    if (auto other = anotherProduct(documents, bundleID)) {
        return Reading{Reading::AnotherProduct{std::move(*other)}};
    }
    std::vector<BundleVersionSnapshot> versions;
    std::vector<std::string> notXml;
    for (const auto& document : documents) {
        const auto elements = PackagedAppVersion::bundleElements(document.data);
        if (!elements) {
            notXml.push_back(document.path);
            continue;
        }
        for (const auto& attributes : elements->found) {
            const auto id = attributes.find("id");
            if (id == attributes.end() || id->second != bundleID) {
                continue;
            }
            const auto shortVersion = attributes.find("CFBundleShortVersionString");
            const auto build = attributes.find("CFBundleVersion");
            if (shortVersion == attributes.end() && build == attributes.end()) {
                continue;
            }
            // Read as the scanner reads an Info.plist, so its per-application rules apply.
            plist::Dictionary info;
            for (const auto& [key, value] : attributes) {
                info.emplace(key, plist::Value(value));
            }
            info.insert_or_assign("CFBundleIdentifier", plist::Value(bundleID));
            BundleVersionSnapshot snapshot{AppScanner::marketingVersion(info).value_or(""),
                                           build == attributes.end() ? "" : build->second};
            if (std::find(versions.begin(), versions.end(), snapshot) == versions.end()) {
                versions.push_back(std::move(snapshot));
            }
        }
    }
    if (versions.size() == 1) {
        return Reading{Reading::Version{versions.front()}};
    }
    if (versions.size() > 1) {
        std::vector<std::string> written;
        for (const auto& version : versions) {
            written.push_back(fmt::format("{} ({})", version.marketing, version.build));
        }
        return unknownPackagedVersion(fmt::format("the package names {} in {} versions: {}",
                                                  bundleID, versions.size(),
                                                  fmt::join(written, ", ")));
    }
    std::string reason = "the package names no version for " + bundleID;
    if (!notXml.empty()) {
        reason += fmt::format(" (not XML: {})", fmt::join(notXml, ", "));
    }
    return unknownPackagedVersion(std::move(reason));
}

Reading read(const std::filesystem::path& package, const InstalledApp& installed) {
    const std::string& bundleID = installed.bundleID;
    if (SeparateProducts::hasOthers(bundleID)) {
        try {
            if (auto other = anotherProduct(FlatPackageMetadata::documents(package), bundleID)) {
                return Reading{Reading::AnotherProduct{std::move(*other)}};
            }
        } catch (const std::exception&) {
            // Read again below, where a failure becomes the reading's reason.
        }
    }
    if (auto rule = scannerRule(installed)) {
        return std::move(*rule);
    }
    std::vector<FlatPackageMetadata::Document> documents;
    try {
        documents = FlatPackageMetadata::documents(package);
    } catch (const FlatPackageMetadata::Failure& failure) {
        if (failure.kind() == FlatPackageMetadata::Failure::Kind::notFlat) {
            return unknownPackagedVersion("not a flat package");
        }
        return unknownPackagedVersion("unreadable package: " + failure.message());
    } catch (const std::exception& error) {
        return unknownPackagedVersion(std::string("unreadable package: ") + error.what());
    }
    return reading(documents, bundleID);
}

}  // namespace quellmark::packaged_app_version
