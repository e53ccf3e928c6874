#include "QuellmarkCore/install/RefusedRelease.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

void to_json(nlohmann::json& j, const RefusedRelease& record) {
    j = nlohmann::json::object();
    j["refusal"] = record.refusal;
    j["version"] = record.version;
    json::setOptional(j, "requiresMacOS", record.requiresMacOS);
    json::setOptional(j, "appName", record.appName);
    json::setOptional(j, "installedBuild", record.installedBuild);
    json::setOptional(j, "identifierJudged", record.identifierJudged);
    json::setOptional(j, "install4jApplicationJudged", record.install4jApplicationJudged);
    json::setOptional(j, "caskToken", record.caskToken);
    json::setOptional(j, "keyRotationJudged", record.keyRotationJudged);
    json::setOptional(j, "servedJudged", record.servedJudged);
    json::setOptional(j, "served", record.served);
    json::setOptional(j, "servedLifts", record.servedLifts);
    json::setOptional(j, "lifted", record.lifted);
    json::setOptional(j, "unsignedBuilds", record.unsignedBuilds);
    json::setOptional(j, "failedCheck", record.failedCheck);
    json::setOptional(j, "judgedAt", record.judgedAt);
    json::setOptional(j, "gatekeeperRefusals", record.gatekeeperRefusals);
    json::setOptional(j, "gatekeeperSameDeveloper", record.gatekeeperSameDeveloper);
}

void from_json(const nlohmann::json& j, RefusedRelease& record) {
    RefusedRelease decoded;
    decoded.refusal = json::required<ReleaseRefusal>(j, "refusal");
    decoded.version = json::required<std::string>(j, "version");
    decoded.requiresMacOS = json::optionalStrict<std::string>(j, "requiresMacOS");
    decoded.appName = json::optionalStrict<std::string>(j, "appName");
    decoded.installedBuild = json::optionalStrict<InstalledBuildEvidence>(j, "installedBuild");
    decoded.identifierJudged = json::optionalStrict<bool>(j, "identifierJudged");
    decoded.install4jApplicationJudged =
        json::optionalStrict<bool>(j, "install4jApplicationJudged");
    decoded.caskToken = json::optionalStrict<std::string>(j, "caskToken");
    decoded.keyRotationJudged = json::optionalStrict<bool>(j, "keyRotationJudged");
    decoded.servedJudged = json::optionalStrict<bool>(j, "servedJudged");
    decoded.served = json::optionalStrict<ServedFile>(j, "served");
    decoded.servedLifts = json::optionalStrict<std::int64_t>(j, "servedLifts");
    decoded.lifted = json::optionalStrict<bool>(j, "lifted");
    decoded.unsignedBuilds = json::optionalStrict<bool>(j, "unsignedBuilds");
    decoded.failedCheck = json::optionalStrict<TrustCheck>(j, "failedCheck");
    decoded.judgedAt = json::optionalStrict<Date>(j, "judgedAt");
    decoded.gatekeeperRefusals = json::optionalStrict<std::int64_t>(j, "gatekeeperRefusals");
    decoded.gatekeeperSameDeveloper = json::optionalStrict<bool>(j, "gatekeeperSameDeveloper");
    record = std::move(decoded);
}

}  // namespace quellmark
