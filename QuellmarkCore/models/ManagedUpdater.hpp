#pragma once
// The program that delivers an application's updates in place of the application's own updater:
// a vendor's manager application, an App Store-like client or an organisation's device
// management. Stored inside the managed status in the scan cache and the history.
//
// JSON: {"name": text (required), "bundleID": text, "url": URL text, "appPath": URL text}; the
// optional keys are left out when absent, and absent or null read as absent.
// Thread contract: a value type; any thread.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct ManagedUpdater {
    /// As shown to the person ("Creative Cloud", "your organisation's device management").
    std::string name;
    /// The updater application's bundle identifier, to find it on this Mac.
    std::optional<std::string> bundleID;
    /// Where the updater or the vendor's updates can be had.
    std::optional<Url> url;
    /// A fixed location of the updater application, used instead of a look-up by identifier.
    std::optional<Url> appPath;

    friend bool operator==(const ManagedUpdater&, const ManagedUpdater&) = default;

    using LookUp = std::function<std::optional<Url>(const std::string& bundleID)>;
    using IsInstalled = std::function<bool(const std::string& bundleID)>;
    using FileExists = std::function<bool(const Url& fileUrl)>;

    /// `appPath` when set and present, else the look-up of `bundleID`; nullopt otherwise.
    std::optional<Url> installedCopy(const LookUp& lookUp, const FileExists& fileExists) const;
    /// The same rule as a flag; false when neither `appPath` nor `bundleID` is set.
    bool isOnThisMac(const IsInstalled& isInstalled, const FileExists& fileExists) const;
};

void to_json(nlohmann::json& j, const ManagedUpdater& updater);
/// Throws JsonDecodeError when "name" is missing or not text.
void from_json(const nlohmann::json& j, ManagedUpdater& updater);

}  // namespace quellmark
