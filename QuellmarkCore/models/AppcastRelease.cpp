#include "QuellmarkCore/models/AppcastRelease.hpp"

#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

RemoteRelease AppcastRelease::release() const {
    RemoteRelease release;
    release.latestVersion = version;
    release.buildVersion = build;
    release.isSelfUpdating = false;
    release.buildIsSparkleVersion = true;
    return release;
}

void to_json(nlohmann::json& j, const AppcastRelease& release) {
    j = nlohmann::json::object();
    j["version"] = release.version;
    j["build"] = release.build;
}

void from_json(const nlohmann::json& j, AppcastRelease& release) {
    release.version = json::required<std::string>(j, "version");
    release.build = json::required<std::string>(j, "build");
}

}  // namespace quellmark
