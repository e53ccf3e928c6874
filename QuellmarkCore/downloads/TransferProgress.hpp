#pragma once
// A snapshot of one running transfer, and its own wording: the progress lines a row shows, the
// rate text and the reading of the time left.
//
// Thread contract: plain values and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

/// How long the transfer will still take, as worded to people.
struct TimeLeft {
    enum class Kind { minutes, hours, underAMinute, overADay };
    Kind kind = Kind::underAMinute;
    /// The count for minutes and hours; 0 otherwise.
    int count = 0;

    static TimeLeft minutes(int n) { return {Kind::minutes, n}; }
    static TimeLeft hours(int n) { return {Kind::hours, n}; }
    static TimeLeft underAMinute() { return {Kind::underAMinute, 0}; }
    static TimeLeft overADay() { return {Kind::overADay, 0}; }

    /// nullopt for 0 seconds or less.
    static std::optional<TimeLeft> fromSeconds(std::int64_t seconds);

    friend bool operator==(const TimeLeft&, const TimeLeft&) = default;
};

struct TransferProgress {
    /// The rate must have been measured this long before a time left is given.
    static constexpr double settlingSeconds = 3.0;

    std::int64_t received = 0;
    std::optional<std::int64_t> total;
    double bytesPerSecond = 0;
    double rateMeasuredFor = 0;
    int startedOver = 0;
    bool paused = false;

    friend bool operator==(const TransferProgress&, const TransferProgress&) = default;

    TransferProgress held(bool isPaused) const;
    /// Whether this snapshot replaces `other` in a display: more restarts win, then more bytes.
    bool supersedes(const TransferProgress& other) const;
    /// received ÷ total clamped to 0…1; nullopt unless the total is above 0.
    std::optional<double> fraction() const;
    std::optional<std::int64_t> secondsRemaining() const;

    /// The progress lines from the fullest to the shortest; a display shows the first that fits.
    std::vector<std::string> lines() const;
    std::string line() const;

    /// "850 KB/s", "2.5 MB/s", "10 MB/s"; nullopt below 1,000 bytes per second or not finite.
    static std::optional<std::string> rate(double bytesPerSecond);
    /// "0.0" … "9.9", then whole megabytes ("123").
    static std::string megabyteCount(std::int64_t bytes);
    static std::string megabytes(std::int64_t bytes);
};

}  // namespace quellmark
