#pragma once
// The privileged helpers an app declares: helpers it blesses itself into the system's launch
// daemons (the keys of "SMPrivilegedExecutables" in its Info.plist) and launch daemons shipped in
// its bundle ("Contents/Library/LaunchDaemons/*.plist", by their "Label"), and which of them are
// live on this machine. An app replaced in place while it is not running leaves its helper running
// the old code until the app starts again, so the engine keeps this with the work item and decides
// afterwards whether to ask the person to open the app (`engine/HelperRestart`).
//
// Thread contract: values; `read` and `live` read files (and `live`'s tests may run `launchctl`)
// on the calling thread, a worker.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quellmark {

struct PrivilegedHelperDeclaration {
    /// Labels of the helpers the app blesses itself; sorted, without repeats.
    std::vector<std::string> blessedLabels{};
    /// Labels of the launch daemons inside the bundle; sorted, without repeats.
    std::vector<std::string> daemonLabels{};

    friend bool operator==(const PrivilegedHelperDeclaration&,
                           const PrivilegedHelperDeclaration&) = default;

    /// Both lists empty.
    static PrivilegedHelperDeclaration none() { return {}; }

    bool declaresAny() const noexcept { return !blessedLabels.empty() || !daemonLabels.empty(); }
    /// Refreshing a blessed helper asks for the administrator password.
    bool refreshMayAskForPassword() const noexcept { return !blessedLabels.empty(); }
    /// Each list the sorted union of both declarations' lists.
    PrivilegedHelperDeclaration unionWith(const PrivilegedHelperDeclaration& other) const;

    /// What the bundle declares; anything that cannot be read adds nothing.
    static PrivilegedHelperDeclaration read(const std::filesystem::path& bundle);

    using LabelTest = std::function<bool(const std::string& label)>;
    /// The helpers declared by the installed copy or the incoming one that are live here: the
    /// blessed labels `isBlessedInstalled` finds, then the daemon labels `isDaemonRegistered`
    /// confirms (asked one after another, in order). Nothing is asked when nothing is declared.
    static PrivilegedHelperDeclaration live(const std::filesystem::path& installed,
                                            const std::filesystem::path& incoming,
                                            const LabelTest& isBlessedInstalled,
                                            const LabelTest& isDaemonRegistered);
};

}  // namespace quellmark
