#include "QuellmarkCore/preferences/StoredValues.hpp"

#include "QuellmarkCore/preferences/StringEnumCoding.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

namespace {

void requireObject(const nlohmann::json& j) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The value is not an object.");
    }
}

}  // namespace

void to_json(nlohmann::json& j, const UpdateHold& hold) {
    j = nlohmann::json::object();
    json::setOptional(j, "skippedVersion", hold.skippedVersion);
    json::setOptional(j, "snoozeUntil", hold.snoozeUntil);
}

void from_json(const nlohmann::json& j, UpdateHold& hold) {
    requireObject(j);
    hold.skippedVersion = json::optionalStrict<std::string>(j, "skippedVersion");
    hold.snoozeUntil = json::optionalStrict<Date>(j, "snoozeUntil");
}

void to_json(nlohmann::json& j, const SatisfiedRelease& release) {
    j = nlohmann::json{{"version", release.version}};
    json::setOptional(j, "build", release.build);
}

void from_json(const nlohmann::json& j, SatisfiedRelease& release) {
    requireObject(j);
    release.version = json::required<std::string>(j, "version");
    release.build = json::optionalStrict<std::string>(j, "build");
}

void to_json(nlohmann::json& j, const VersionPin& pin) {
    j = nlohmann::json{{"version", pin.version}, {"scope", std::string(rawValue(pin.scope))}};
    json::setOptional(j, "reason", pin.reason);
    json::setOptional(j, "movedFrom", pin.movedFrom);
}

void from_json(const nlohmann::json& j, VersionPin& pin) {
    requireObject(j);
    pin.version = json::required<std::string>(j, "version");
    pin.scope = json::required<VersionPin::Scope>(j, "scope");
    pin.reason = json::optionalStrict<std::string>(j, "reason");
    pin.movedFrom = json::optionalStrict<std::string>(j, "movedFrom");
}

void to_json(nlohmann::json& j, const AutomaticRunFailure& failure) {
    j = nlohmann::json{{"version", failure.version}};
    json::setOptional(j, "build", failure.build);
    j["at"] = failure.at;
}

void from_json(const nlohmann::json& j, AutomaticRunFailure& failure) {
    requireObject(j);
    failure.version = json::required<std::string>(j, "version");
    failure.build = json::optionalStrict<std::string>(j, "build");
    failure.at = json::required<Date>(j, "at");
}

void to_json(nlohmann::json& j, const HomebrewUpgradeDecline& decline) {
    j = nlohmann::json{{"cask", decline.cask},
                       {"record", decline.record},
                       {"offered", decline.offered},
                       {"bundleVersion", decline.bundleVersion}};
    json::setOptional(j, "bundleBuild", decline.bundleBuild);
    j["declinedAt"] = decline.declinedAt;
}

void from_json(const nlohmann::json& j, HomebrewUpgradeDecline& decline) {
    requireObject(j);
    decline.cask = json::required<std::string>(j, "cask");
    decline.record = json::required<std::string>(j, "record");
    decline.offered = json::required<std::string>(j, "offered");
    decline.bundleVersion = json::required<std::string>(j, "bundleVersion");
    decline.bundleBuild = json::optionalStrict<std::string>(j, "bundleBuild");
    decline.declinedAt = json::required<Date>(j, "declinedAt");
}

}  // namespace quellmark
