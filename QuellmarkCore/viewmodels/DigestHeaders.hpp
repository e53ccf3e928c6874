#pragma once
// The header band of the Updates page: which of the six headers shows, and every text, progress,
// button and application it hands to the header view. A button carries a command instead of a
// closure; the page binds each command to the controller's operation of the same name.
//
// Thread contract: pure functions over one pass and its facts; any thread.

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/viewmodels/DigestPass.hpp"

namespace quellmark {

struct DigestHeaderAction {
    enum class Command {
        checkForUpdates,  // rescan(personAsked)
        updateAll,
        updatePicked,
        updateSelected,  // with the pass's visible ids
        pause,
        resume,
        stopAll,
    };
    std::string title;
    bool prominent = false;
    bool enabled = true;
    std::optional<std::string> help;
    Command command = Command::checkForUpdates;
    friend bool operator==(const DigestHeaderAction&, const DigestHeaderAction&) = default;
};

/// The header view's progress strip.
struct DigestHeaderProgress {
    enum class Kind { none, fraction, indeterminate };
    Kind kind = Kind::none;
    double fraction = 0;  // 0…1, for `fraction`

    static DigestHeaderProgress none() { return {}; }
    static DigestHeaderProgress indeterminate() { return {Kind::indeterminate, 0}; }
    static DigestHeaderProgress of(double value) { return {Kind::fraction, value}; }
    friend bool operator==(const DigestHeaderProgress&, const DigestHeaderProgress&) = default;
};

/// What one header shows.
struct DigestHeaderContent {
    DigestPane::Header header = DigestPane::Header::resting;
    std::string headline;
    std::optional<std::string> line;
    DigestHeaderProgress progress;
    std::optional<DigestHeaderAction> action;
    std::optional<DigestHeaderAction> secondary;
    std::vector<DigestRunningApp> apps;
    /// The scan-progress reading belongs on this header (resting and did-not-finish ones).
    bool carriesScanProgress = false;
    friend bool operator==(const DigestHeaderContent&, const DigestHeaderContent&) = default;
};

class DigestHeaders {
  public:
    DigestHeaders() = delete;

    /// Visible, selected and runnable rows.
    static std::int64_t selectedCount(const DigestPass& pass);
    /// The ticked rows that may be ticked.
    static UpdatePicks::Picks pickedBatch(const DigestPass& pass);
    static DigestPane::Header choose(const DigestPass& pass, const DigestPageFacts& facts);
    /// The chosen header's content; for `scanning` only the state (the scan band draws it).
    static DigestHeaderContent header(const DigestPass& pass, const DigestPageFacts& facts);

    /// Every waiting update waits for a decision of the person.
    static bool allNeedDecision(const DigestPass& pass);
    static std::string restingHeadline(const DigestPass& pass);
    static std::optional<std::string> heroSubtitle(const DigestPass& pass,
                                                   const DigestPageFacts& facts);
    static std::optional<std::string> checkedText(DigestPane::Header header,
                                                  const DigestPageFacts& facts);
    static DigestHeaderAction checkAgainAction(const DigestPageFacts& facts);
    static std::optional<DigestHeaderAction> updateAllAction(const DigestPass& pass,
                                                             const DigestPageFacts& facts,
                                                             bool prominent);
    static std::optional<DigestHeaderAction> pauseAction(const DigestPageFacts& facts);
};

}  // namespace quellmark
