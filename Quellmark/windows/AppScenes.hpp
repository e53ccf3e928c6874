#pragma once
// The application's windows, by scene: main windows (a new one each time "main" is opened; the
// shell registry keeps only the first), the single windows "about", "diagnostics" and
// "acknowledgements" and the settings window, each made at most once and brought forward when
// opened again. Every root takes the user's text size; the look reaches every window through
// `LookWindows`.
//
// The roots hold what exists of their content: the main window's shell reports itself to the
// registry, runs the start step when it is first shown, follows the application becoming
// active and, with the controller, holds the `AppShell`: the sidebar beside the page of the
// selected section, with the search field in the window's tool bar. The about, diagnostics and
// acknowledgements views and the settings view come later; until then their windows are empty.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Quellmark/windows/AppShell.hpp"

namespace quellmark {

class Prompter;
class ShellWindows;
class UpdateController;
class UserDefaults;

namespace scene_id {
inline constexpr std::string_view main = "main";
inline constexpr std::string_view about = "about";
inline constexpr std::string_view diagnostics = "diagnostics";
inline constexpr std::string_view acknowledgements = "acknowledgements";
/// The settings window has no identifier of its own to open it by; this is ours.
inline constexpr std::string_view settings = "settings";
}  // namespace scene_id

namespace scene_text {
/// The user-defaults key of the text size step and the range every root clamps it to.
inline constexpr std::string_view textSizeKey = "textSize";
inline constexpr int smallestTextStep = -1;
inline constexpr int largestTextStep = 3;
/// The first-run onboarding has been completed.
inline constexpr std::string_view hasOnboardedKey = "hasOnboarded";
/// The stored step as every root shows it: clamped into the range above.
int clampedStep(std::int64_t stored);
}  // namespace scene_text

class AppScenes : public QObject {
    Q_OBJECT

  public:
    struct Context {
        std::shared_ptr<UserDefaults> defaults;
        ShellWindows* shells = nullptr;
        std::shared_ptr<UpdateController> controller;
        /// Device management skips the welcome. Absent: it does not.
        std::function<bool()> suppressesWelcome;
        /// What the main window's shell asks through the prompter and its seams (see
        /// `AppShell`). Absent: no coverage confirmation; nothing selected or requested.
        std::shared_ptr<Prompter> prompter;
        AppShell::Seams shellSeams;
        /// One line at the foot of every main window ("mainNotice"); empty shows none.
        std::string notice{};
    };

    /// The main window's first size.
    static constexpr int kMainWidth = 1060;
    static constexpr int kMainHeight = 720;

    explicit AppScenes(Context context, QObject* parent = nullptr);
    ~AppScenes() override;

    /// Opens the window of a scene: "main" makes a new main window and shows it; a single
    /// window is made once and brought forward after. Unknown identifiers open nothing.
    QWidget* openWindow(std::string_view id);
    QWidget* openSettings() { return openWindow(scene_id::settings); }
    /// The open single window of a scene, or none.
    QWidget* singleWindow(std::string_view id) const;

    /// Runs the becoming-active steps in every open main window.
    void applicationBecameActive();

    /// The onboarding is asked for (the start step found it not completed).
    bool showOnboarding() const noexcept { return showOnboarding_; }
    /// How many times a main window ran its becoming-active steps.
    int becomingActiveRuns() const noexcept { return becomingActiveRuns_; }

  private:
    QWidget* makeMainWindow();
    QWidget* makeSingleWindow(std::string_view id);
    void applyTextSize(QWidget& root) const;
    void startStep();

    Context context_;
    std::map<std::string, QPointer<QWidget>, std::less<>> singles_;
    bool showOnboarding_ = false;
    int becomingActiveRuns_ = 0;
};

}  // namespace quellmark
