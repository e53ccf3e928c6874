#pragma once
// Whether a copy of an application runs on this Mac at all (its processor types and minimum
// macOS), so that an update is refused only when it would take away a copy that works, and the
// row sentence for an update of which neither version runs here.
// A copy whose processor types or minimum cannot be read counts as running.
// Thread contract: static functions; any thread. `runs(bundle, …)` reads the bundle.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/install/PayloadArchitecture.hpp"

namespace quellmark {

struct WorkingCopy {
    WorkingCopy() = delete;

    /// Both of the checks below, over the bundle's main executable and Info.plist.
    static bool runs(const std::filesystem::path& bundle, std::int32_t running,
                     std::string_view runningOS);
    /// Absent or empty, holds `running`, or x86_64 on an Apple-silicon Mac (translated).
    static bool runs(const std::optional<PayloadArchitecture::CpuTypes>& architectures,
                     std::int32_t running);
    /// Absent or empty minimum, unknown running version, either not comparable, or `runningOS`
    /// not lower than the minimum.
    static bool runs(const std::optional<std::string>& minimumMacOS, std::string_view runningOS);

    /// The installed copy runs and the new version does not.
    static bool takesAwayAWorkingApp(bool installedRuns, bool newVersionRuns);

    /// "Neither version runs on this Mac, so this update changes nothing here".
    static std::string rowSentence();
};

}  // namespace quellmark
