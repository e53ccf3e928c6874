#pragma once
// Whether to explain, before it appears, the system's dialog that asks for an administrator
// password when an update needs root and the privileged installer does not do the work, and the
// texts of that explanation.
//
// Thread contract: pure functions; any thread. Texts read the current language and locale.

#include <string>
#include <vector>

#include "QuellmarkCore/models/InstalledApp.hpp"

namespace quellmark {

struct AdministratorPromptNotice {
    AdministratorPromptNotice() = delete;

    /// The privileged installer as the caller sees it.
    enum class Helper { ready, notRegistered, notFound };

    struct Situation {
        Helper helper = Helper::notFound;
        /// This build of the program can use the privileged installer.
        bool buildCanRunHelper = false;
        /// The person already accepted the notice.
        bool acknowledged = false;
        /// The notice may be put to the person now.
        bool interactive = true;
    };

    struct Decision {
        enum class Kind { explain, proceed, leaveWaiting };
        Kind kind = Kind::proceed;
        /// With `explain`: offer to add the privileged installer instead.
        bool offerSetUp = false;

        friend bool operator==(const Decision&, const Decision&) = default;
    };

    /// Not interactive: leave waiting; the installer ready and usable, or the notice accepted:
    /// proceed; otherwise explain, offering the installer when this build can run it.
    static Decision decide(const Situation& situation);
    /// The password dialog comes unless the privileged installer is ready and usable.
    static bool usesAdministratorPrompt(Helper helper, bool buildCanRunHelper);
    /// "Before macOS asks for your password".
    static std::string title();
    /// The explanation for replacing `apps`, paragraphs separated by a blank line; names each app
    /// once, joined as the locale writes a list.
    static std::string message(const std::vector<InstalledApp>& apps, bool offerSetUp);
};

}  // namespace quellmark
