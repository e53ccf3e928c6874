// The coverage confirmation and its result alert as controller state: the views show whatever is
// set and clear it when dismissed. Nothing here sends: only a confirmed prompt leads to a send.

#include "QuellmarkCore/controller/UpdateController.hpp"

namespace quellmark {

void UpdateController::setCoverageRequestPrompt(std::optional<CoverageRequestPrompt> prompt) {
    assignPublished(coverageRequestPrompt_, std::move(prompt));
}

void UpdateController::setCoverageRequestAlert(std::optional<CoverageRequestRun::Alert> alert) {
    assignPublished(coverageRequestAlert_, std::move(alert));
}

void UpdateController::promptCoverageRequest(const CoverageRequestMenu::Item& item) {
    auto prompt = CoverageRequestPrompt::forItem(item, [this](std::string_view id) {
        auto row = status(id);
        return row ? std::optional<InstalledApp>(std::move(row->app)) : std::nullopt;
    });
    if (prompt) {
        setCoverageRequestPrompt(std::move(prompt));
    }
}

}  // namespace quellmark
