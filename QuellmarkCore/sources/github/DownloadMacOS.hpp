#pragma once
// What a download's file name says about the macOS releases it is built for ("App-macos12-14",
// "App-sonoma"), and the macOS major version that the GitHub code chooses downloads for.
//
// Thread contract: static pure functions; the name table and the pattern are built once,
// thread-safely, on first use; any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class DownloadMacOS {
  public:
    /// A closed range of macOS major versions, both ends included.
    struct MajorRange {
        int lower = 0;
        int upper = 0;

        bool contains(int major) const noexcept { return lower <= major && major <= upper; }
        friend bool operator==(const MajorRange&, const MajorRange&) = default;
    };

    /// The lower-case marketing names and their major versions: "bigsur" 11, "monterey" 12,
    /// "ventura" 13, "sonoma" 14, "sequoia" 15, "tahoe" 26. Beyond the table, the word "big"
    /// followed by the word "sur" also means 11.
    static const std::map<std::string, int, std::less<>>& releaseNames();

    /// The macOS majors that a file name without its extension states it is built for; none when
    /// it states no definite range. A range ("macos12-14") or a release name ("sonoma") is needed:
    /// a lone numbered form ("macos14") only narrows what they state. An open end ("macos11+"), a
    /// major outside 10-15 and 26 up to max(`asking`, 27) + 2, or disjoint statements give none.
    /// The first word of the name is the product's and is never read as a release name.
    static std::optional<MajorRange> target(std::string_view stem, int asking);

    /// The macOS major version downloads are chosen for: `statedMajor` when the caller states one
    /// (work moves between pool threads, so the value is passed along rather than bound to one),
    /// else the running system's, 0 when it cannot be told (no macOS range then contains it).
    static int majorToChooseFor(std::optional<int> statedMajor = std::nullopt);
};

}  // namespace quellmark
