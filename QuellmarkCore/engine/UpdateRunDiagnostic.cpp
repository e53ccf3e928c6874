#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

using Stage = UpdateRunDiagnostic::Stage;
using Outcome = UpdateRunDiagnostic::Outcome;

namespace update_run_stage {

namespace {
constexpr std::array kStages = {Stage::inventory, Stage::resolve, Stage::download,
                                Stage::verify,    Stage::extract, Stage::authorize,
                                Stage::install,   Stage::rescan};
}  // namespace

std::string_view rawValue(Stage stage) noexcept {
    switch (stage) {
        case Stage::inventory:
            return "inventory";
        case Stage::resolve:
            return "resolve";
        case Stage::download:
            return "download";
        case Stage::verify:
            return "verify";
        case Stage::extract:
            return "extract";
        case Stage::authorize:
            return "authorize";
        case Stage::install:
            return "install";
        case Stage::rescan:
            return "rescan";
    }
    return {};
}

std::optional<Stage> fromRawValue(std::string_view raw) noexcept {
    for (const auto stage : kStages) {
        if (raw == rawValue(stage)) {
            return stage;
        }
    }
    return std::nullopt;
}

}  // namespace update_run_stage

namespace update_run_outcome {

std::string_view rawValue(Outcome outcome) noexcept {
    return outcome == Outcome::continued ? "continued" : "failed";
}

std::optional<Outcome> fromRawValue(std::string_view raw) noexcept {
    if (raw == "continued") {
        return Outcome::continued;
    }
    if (raw == "failed") {
        return Outcome::failed;
    }
    return std::nullopt;
}

}  // namespace update_run_outcome

UpdateRunDiagnostic::UpdateRunDiagnostic(Stage stage_, UpdateChannel provider_, Outcome outcome_,
                                         std::string summary_,
                                         std::optional<std::string> nextAction_,
                                         std::optional<std::string> technicalDetail_,
                                         std::optional<PrivilegedRoute> privilegedRoute_,
                                         std::optional<QuitRefusal::Refused> quitRefused_,
                                         std::optional<StoreFollowUp> storeFollowUp_)
    : stage(stage_),
      provider(provider_),
      outcome(outcome_),
      summary(std::move(summary_)),
      nextAction(std::move(nextAction_)),
      technicalDetail(normalisedDetail(technicalDetail_)),
      privilegedRoute(privilegedRoute_),
      quitRefused(std::move(quitRefused_)),
      storeFollowUp(storeFollowUp_) {}

UpdateRunDiagnostic UpdateRunDiagnostic::failure(Stage stage, UpdateChannel provider,
                                                 std::string summary,
                                                 std::optional<std::string> nextAction,
                                                 std::optional<std::string> technicalDetail,
                                                 std::optional<PrivilegedRoute> privilegedRoute,
                                                 std::optional<QuitRefusal::Refused> quitRefused,
                                                 std::optional<StoreFollowUp> storeFollowUp) {
    return {stage,
            provider,
            Outcome::failed,
            std::move(summary),
            std::move(nextAction),
            std::move(technicalDetail),
            privilegedRoute,
            std::move(quitRefused),
            storeFollowUp};
}

UpdateRunDiagnostic UpdateRunDiagnostic::continued(Stage stage, UpdateChannel provider,
                                                   std::string summary,
                                                   std::optional<std::string> nextAction,
                                                   std::optional<std::string> technicalDetail,
                                                   std::optional<StoreFollowUp> storeFollowUp) {
    return {stage,
            provider,
            Outcome::continued,
            std::move(summary),
            std::move(nextAction),
            std::move(technicalDetail),
            std::nullopt,
            std::nullopt,
            storeFollowUp};
}

std::optional<std::string> UpdateRunDiagnostic::normalisedDetail(
    const std::optional<std::string>& detail) {
    if (!detail) {
        return std::nullopt;
    }
    std::string trimmed = unicode::trimWhitespaceAndNewlines(*detail);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // Only a text with more bytes than the limit can have more characters than it.
    if (trimmed.size() > detailLimit) {
        trimmed = unicode::prefixCharacters(trimmed, detailLimit);
    }
    return trimmed;
}

