#include "QuellmarkCore/scanning/ManagedUpdater.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

void to_json(nlohmann::json& j, const ManagedUpdater& updater) {
    j = nlohmann::json::object();
    j["name"] = updater.name;
    json::setOptional(j, "bundleID", updater.bundleID);
    json::setOptional(j, "url", updater.url);
    json::setOptional(j, "appPath", updater.appPath);
}

void from_json(const nlohmann::json& j, ManagedUpdater& updater) {
    ManagedUpdater decoded;
    decoded.name = json::required<std::string>(j, "name");
    decoded.bundleID = json::optionalStrict<std::string>(j, "bundleID");
    decoded.url = json::optionalStrict<Url>(j, "url");
    decoded.appPath = json::optionalStrict<Url>(j, "appPath");
    updater = std::move(decoded);
}

}  // namespace quellmark
