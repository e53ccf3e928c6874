#pragma once
// Where a click on the notification of a finished unattended run leads: the failure of one
// application, the Updates page, or the history narrowed to automatic updates.
// Thread contract: a plain value and pure functions; any thread.

#include <optional>
#include <string>

#include "QuellmarkCore/engine/EnginePolicy.hpp"

namespace quellmark {

struct FinishedRunClick {
    enum class Kind { failure, updates, automaticHistory };
    Kind kind = Kind::updates;
    /// The bundle identifier whose failure to show (`failure` only).
    std::string failedApp;

    static FinishedRunClick failure(std::string bundleID) {
        return {Kind::failure, std::move(bundleID)};
    }
    static FinishedRunClick updates() { return {Kind::updates, {}}; }
    static FinishedRunClick automaticHistory() { return {Kind::automaticHistory, {}}; }

    /// A scheduled run that installed something leads to the history of automatic updates.
    static bool leadsToAutomaticHistory(int installed, const EnginePolicy& policy) noexcept {
        return installed > 0 && policy.startsOnlyWhileTheScheduleAllows;
    }
    /// A named failed application wins; else the history, unless the person pressed the button
    /// that opens the program; else the Updates page.
    static FinishedRunClick destination(const std::optional<std::string>& failedApp,
                                        bool leadsToHistory, bool pressedOpen);

    friend bool operator==(const FinishedRunClick&, const FinishedRunClick&) = default;
};

}  // namespace quellmark
