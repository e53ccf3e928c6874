#pragma once
// Where a full scan pass stands, for the progress band: its phase, how many applications it
// checks, how many it has checked, and whether it runs again after a change; with the count line,
// the note and the spoken form the band shows.
//
// Phases go listing -> checking -> finishing -> ended; `ended` is terminal: no change applies to
// an ended progress.
// Thread contract: a plain value; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace quellmark {

struct ScanProgress {
    class Phase {
      public:
        enum class Case : std::uint8_t { listing, checking, finishing, ended };

        static Phase listing() { return Phase(Case::listing, false); }
        static Phase checking() { return Phase(Case::checking, false); }
        static Phase finishing() { return Phase(Case::finishing, false); }
        /// The pass is over; `completed` tells whether it ran to the end.
        static Phase ended(bool completed) { return Phase(Case::ended, completed); }

        Case kind() const noexcept { return case_; }
        /// Only meaningful for `ended`.
        bool completed() const noexcept { return completed_; }
        bool isRunning() const noexcept { return case_ != Case::ended; }

        friend bool operator==(const Phase&, const Phase&) = default;

      private:
        Phase(Case c, bool completed) : case_(c), completed_(completed) {}
        Case case_;
        bool completed_;
    };

    Phase phase = Phase::listing();
    /// Applications to check; absent until they have been listed; never negative.
    std::optional<std::int64_t> total;
    /// Applications checked so far; never above `total`.
    std::int64_t finished = 0;
    /// The pass runs again because the outcome of the one before went stale while it ran.
    bool repeated = false;

    explicit ScanProgress(bool repeated = false) : repeated(repeated) {}

    bool isRunning() const noexcept { return phase.isRunning(); }

    /// While listing: the count (0 if negative) becomes `total` and checking begins.
    void listed(std::int64_t count);
    /// While checking: one more application checked, up to `total`.
    void appFinished();
    /// While checking with every application checked: finishing begins.
    void appsFinished();
    /// While running: the pass ends, completed only when asked to and nothing listed is left
    /// unchecked.
    void end(bool completed);

    /// `finished` / `total`; absent without a total above 0.
    std::optional<double> fraction() const;
    /// As `fraction`, but absent while finishing (the bar then shows activity only).
    std::optional<double> barFraction() const;

    /// "Finding the apps on this Mac", "No apps to check", "3 of 1 app checked", "12 of 140 apps
    /// checked": by `total` and `finished` only.
    std::string countLine() const;
    /// "Reading Homebrew's packages" while finishing; "Checking again after a change" while a
    /// repeated pass lists or checks; otherwise none.
    std::optional<std::string> note() const;
    /// "Checking for updates", the count line and the note, joined with ", ".
    std::string spoken() const;

    friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};

}  // namespace quellmark
