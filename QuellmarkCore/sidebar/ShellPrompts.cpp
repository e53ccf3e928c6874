#include "QuellmarkCore/sidebar/ShellPrompts.hpp"

#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/support/Copy.hpp"

namespace quellmark::shell_prompts {
namespace {

constexpr std::string_view kCoverageQueue =
    "A request goes to the developer's queue of apps to add a source for. It does not enable "
    "updates for these apps now. If a source is found, the app moves onto the list in a later "
    "release. This sends one request for each app Quellmark still does not cover, so a scan that "
    "finishes first can make it fewer.";
constexpr std::string_view kCoverageCarries =
    "Each request carries only that app's name, bundle ID and version.";
constexpr std::string_view kCoverageFollowUp =
    "After that, Quellmark checks back once a day and shows on each app's row what happened: "
    "waiting, being researched, or no official update source. That daily check sends only the "
    "bundle IDs. None of this carries your identity, your file paths, or the apps Quellmark "
    "already covers.";
constexpr std::string_view kIdentityWarning =
    "Developers do change signing teams, and this is also what a tampered download looks like. "
    "Install only if you expected it.";

}  // namespace

std::string coverageTitle(std::size_t count) {
    return "Request coverage for " + Copy::apps(static_cast<std::int64_t>(count)) + "?";
}

std::string coverageMessage(const std::optional<std::string>& leftOutNote) {
    std::string message = std::string(kCoverageQueue) + "\n\n" + std::string(kCoverageCarries) +
                          "\n\n" + std::string(kCoverageFollowUp);
    if (leftOutNote && !leftOutNote->empty()) {
        message += " " + *leftOutNote;
    }
    return message;
}

std::string identityMessage(std::string_view appName, const std::optional<TeamSwitch>& teams) {
    std::string first;
    if (teams) {
        first = std::string(appName) + " on your Mac is signed by team " + teams->from +
                ", and the new build is signed by " + teams->to + ".";
    } else {
        first = "The new build of " + std::string(appName) +
                " is signed by a different developer than the copy on your Mac.";
    }
    return first + "\n\n" + std::string(kIdentityWarning);
}

std::optional<std::string> identifierMessage(std::string_view appName,
                                             const std::optional<IdentifierDecision>& waiting) {
    if (!waiting) {
        return std::nullopt;
    }
    return IdentifierChange::reviewBody(appName, waiting->from, waiting->to, waiting->team);
}

}  // namespace quellmark::shell_prompts
