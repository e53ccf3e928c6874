#include "QuellmarkCore/models/AppcastRelease.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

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
