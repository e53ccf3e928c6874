#include "QuellmarkCore/install/InstalledBuildEvidence.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

void to_json(nlohmann::json& j, const InstalledBuildEvidence& evidence) {
    j = nlohmann::json::object();
    j["installedVersion"] = evidence.installedVersion;
    j["installedBuild"] = evidence.installedBuild;
    j["downloadSHA256"] = evidence.downloadSHA256;
    json::setOptional(j, "served", evidence.served);
    json::setOptional(j, "address", evidence.address);
    json::setOptional(j, "downloaded", evidence.downloaded);
}

void from_json(const nlohmann::json& j, InstalledBuildEvidence& evidence) {
    InstalledBuildEvidence decoded;
    decoded.installedVersion = json::required<std::string>(j, "installedVersion");
    decoded.installedBuild = json::required<std::string>(j, "installedBuild");
    decoded.downloadSHA256 = json::required<std::string>(j, "downloadSHA256");
    decoded.served = json::optionalStrict<ServedFile>(j, "served");
    decoded.address = json::optionalStrict<Url>(j, "address");
    decoded.downloaded = json::optionalStrict<ServedFile>(j, "downloaded");
    evidence = std::move(decoded);
}

}  // namespace quellmark
