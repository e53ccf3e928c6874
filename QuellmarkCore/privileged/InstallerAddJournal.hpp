#pragma once
// The record of one attempt to add the privileged installer, the file it is kept in
// ("installer-add.json" in the support folder), and the process-wide state around installer
// operations: the attempt being recorded and whether the daemon was lately unreachable.
//
// `InstallerAddJournal` is a plain value. Its lines never carry the person's home or temporary
// folder: every text is scrubbed as it is noted. `InstallerAddJournalKeeper` holds the open
// journal under its own lock and rewrites the file after every line, so an attempt cut short
// leaves its lines behind without an end. `InstallerDaemonReachability` keeps the 600-second
// window after the daemon was last found unreachable.
//
// Thread contract: `InstallerAddJournal` is a value (its owner serialises changes); the keeper
// and the reachability record may be used from any thread, each guarded by its own mutex, never
// held across anything but the journal's one file write.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

/// How an attempt to add the installer ended.
struct InstallerAddOutcome {
    enum class Kind { added, cancelled, failed };

    Kind kind = Kind::failed;
    bool changedNothing = false;  // failed only
    std::string reason;           // failed only

    static InstallerAddOutcome added() { return {Kind::added, false, {}}; }
    static InstallerAddOutcome cancelled() { return {Kind::cancelled, false, {}}; }
    static InstallerAddOutcome failed(std::string reason, bool changedNothing) {
        return {Kind::failed, changedNothing, std::move(reason)};
    }

    /// "added"; "macOS's Installer was closed before it finished"; "failed[, nothing changed]:
    /// <reason>".
    std::string endLine() const;

    friend bool operator==(const InstallerAddOutcome&, const InstallerAddOutcome&) = default;
};

struct InstallerAddJournal {
    struct Line {
        Date at{};
        std::string text;

        friend bool operator==(const Line&, const Line&) = default;
    };

    /// What one check of the downloaded package said.
    struct CheckSaid {
        std::string check;
        std::optional<int> status;  // nothing: no status; -1: it gave no answer
        double seconds = 0;
        std::string words;
    };

    static constexpr std::size_t lineLimit = 60;
    static constexpr std::size_t wordsLimit = 1200;

    Date began{};
    std::string quellmark;
    std::string macOS;
    std::vector<Line> lines;
    std::optional<Line> ended;
    bool added = false;

    InstallerAddJournal() = default;
    InstallerAddJournal(Date began, std::string quellmark, std::string macOS);

    /// Appends the scrubbed text (home and temporary folder as the system reports them now);
    /// once 60 lines are held, the newest replaces the last.
    void note(std::string_view text, Date at);
    /// The line of one check: "<check>[: exit N | : gave no answer] (S.s s)" and its tidied words.
    void note(const CheckSaid& said, Date at);
    void end(std::string_view text, bool wasAdded, Date at);

    bool isWorthReporting() const { return !added; }
    /// The journal as report text.
    std::string text(Date now) const;

    /// Nothing for a missing, unreadable or malformed file.
    static std::optional<InstallerAddJournal> load(const std::filesystem::path& file);
    /// Writes atomically, creating the folder; every failure is ignored.
    void save(const std::filesystem::path& file) const;

    /// A tool's words without fingerprint rows, expiry and separator lines, scrubbed, at most
    /// 1200 characters (then " [cut]").
    static std::string tidied(std::string_view words);
    /// The temporary folder (with and without "/private") as "$TMPDIR", the home folder as "~".
    static std::string scrubbed(std::string_view text, std::string_view home,
                                std::string_view temporary);

    friend bool operator==(const InstallerAddJournal&, const InstallerAddJournal&) = default;
};

/// The attempt being recorded, and its file.
class InstallerAddJournalKeeper {
  public:
    /// `applicationText` is "<short version> (<build>)", `systemText` the system's version.
    InstallerAddJournalKeeper(std::filesystem::path file, std::shared_ptr<Clock> clock,
                              std::string applicationText, std::string systemText);

    /// Opens a new journal (replacing one still open); nothing is written until its first line.
    void open();
    /// Adds a line to the open journal and saves it; nothing without an open journal.
    void note(std::string_view text);
    void note(const InstallerAddJournal::CheckSaid& said);
    /// Ends the open journal with the outcome's line, saves it and closes it.
    void end(const InstallerAddOutcome& outcome);
    bool isOpen() const;

  private:
    std::filesystem::path file_;
    std::shared_ptr<Clock> clock_;
    std::string applicationText_;
    std::string systemText_;
    mutable std::mutex mutex_;
    std::optional<InstallerAddJournal> journal_;
};

/// Whether the installer daemon was lately found unreachable: for 600 s after the last failed
/// report (a clock set back counts as within).
class InstallerDaemonReachability {
  public:
    static constexpr std::chrono::seconds window{600};

    explicit InstallerDaemonReachability(std::shared_ptr<Clock> clock);

    /// Records whether the daemon answered; every failure restarts the window. True when this
    /// changed whether it counts as unreachable (the caller then drops its held reading, logs
    /// and announces); a window that ran out by itself is no change.
    bool noteDaemon(bool reachable);
    /// Forgets the last failure, before the daemon is asked again.
    void clear();
    bool isUnreachable() const;
    /// The end of the window, or nothing when the daemon counts as reachable.
    std::optional<Date> unreachableUntil() const;

  private:
    bool unreachableAt(Date now) const;

    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::optional<Date> since_;
};

}  // namespace quellmark
