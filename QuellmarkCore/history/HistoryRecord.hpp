#pragma once
// One entry of the update history: the outcome of one update of one application, made by the
// program's own runs (installed, failed, skipped, rolled back) or by the outside-update recorder
// for a version rise made elsewhere. Its JSON form is the element of `history.json`.
//
// Besides the stored fields it answers what the History page, the notifications and the
// diagnostics report read: how the update started and the words for it, the short note of a row,
// which release notes to show or to look up, and which link to offer. All of these are pure reads.
//
// JSON: the keys are the field names. "bundleID", "appName", "fromVersion", "toVersion", "date"
// (seconds since 2001-01-01T00:00:00Z), "outcome" and "channel" are required; "verified" must be a
// Boolean when present; every other optional key is read leniently (a wrong value costs only that
// field). The "channel" text read is written back as it was, so a channel this version does not
// know survives a rewrite. Absent fields are not written.
//
// Thread contract: a plain value; any thread. The worded texts read the current language.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuellmarkCore/engine/EnginePolicy.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/ReleaseNotesLookup.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

/// "person", "automatic" (the JSON form).
std::string_view rawValue(StartedBy startedBy) noexcept;
std::optional<StartedBy> startedByFromRawValue(std::string_view text) noexcept;

/// How an update came about, as the history tells it.
struct HistoryWay {
    enum class Kind { outside, person, automatic };

    Kind kind = Kind::person;
    bool homebrew = false;  // only for `outside`: Homebrew made the update

    static HistoryWay outside(bool homebrew) { return {Kind::outside, homebrew}; }
    static HistoryWay person() { return {Kind::person, false}; }
    static HistoryWay automatic() { return {Kind::automatic, false}; }

    friend bool operator==(const HistoryWay&, const HistoryWay&) = default;
};

struct HistoryRecord {
    /// What happened. JSON: an object with exactly one key, the case name, holding an object:
    /// {"installed":{}}, {"failed":{"reason":"…"}}, {"skipped":{"reason":"…"}}, {"rolledBack":{}}.
    struct Outcome {
        enum class Kind { installed, failed, skipped, rolledBack };

        Kind kind = Kind::installed;
        std::string reason;  // only for `failed` and `skipped`

        static Outcome installed() { return {Kind::installed, {}}; }
        static Outcome failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
        static Outcome skipped(std::string reason) { return {Kind::skipped, std::move(reason)}; }
        static Outcome rolledBack() { return {Kind::rolledBack, {}}; }

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    /// The release-notes text a newly made record keeps, in characters; a fetched text is cut to
    /// it too. A record read from the file keeps its text whole.
    static constexpr std::size_t notesLimit = 4096;
    /// The host of Homebrew's public package pages; its cask pages are not release notes.
    static constexpr std::string_view homebrewPackagePagesHost = "formulae.brew.sh";

    std::string bundleID;
    std::string appName;
    std::string fromVersion;
    std::string toVersion;
    Date date{};
    Outcome outcome;
    UpdateChannel channel = UpdateChannel::uncovered;
    std::optional<bool> verified;
    std::optional<UpdateRunDiagnostic> diagnostic;
    std::optional<Url> releaseNotesURL;
    std::optional<std::string> releaseNotesText;
    std::optional<bool> madeOutsideQuellmark;
    std::optional<bool> updatedWithHomebrew;
    std::optional<std::string> offeredVersion;
    std::optional<std::string> offeredBuild;
    std::optional<std::string> shownFromVersion;
    std::optional<std::string> shownToVersion;
    std::optional<StartedBy> startedBy;
    std::optional<Url> developerPage;
    /// The text read under "channel", written back in its place; absent for a new record.
    std::optional<std::string> rawChannel;

