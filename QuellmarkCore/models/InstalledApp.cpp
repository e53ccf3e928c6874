#include "QuellmarkCore/models/InstalledApp.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "QuellmarkCore/models/DevelopmentBuild.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

bool isBlank(std::string_view text) {
    return unicode::trimWhitespace(text).empty();
}

// Exactly 14 ASCII digits, the form of a Mozilla-family build ID.
bool hasBuildIDShape(std::string_view text) {
    return text.size() == 14 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bundle's path with symbolic links resolved; as written when that cannot be done.
std::string resolvedPath(const Url& url) {
    const auto path = url.filePath();
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.string() : resolved.string();
}

}  // namespace

std::string InstalledApp::displayName() const {
    if (finderName && !isBlank(*finderName)) {
        return *finderName;
    }
    if (auto file = fileName(); !isBlank(file)) {
        return file;
    }
    return name;
}

std::string InstalledApp::fileName() const {
    std::string last = path.lastPathComponent();
    const std::string extension = path.pathExtension();
    if (!extension.empty()) {
        last.erase(last.size() - extension.size() - 1);
    }
    return last;
}

InstallOrigin InstalledApp::installOrigin() const {
    if (homebrewToken) {
        return InstallOrigin::homebrew;
    }
    if (isTestFlightBuild) {
        return InstallOrigin::testFlight;
    }
    if (hasMASReceipt) {
        return InstallOrigin::appStore;
    }
    if (isSetappManaged) {
        return InstallOrigin::setapp;
    }
    return InstallOrigin::direct;
}

std::string InstalledApp::build(std::optional<std::string_view> other) const {
    if (other && hasBuildIDShape(unicode::trimWhitespace(*other)) && geckoBuildID &&
        hasBuildIDShape(*geckoBuildID)) {
        return *geckoBuildID;
    }
    return buildVersion;
}

InstalledApp InstalledApp::landed(std::string newShortVersion, std::string newBuildVersion) const {
    InstalledApp copy = *this;
    copy.shortVersion = std::move(newShortVersion);
    copy.buildVersion = std::move(newBuildVersion);
    copy.homebrewVersion.reset();
    copy.partNumber.reset();
    copy.geckoBuildID.reset();
    return copy;
}

InstalledApp InstalledApp::managedByHomebrew(std::optional<std::string> token,
                                             std::optional<std::string> version) const {
    InstalledApp copy = *this;
    const bool owned = token.has_value();
    copy.homebrewToken = std::move(token);
    copy.homebrewVersion = owned ? std::move(version) : std::nullopt;
    if (owned && hasNoSigningIdentity && !DevelopmentBuild::isInBuildFolder(resolvedPath(path))) {
        copy.isDevelopmentBuild = false;
    }
    return copy;
}

InstalledApp InstalledApp::withRowIdentity(std::string rowID) const {
    InstalledApp copy = *this;
    copy.id = std::move(rowID);
    return copy;
}

std::string InstalledApp::unidentifiedID(std::string_view fileName) {
    std::string kept;
    for (const auto& character : unicode::characters(unicode::lowercased(fileName))) {
        if (character == " ") {
            kept += '-';
            continue;
        }
        // A character counts by its first scalar, so letters with combining marks stay whole.
        const auto scalars = unicode::codePoints(character);
        if (!scalars.empty() &&
            (unicode::isLetter(scalars.front()) || unicode::isNumberCharacter(scalars.front()))) {
            kept += character;
        }
    }
    if (kept.empty()) {
        kept = "app";
    }
    return std::string(kUnidentifiedPrefix) + kept;
}

bool InstalledApp::isUnidentified(std::string_view id) {
    return id.starts_with(kUnidentifiedPrefix);
}

std::string InstalledApp::splitRowID(std::string_view bundleID, std::string_view token) {
    std::string id(bundleID);
    id += '#';
    id += token;
    return id;
}

