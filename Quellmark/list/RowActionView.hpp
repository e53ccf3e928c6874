#pragma once
// The trailing place of an update row: the progress of the engine's unfinished state, or the one
// action `RowActionChoice` picks, as look buttons, a menu button or a note. The row reads the
// controller into `Inputs` and passes its actions in `Actions`; `show` rebuilds the content on
// every change. The App Store, Homebrew and Microsoft groups are shown as a note until the row
// passes their titles (their controller answers are not built).
// Thread contract: GUI thread only.

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/viewmodels/RowActionChoice.hpp"

class QHBoxLayout;

namespace quellmark {

class RowActionView final : public QWidget {
  public:
    struct Inputs {
        RowActionChoice choice;
        AppUpdateRowPresentation::Action update;  // title and help of the update button
        std::string ownUpdateHelp = RowActionChoice::ownUpdateHelp;
        bool anythingActive = false;    // disables the own update
        bool openBeingUpdated = false;  // disables "Open App"
        NoDownloadShown noDownload;
        std::optional<AppUpdateState> state;
        bool homebrewRunning = false;  // a Homebrew operation covers the application
        bool runningInStore = false;   // the installer wait is a store run
        std::string waitingLabel;      // the wait's presentation label
    };
    struct Actions {
        std::function<void()> proceed;
        std::function<void()> ownUpdate;
        std::function<void()> openApp;
        std::function<void()> openSetapp;
        std::function<void()> forceQuit;  // opens the confirmation
        std::function<void()> cancel;
        std::function<void()> checkNow;
        std::function<void()> decide;  // the review or prompt of a decision state
        std::function<void(const Url&)> openAddress;
        std::function<void(const ManagedUpdater&)> openUpdater;
    };

    explicit RowActionView(Actions actions, QWidget* parent = nullptr);
    void show(const Inputs& inputs);

  private:
    void clear();
    void addButton(const std::string& title, const std::string& help, std::function<void()> act,
                   bool primary = false, bool enabled = true);
    void addNote(const std::string& text, const std::string& help);
    void showProgress(const Inputs& inputs);

    Actions actions_;
    QHBoxLayout* layout_;
};

}  // namespace quellmark
