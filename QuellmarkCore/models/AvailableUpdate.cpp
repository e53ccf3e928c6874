#include "QuellmarkCore/models/AvailableUpdate.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

void to_json(nlohmann::json& j, const AvailableUpdate& update) {
    j = nlohmann::json::object();
    j["app"] = update.app;
    j["channel"] = update.channel;
    j["release"] = update.release;
    j["selfUpdatingHint"] = update.selfUpdatingHint;
    j["unknownBaseline"] = update.unknownBaseline;
    j["unverifiable"] = update.unverifiable;
    json::setOptional(j, "homebrewCask", update.homebrewCask);
    json::setOptional(j, "refusal", update.refusal);
    j["installedCopyDoesNotRunHere"] = update.installedCopyDoesNotRunHere;
    json::setOptional(j, "notesFromSameRelease", update.notesFromSameRelease);
}

void from_json(const nlohmann::json& j, AvailableUpdate& update) {
    AvailableUpdate decoded(json::required<InstalledApp>(j, "app"),
                            json::required<UpdateChannel>(j, "channel"),
                            json::required<RemoteRelease>(j, "release"));
    decoded.selfUpdatingHint = json::optionalStrict<bool>(j, "selfUpdatingHint").value_or(false);
    decoded.unknownBaseline = json::optionalStrict<bool>(j, "unknownBaseline").value_or(false);
    decoded.unverifiable = json::optionalStrict<bool>(j, "unverifiable").value_or(false);
    decoded.homebrewCask = json::optionalStrict<HomebrewCaskVerdict>(j, "homebrewCask");
    decoded.refusal = json::optionalStrict<RefusedRelease>(j, "refusal");
    decoded.installedCopyDoesNotRunHere =
        json::optionalStrict<bool>(j, "installedCopyDoesNotRunHere").value_or(false);
    decoded.notesFromSameRelease = json::optional<std::string>(j, "notesFromSameRelease");
    update = std::move(decoded);
}

}  // namespace quellmark
