#pragma once
// The record of why one application's update stopped, or went on in a way worth telling: the
// stage it had reached, the channel, whether it failed, a one-line summary, what to do next, a
// technical detail for support, and the facts of the route (privileged route, the copies that
// would not quit, the App Store page to offer). The engine keeps the latest one per application;
// the history, the scan result and bug reports store it as JSON.
//
// The technical detail is normalised by every constructor: trimmed, dropped when blank, cut to
// its first 4,096 characters. Decoding takes it as stored.
//
// Thread contract: an immutable value in use; any thread. The texts read the current language.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>

#include "QuellmarkCore/engine/QuitRefusal.hpp"
#include "QuellmarkCore/models/StoreFollowUp.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/privileged/PrivilegedRoute.hpp"

namespace quellmark {

struct AppUpdateState;

struct UpdateRunDiagnostic {
    /// The stage a run had reached. Its text value is the JSON form and the timing line's word.
    enum class Stage { inventory, resolve, download, verify, extract, authorize, install, rescan };
    enum class Outcome { continued, failed };

    /// The longest technical detail kept, in characters.
    static constexpr std::size_t detailLimit = 4096;

    Stage stage = Stage::inventory;
    UpdateChannel provider = UpdateChannel::curated;
    Outcome outcome = Outcome::failed;
    std::string summary;
    std::optional<std::string> nextAction;
    std::optional<std::string> technicalDetail;
    std::optional<PrivilegedRoute> privilegedRoute;
    std::optional<QuitRefusal::Refused> quitRefused;
    std::optional<StoreFollowUp> storeFollowUp;

    UpdateRunDiagnostic() = default;
    UpdateRunDiagnostic(Stage stage, UpdateChannel provider, Outcome outcome, std::string summary,
                        std::optional<std::string> nextAction = std::nullopt,
                        std::optional<std::string> technicalDetail = std::nullopt,
                        std::optional<PrivilegedRoute> privilegedRoute = std::nullopt,
                        std::optional<QuitRefusal::Refused> quitRefused = std::nullopt,
                        std::optional<StoreFollowUp> storeFollowUp = std::nullopt);

    static UpdateRunDiagnostic failure(Stage stage, UpdateChannel provider, std::string summary,
                                       std::optional<std::string> nextAction = std::nullopt,
                                       std::optional<std::string> technicalDetail = std::nullopt,
                                       std::optional<PrivilegedRoute> privilegedRoute = std::nullopt,
                                       std::optional<QuitRefusal::Refused> quitRefused = std::nullopt,
                                       std::optional<StoreFollowUp> storeFollowUp = std::nullopt);
    static UpdateRunDiagnostic continued(Stage stage, UpdateChannel provider, std::string summary,
                                         std::optional<std::string> nextAction = std::nullopt,
                                         std::optional<std::string> technicalDetail = std::nullopt,
                                         std::optional<StoreFollowUp> storeFollowUp = std::nullopt);

    /// A detail as a diagnostic keeps it: trimmed of white space and line breaks, absent when
    /// nothing remains, cut to its first `detailLimit` characters.
    static std::optional<std::string> normalisedDetail(const std::optional<std::string>& detail);

    /// "Reading your apps", "Downloading", … in the current language.
    static std::string readableStage(Stage stage);
    /// The readable stage and the summary, joined by " · ".
    std::string headline() const;
    /// The stage and summary, then "What to do: …" and "Detail: …" when present, one per line.
    std::string copyableText() const;

    /// The line shown for a failed application: the headline of a diagnostic that describes
    /// this very failure, else the reason when it is not blank, else "Update failed".
    static std::string failureLine(const std::string& reason,
                                   const std::optional<UpdateRunDiagnostic>& diagnostic);
    /// The diagnostic when it accounts for the state's failure: a failed diagnostic whose
    /// summary is exactly the failed state's reason. Nothing otherwise.
    static std::optional<UpdateRunDiagnostic> account(
        const std::optional<AppUpdateState>& state,
        const std::optional<UpdateRunDiagnostic>& diagnostic);

    friend bool operator==(const UpdateRunDiagnostic&, const UpdateRunDiagnostic&) = default;

  private:
    bool describesFailure(const std::string& reason) const;
};

namespace update_run_stage {
/// "inventory", "resolve", "download", … (the JSON form and the timing line's word).
std::string_view rawValue(UpdateRunDiagnostic::Stage stage) noexcept;
std::optional<UpdateRunDiagnostic::Stage> fromRawValue(std::string_view raw) noexcept;
}  // namespace update_run_stage

namespace update_run_outcome {
std::string_view rawValue(UpdateRunDiagnostic::Outcome outcome) noexcept;
std::optional<UpdateRunDiagnostic::Outcome> fromRawValue(std::string_view raw) noexcept;
}  // namespace update_run_outcome

/// JSON: an object keyed by the field names; absent fields are not written. Reading is strict:
/// "stage", "provider", "outcome" and "summary" are required, every text value must be one of
/// the known ones, and a value of the wrong type fails; anything else throws JsonDecodeError.
void to_json(nlohmann::json& j, const UpdateRunDiagnostic& diagnostic);
void from_json(const nlohmann::json& j, UpdateRunDiagnostic& diagnostic);

}  // namespace quellmark
