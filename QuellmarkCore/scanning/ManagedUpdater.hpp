#pragma once
// Another updater that manages an application (a vendor's own updater, TestFlight, …).
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct ManagedUpdater {
    std::string name;
    std::optional<std::string> bundleID;
    std::optional<Url> url;      // the updater's page
    std::optional<Url> appPath;  // where the updater is installed

    friend bool operator==(const ManagedUpdater&, const ManagedUpdater&) = default;
};

/// JSON: `name` always written and required; `bundleID`, `url` and `appPath` written only when
/// present, missing or null read as absent. A missing name or any value of the wrong type (a URL
/// text that is not an absolute URL included) throws JsonDecodeError.
void to_json(nlohmann::json& j, const ManagedUpdater& updater);
void from_json(const nlohmann::json& j, ManagedUpdater& updater);

}  // namespace quellmark
