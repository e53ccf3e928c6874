#pragma once
// The operating system's own updates as `softwareupdate --list` offers them (macOS updates and
// upgrades, rapid security responses, the command-line tools, Safari), and the version of the
// macOS that runs, which the classification and the system-updates page compare against.
//
// Thread contract: plain values; any thread. `RunningMacOS::current` is read once per process
// (under a one-time initialisation) and only read afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/platform/MachineFacts.hpp"

namespace quellmark {

struct RunningMacOS {
    int major = 0;
    int minor = 0;
    int patch = 0;  // 0 when the system reports none

    RunningMacOS() = default;
    RunningMacOS(int major, int minor, int patch) : major(major), minor(minor), patch(patch) {}
    explicit RunningMacOS(const OperatingSystemVersion& version)
        : major(version.major), minor(version.minor), patch(version.patch) {}

    /// The machine's version, read the first time and kept for the process (0.0 when the machine
    /// reports none).
    static const RunningMacOS& current();

    /// "14.0" for 14.0.0, "14.4.1" for 14.4.1: the patch only when it is not 0.
    std::string version() const;

    friend bool operator==(const RunningMacOS&, const RunningMacOS&) = default;
};

struct SystemUpdate {
    enum class Kind {
        macOSUpdate,
        securityResponse,
        majorUpgrade,
        commandLineTools,
        safari,
        other
    };

    /// What the system-updates page shows as the version.
    struct VersionLine {
        enum class Case { version, transition, none };
        Case which = Case::none;
        std::string from;  // transition only
        std::string to;    // the offered version (version and transition)

        static VersionLine showing(std::string version) {
            return {Case::version, {}, std::move(version)};
        }
        static VersionLine changing(std::string from, std::string to) {
            return {Case::transition, std::move(from), std::move(to)};
        }
        static VersionLine nothing() { return {}; }
        friend bool operator==(const VersionLine&, const VersionLine&) = default;
    };

    /// As printed by the tool; the entry's identity in lists.
    std::string label;
    std::string title;
    std::string version;  // empty when none
    std::optional<std::int64_t> sizeBytes;
    bool recommended = false;
    bool needsRestart = false;
    Kind kind = Kind::other;

    /// The title, followed by one space and the version when there is one the title lacks.
    std::string displayTitle() const;
    /// Every kind but a major upgrade, which is offered but never counts as waiting.
    bool countsAsWaiting() const noexcept { return kind != Kind::majorUpgrade; }
    /// Against the installed macOS version (`RunningMacOS::version()`).
    VersionLine versionLine(std::string_view installed) const;

    friend bool operator==(const SystemUpdate&, const SystemUpdate&) = default;
};

/// "macOSUpdate", "securityResponse", "majorUpgrade", "commandLineTools", "safari", "other".
std::string_view rawValue(SystemUpdate::Kind kind);
/// Exact match of those; anything else gives none.
std::optional<SystemUpdate::Kind> systemUpdateKindFromRawValue(std::string_view text);

}  // namespace quellmark