std::string UpdateRunDiagnostic::readableStage(Stage stage) {
    switch (stage) {
        case Stage::inventory:
            return tr("Reading your apps");
        case Stage::resolve:
            return tr("Finding the update");
        case Stage::download:
            return tr("Downloading");
        case Stage::verify:
            return tr("Verifying");
        case Stage::extract:
            return tr("Unpacking");
        case Stage::authorize:
            return tr("Authorising");
        case Stage::install:
            return tr("Installing");
        case Stage::rescan:
            return tr("Checking afterwards");
    }
    return {};
}

std::string UpdateRunDiagnostic::headline() const {
    const std::string stageWords = readableStage(stage);
    return wording::filled("%@ · %@", {stageWords, summary});
}

std::string UpdateRunDiagnostic::copyableText() const {
    std::string text = readableStage(stage) + ": " + summary;
    if (nextAction) {
        text += "\n" + tr("What to do: ") + *nextAction;
    }
    if (technicalDetail) {
        text += "\n" + tr("Detail: ") + *technicalDetail;
    }
    return text;
}

bool UpdateRunDiagnostic::describesFailure(const std::string& reason) const {
    if (unicode::trimWhitespaceAndNewlines(reason).empty()) {
        return false;
    }
    return outcome == Outcome::failed && summary == reason;
}

std::string UpdateRunDiagnostic::failureLine(const std::string& reason,
                                             const std::optional<UpdateRunDiagnostic>& diagnostic) {
    if (diagnostic && diagnostic->describesFailure(reason)) {
        return diagnostic->headline();
    }
    if (!unicode::trimWhitespaceAndNewlines(reason).empty()) {
        return reason;
    }
    return tr("Update failed");
}

std::optional<UpdateRunDiagnostic> UpdateRunDiagnostic::account(
    const std::optional<AppUpdateState>& state,
    const std::optional<UpdateRunDiagnostic>& diagnostic) {
    if (state && state->kind == AppUpdateState::Kind::failed && diagnostic &&
        diagnostic->describesFailure(state->reason)) {
        return diagnostic;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, const UpdateRunDiagnostic& diagnostic) {
    j = nlohmann::json::object();
    j["stage"] = std::string(update_run_stage::rawValue(diagnostic.stage));
    j["provider"] = std::string(rawValue(diagnostic.provider));
    j["outcome"] = std::string(update_run_outcome::rawValue(diagnostic.outcome));
    j["summary"] = diagnostic.summary;
    json::setOptional(j, "nextAction", diagnostic.nextAction);
    json::setOptional(j, "technicalDetail", diagnostic.technicalDetail);
    json::setOptional(j, "privilegedRoute", diagnostic.privilegedRoute);
    json::setOptional(j, "quitRefused", diagnostic.quitRefused);
    json::setOptional(j, "storeFollowUp", diagnostic.storeFollowUp);
}

namespace {

/// A required text value that must be one of the known raw values.
template <class T, class Read>
T knownValue(const nlohmann::json& j, std::string_view key, Read read) {
    const auto text = json::required<std::string>(j, key);
    const auto value = read(text);
    if (!value) {
        throw JsonDecodeError(std::string(key), "The run diagnostic holds a value Quellmark does not know.",
                              text);
    }
    return *value;
}

}  // namespace

void from_json(const nlohmann::json& j, UpdateRunDiagnostic& diagnostic) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The run diagnostic is not an object.",
                              std::string("found ") + j.type_name());
    }
    UpdateRunDiagnostic read;
    read.stage = knownValue<Stage>(j, "stage", update_run_stage::fromRawValue);
    read.provider = knownValue<UpdateChannel>(j, "provider", updateChannelFromRawValue);
    read.outcome = knownValue<Outcome>(j, "outcome", update_run_outcome::fromRawValue);
    read.summary = json::required<std::string>(j, "summary");
    read.nextAction = json::optionalStrict<std::string>(j, "nextAction");
    read.technicalDetail = json::optionalStrict<std::string>(j, "technicalDetail");
    read.privilegedRoute = json::optionalStrict<PrivilegedRoute>(j, "privilegedRoute");
    read.quitRefused = json::optionalStrict<QuitRefusal::Refused>(j, "quitRefused");
    read.storeFollowUp = json::optionalStrict<StoreFollowUp>(j, "storeFollowUp");
    diagnostic = std::move(read);
}

}  // namespace quellmark
