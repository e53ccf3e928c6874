#include "QuellmarkCore/models/ManagedUpdater.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

std::optional<Url> ManagedUpdater::installedCopy(const LookUp& lookUp,
                                                 const FileExists& fileExists) const {
    if (appPath) {
        return fileExists(*appPath) ? appPath : std::nullopt;
    }
    if (bundleID) {
        return lookUp(*bundleID);
    }
    return std::nullopt;
}

bool ManagedUpdater::isOnThisMac(const IsInstalled& isInstalled,
                                 const FileExists& fileExists) const {
    if (appPath) {
        return fileExists(*appPath);
    }
    if (bundleID) {
        return isInstalled(*bundleID);
    }
    return false;
}

void to_json(nlohmann::json& j, const ManagedUpdater& updater) {
    j = nlohmann::json::object();
    j["name"] = updater.name;
    json::setOptional(j, "bundleID", updater.bundleID);
    json::setOptional(j, "url", updater.url);
    json::setOptional(j, "appPath", updater.appPath);
}

void from_json(const nlohmann::json& j, ManagedUpdater& updater) {
    // Strict: a value of the wrong type (or an address that does not parse) fails the record.
    ManagedUpdater decoded;
    decoded.name = json::required<std::string>(j, "name");
    decoded.bundleID = json::optionalStrict<std::string>(j, "bundleID");
    decoded.url = json::optionalStrict<Url>(j, "url");
    decoded.appPath = json::optionalStrict<Url>(j, "appPath");
    updater = std::move(decoded);
}

}  // namespace quellmark
