#pragma once
// The evidence that a developer's download is the build already installed: the installed
// versions at the time, the download's hash, and what the address served.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "QuellmarkCore/install/ServedFile.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct InstalledBuildEvidence {
    std::string installedVersion;
    std::string installedBuild;
    std::string downloadSHA256;  // lower-case hexadecimal
    std::optional<ServedFile> served;
    std::optional<Url> address;
    std::optional<ServedFile> downloaded;

    friend bool operator==(const InstalledBuildEvidence&, const InstalledBuildEvidence&) = default;
};

/// JSON: the field names as keys. The three texts are required; the others are written only
/// when present and may be missing or null. A wrong type throws JsonDecodeError.
void to_json(nlohmann::json& j, const InstalledBuildEvidence& evidence);
void from_json(const nlohmann::json& j, InstalledBuildEvidence& evidence);

}  // namespace quellmark