void to_json(nlohmann::json& j, const InstalledApp& app) {
    j = nlohmann::json::object();
    j["id"] = app.id;
    j["name"] = app.name;
    j["path"] = app.path;
    j["shortVersion"] = app.shortVersion;
    j["buildVersion"] = app.buildVersion;
    json::setOptional(j, "sparkleFeedURL", app.sparkleFeedURL);
    json::setOptional(j, "sparklePublicEDKey", app.sparklePublicEDKey);
    j["hasMASReceipt"] = app.hasMASReceipt;
    j["isSetappManaged"] = app.isSetappManaged;
    json::setOptional(j, "homebrewToken", app.homebrewToken);
    j["isTestFlightBuild"] = app.isTestFlightBuild;
    j["bundleID"] = app.bundleID;
    json::setOptional(j, "homebrewVersion", app.homebrewVersion);
    json::setOptional(j, "partNumber", app.partNumber);
    json::setOptional(j, "geckoBuildID", app.geckoBuildID);
    json::setOptional(j, "finderName", app.finderName);
    j["versionReadFromBuild"] = app.versionReadFromBuild;
    j["mechanism"] = app.mechanism;
    j["hasOrigin"] = app.hasOrigin;
    json::setOptional(j, "repositoryHint", app.repositoryHint);
    json::setOptional(j, "storeReleaseID", app.storeReleaseID);
    j["isCompanyInternal"] = app.isCompanyInternal;
    j["isDevelopmentBuild"] = app.isDevelopmentBuild;
    j["hasNoSigningIdentity"] = app.hasNoSigningIdentity;
    j["finderTags"] = app.finderTags;
}

void from_json(const nlohmann::json& j, InstalledApp& app) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The installed application is not an object.");
    }
    // Keys are read in the order they are written, so the first bad one is the one reported.
    InstalledApp decoded;
    decoded.id = json::required<std::string>(j, "id");
    decoded.name = json::required<std::string>(j, "name");
    decoded.path = json::required<Url>(j, "path");
    decoded.shortVersion = json::required<std::string>(j, "shortVersion");
    decoded.buildVersion = json::required<std::string>(j, "buildVersion");
    decoded.sparkleFeedURL = json::optionalStrict<Url>(j, "sparkleFeedURL");
    decoded.sparklePublicEDKey = json::optionalStrict<std::string>(j, "sparklePublicEDKey");
    decoded.hasMASReceipt = json::required<bool>(j, "hasMASReceipt");
    decoded.isSetappManaged = json::required<bool>(j, "isSetappManaged");
    decoded.homebrewToken = json::optionalStrict<std::string>(j, "homebrewToken");
    decoded.isTestFlightBuild = json::optionalStrict<bool>(j, "isTestFlightBuild").value_or(false);
    decoded.bundleID = json::optionalStrict<std::string>(j, "bundleID").value_or(decoded.id);
    decoded.homebrewVersion = json::optionalStrict<std::string>(j, "homebrewVersion");
    decoded.partNumber = json::optionalStrict<std::string>(j, "partNumber");
    decoded.geckoBuildID = json::optionalStrict<std::string>(j, "geckoBuildID");
    decoded.finderName = json::optionalStrict<std::string>(j, "finderName");
    decoded.versionReadFromBuild =
        json::optionalStrict<bool>(j, "versionReadFromBuild").value_or(false);
    decoded.mechanism =
        json::optionalStrict<UpdaterMechanism>(j, "mechanism").value_or(UpdaterMechanism::none);
    decoded.hasOrigin = json::optionalStrict<bool>(j, "hasOrigin").value_or(false);
    decoded.repositoryHint = json::optionalStrict<std::string>(j, "repositoryHint");
    decoded.storeReleaseID = json::optionalStrict<std::int64_t>(j, "storeReleaseID");
    decoded.isCompanyInternal = json::optionalStrict<bool>(j, "isCompanyInternal").value_or(false);
    decoded.isDevelopmentBuild =
        json::optionalStrict<bool>(j, "isDevelopmentBuild").value_or(false);
    decoded.hasNoSigningIdentity =
        json::optionalStrict<bool>(j, "hasNoSigningIdentity").value_or(false);
    decoded.finderTags = json::optionalStrict<std::vector<std::string>>(j, "finderTags")
                             .value_or(std::vector<std::string>{});
    app = std::move(decoded);
}

}  // namespace quellmark
