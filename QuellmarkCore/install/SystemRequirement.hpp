#pragma once
// The macOS versions that releases are held against: how the running version is written, a
// bundle's minimum macOS (`LSMinimumSystemVersion`), and the refusal of a payload that needs a
// newer macOS than this Mac runs, given only when the installed copy does run here.
// Versions compare by the version rules of `AppVersion`.
// Thread contract: static functions; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/platform/MachineFacts.hpp"

namespace quellmark {

struct SystemRequirement {
    /// Major, minor and patch joined with ".", the patch always written ("14.5.0").
    static std::string versionString(const OperatingSystemVersion& version);
    /// The running macOS version written by `versionString`; empty when the machine reports
    /// none, which every comparison reads as "not known".
    static std::string runningOS();

    /// The bundle's `LSMinimumSystemVersion` when it is a string, trimmed of white space; nothing
    /// when missing, not a string, blank or unreadable.
    static std::optional<std::string> minimum(const std::filesystem::path& bundle);

    /// "this build needs macOS <payloadMinimum> and this Mac runs <running>, so it would not
    /// open" when both are comparable, `running` is lower than the payload's minimum and the
    /// installed copy's minimum is met; otherwise nothing.
    static std::optional<std::string> refusal(const std::optional<std::string>& payloadMinimum,
                                              const std::optional<std::string>& installedMinimum,
                                              std::string_view running);
};

}  // namespace quellmark
