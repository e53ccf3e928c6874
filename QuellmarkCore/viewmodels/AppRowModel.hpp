#pragma once
// What one application row shows, worked out from its stored status and the facts the caller
// reads from the controller: the line beside the marks (the checking strip, an unanswered check,
// the resting line, or the version step), the download size, the digest row's update marks, and
// the row's spoken label. The app table and the digest page draw their rows from this.
// Thread contract: plain values and static pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark {

struct UpdatePreferences;

/// What the controller knows about one row, read by the caller on each redraw.
struct AppRowFacts {
    std::optional<SingleAppRescan::RowLine> rescan;
    /// The controller's note for a row it holds back.
    std::optional<std::string> holdNote;
    std::optional<std::string> requestLine;
    /// "Updated <day>", from the table.
    std::optional<std::string> lastUpdated;
    bool onMajorVersions = false;
    /// The engine's state for the application, if any.
    std::optional<AppUpdateState> state;
    /// Present on the digest page.
    std::optional<DigestItem> digestItem;
    /// The digest row's status line: the engine's while it works on the update, else the resting one.
    std::optional<std::string> restingSpoken;
    /// The spoken label of the engine state's row presentation, if any.
    std::optional<std::string> stateSpoken;
};

struct AppRowModel {
    using Row = ScanResult::StoredStatus;

    /// The line beside the marks.
    struct StatusLine {
        enum class Kind { checking, unanswered, digest, resting, transition, nothing };
        Kind kind = Kind::nothing;
        std::string text;
        std::string help;
        bool warns = false;
        /// A `transition`: the step, and its known size (the drawing words it, joined with
        /// `note`); without a size the note is not shown.
        std::string from;
        std::string to;
        std::optional<std::int64_t> sizeBytes;
        std::optional<std::string> note;
        friend bool operator==(const StatusLine&, const StatusLine&) = default;
    };

    static constexpr const char* unansweredHelpTail =
        ". No update source answered, so this row still shows the last check that did.";

    /// The first case that applies: a running check, an unanswered check, the digest's own
    /// status line, the resting line (with the last-updated note), the version step of an
    /// offered update, else nothing. `preferences` gives a pinned application's hold part.
    static StatusLine statusLine(const Row& status, const AppRowFacts& facts,
                                 const UpdatePreferences& preferences);

    /// A known size of at least one byte; none otherwise.
    static std::optional<std::int64_t> knownSize(std::optional<std::int64_t> bytes);
    /// The engine is working on the download or install, so the digest row leaves the size out.
    static bool hidesSize(const std::optional<AppUpdateState>& state);
    /// The action column may narrow while the application downloads.
    static bool actionMayNarrow(const std::optional<AppUpdateState>& state);

    /// The digest row's marks before its version step.
    static std::vector<std::string> updateMarks(const AvailableUpdate& update,
                                                const UpdatePreferences& preferences);

    /// The row's spoken label: its parts joined by ", ".
    static std::string spokenLabel(const Row& status, const AppRowFacts& facts);
    /// The text of a running or unanswered check, for the label.
    static std::optional<std::string> rescanSpoken(const AppRowFacts& facts);
};

}  // namespace quellmark
