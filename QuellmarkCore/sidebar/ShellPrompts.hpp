#pragma once
// The texts of the main window's own prompts: the confirmation of a coverage request for every
// uncovered application, and the two reviews of an update whose developer or bundle identifier
// changed.
//
// Thread contract: pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark::shell_prompts {

/// "Request coverage for <n apps>?"
std::string coverageTitle(std::size_t count);
/// What a request sends and what follows it, then the left-out sentence when there is one.
std::string coverageMessage(const std::optional<std::string>& leftOutNote);
inline constexpr std::string_view coverageSend = "Send Names, Bundle IDs and Versions";
inline constexpr std::string_view cancel = "Cancel";

inline constexpr std::string_view identityTitle = "This update is signed by a different developer";
inline constexpr std::string_view identityInstall = "Install Anyway";
inline constexpr std::string_view identityKeep = "Keep the Installed Version";

/// The old and new signing teams, when the controller saw the switch.
struct TeamSwitch {
    std::string from;
    std::string to;
};
/// Names both teams when they are known, else the generic sentence; then the warning paragraph.
std::string identityMessage(std::string_view appName, const std::optional<TeamSwitch>& teams);

/// The identifier change the engine waits on: the two bundle identifiers and the team.
struct IdentifierDecision {
    std::string from;
    std::string to;
    std::string team;
};
/// The identifier review's message: only while the engine waits on that decision.
std::optional<std::string> identifierMessage(std::string_view appName,
                                             const std::optional<IdentifierDecision>& waiting);

}  // namespace quellmark::shell_prompts
