#pragma once
// The moment an application must close before its bundle is replaced: the record kept when it
// refused to quit, whether the person is offered "Force Quit and Update…", what the engine does
// with an open application, which kinds of copies run, which processes may be signalled, and
// every text the person sees about force quitting.
//
// Thread contract: static pure functions and plain values; any thread. Texts read the current
// language.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/EnginePolicy.hpp"

namespace quellmark {

struct AppUpdateState;
struct UpdateRunDiagnostic;
struct RemoteRelease;

struct QuitRefusal {
    QuitRefusal() = delete;

    /// The processes of an application that were still running when it refused to quit.
    struct Refused {
        /// The offered release's version; absent for a refusal recorded by a Homebrew run.
        std::optional<std::string> version;
        /// The offered release's build, when it names one.
        std::optional<std::string> build;
        /// In the order they were listed.
        std::vector<std::int32_t> processes;

        static Refused homebrew(std::vector<std::int32_t> processes);

        friend bool operator==(const Refused&, const Refused&) = default;
    };

    /// The kind of one running copy, from its activation policy.
    enum class Copy {
        dock,        // regular
        menuBar,     // accessory
        background,  // prohibited
    };

    /// What the engine does with a copy that is open when its update is ready to install.
    enum class OpenAppStep { leaveOpen, ask, askThenForce, force };

    /// At least one menu-bar copy and no Dock copy.
    static bool isInMenuBar(const std::vector<Copy>& copies) noexcept;

    /// Whether the row offers "Force Quit and Update…": the app runs and nothing blocks, its
    /// update failed without an installer to open, a refusal is known (the Homebrew one, else
    /// the one of the diagnostic that describes this very failure), it was recorded for the
    /// offered version and build, and every running process is one it named.
    static bool offersForceQuit(const std::optional<AppUpdateState>& state,
                                const std::optional<UpdateRunDiagnostic>& diagnostic,
                                const std::optional<Refused>& homebrewRefusal,
                                const RemoteRelease& offering,
                                const std::vector<std::int32_t>& running, bool blocked);

    /// Only positive process ids other than the program's own may be signalled.
    static bool signals(std::int32_t process, std::int32_t own) noexcept;

    static OpenAppStep step(const EnginePolicy& policy, bool alwaysForceQuits) noexcept;

    static std::string menuLabel();
    static std::string confirmButton();
    static std::string confirmTitle(const std::string& appName);
    static std::string confirmBody(const std::string& appName);
    static std::string forcedSummary(const std::string& appName);
    static std::string alwaysForceQuitChoice(const std::string& appName);
    static std::string alwaysForceQuitNote(const std::string& appName);
    static std::string stopAlwaysForceQuittingLabel(const std::string& appName);
    static std::string stopAlwaysForceQuittingHelp(const std::string& appName);
};

/// JSON: {"version", "build", "processes"}; version and build only when present. Reading takes a
/// missing or null version or build as absent; a missing "processes", or one that is not a list
/// of 32-bit integers, throws JsonDecodeError.
void to_json(nlohmann::json& j, const QuitRefusal::Refused& refused);
void from_json(const nlohmann::json& j, QuitRefusal::Refused& refused);

}  // namespace quellmark