    /// What a new record is made of, named: `HistoryRecord({.bundleID = …, .outcome = …})`.
    /// Members left out keep these values.
    struct Fields {
        std::string bundleID{};
        std::string appName{};
        std::string fromVersion{};
        std::string toVersion{};
        Date date{};
        Outcome outcome{};
        UpdateChannel channel = UpdateChannel::uncovered;
        std::optional<bool> verified{};
        std::optional<UpdateRunDiagnostic> diagnostic{};
        std::optional<Url> releaseNotesURL{};
        std::optional<std::string> releaseNotesText{};
        std::optional<bool> madeOutsideQuellmark{};
        std::optional<bool> updatedWithHomebrew{};
        std::optional<std::string> offeredVersion{};
        std::optional<std::string> offeredBuild{};
        std::optional<std::string> shownFromVersion{};
        std::optional<std::string> shownToVersion{};
        std::optional<StartedBy> startedBy{};
        std::optional<Url> developerPage{};
    };

    /// A new record; `releaseNotesText` is cut to its first `notesLimit` characters.
    explicit HistoryRecord(Fields fields);

    /// Reads one element of the history file. Throws JsonDecodeError when it cannot be read; an
    /// outcome object without exactly one case name fails with "Invalid number of keys found,
    /// expected one.".
    static HistoryRecord decode(const nlohmann::json& element);
    /// The element as the history file holds it.
    nlohmann::json encode() const;

    friend bool operator==(const HistoryRecord&, const HistoryRecord&) = default;

    // --- Derived reads ---

    /// The bundle identifier, "-" and the date in seconds since 1970 ("com.a-1.5", "com.a-12.0").
    std::string id() const;
    /// Installed by the program itself.
    bool isQuellmarkInstall() const;
    bool isOutsideQuellmark() const;
    /// How the update came about; none for a run recorded without how it started.
    std::optional<HistoryWay> way() const;
    /// "Updated by you in Quellmark", "Started automatically", "Updated with Homebrew", …
    std::optional<std::string> wayWords() const;
    bool wasUpdatedAutomatically() const;

    struct Transition {
        std::string from;
        std::string to;
        friend bool operator==(const Transition&, const Transition&) = default;
    };
    /// The shown versions when both are known, else the recorded ones.
    Transition shownTransition() const;

    /// "verified" for a verified install.
    std::optional<std::string> successNote() const;
    /// The note of an install by the program: "verified", "via the Vesk", "verified, via the Vesk".
    std::optional<std::string> installNote() const;
    /// The short note of a history row: how an outside update came about, else the install note.
    std::optional<std::string> rowNote() const;

    /// The kept notes, when not empty.
    std::optional<std::string> shownReleaseNotes() const;
    /// The notes a new record keeps for an offer: the release's own, those of the same release
    /// found elsewhere, or the fetched ones; the first that is not empty.
    static std::optional<std::string> notesToKeep(const AvailableUpdate& update,
                                                  const std::optional<FetchedNotes>& fetched);
    /// Channel Homebrew, or Homebrew made the update.
    bool throughHomebrew() const;
    /// The notes of the offered release (the offered version when one was recorded).
    ReleaseNotesKey notesKey() const;
    /// Installs and failures show release notes; skips and roll-backs do not.
    bool looksUpNotes() const;
    /// The kept notes, else the fetched ones (cut to `notesLimit`) for a record that shows notes.
    std::optional<std::string> shownReleaseNotes(const std::optional<FetchedNotes>& fetched) const;
    /// No notes are kept, there is somewhere to ask, and nobody has asked yet.
    bool needsNotesLookup(const std::optional<FetchedNotes>& fetched) const;
    /// The release-notes link to offer: only web addresses, and never a Homebrew cask page, which
    /// holds no release notes.
    std::optional<Url> notesLink() const;
    /// The developer's page, offered when no notes are shown.
    std::optional<Url> shownDeveloperPage(const std::optional<FetchedNotes>& fetched) const;
    /// Homebrew's answer holds no notes for this update, and there is nothing else to show.
    bool saysHomebrewCarriesNone(const std::optional<FetchedNotes>& fetched) const;
    /// There is something to show under "What changed".
    bool offersWhatChanged() const;

  private:
    HistoryRecord() = default;
};

void to_json(nlohmann::json& j, const HistoryRecord::Outcome& outcome);
void from_json(const nlohmann::json& j, HistoryRecord::Outcome& outcome);
void to_json(nlohmann::json& j, const HistoryRecord& record);

}  // namespace quellmark
