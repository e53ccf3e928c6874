#pragma once
// The trailing place of an update row: the progress of the engine's unfinished state
// (`RowProgressView`), or the one action `RowActionChoice` picks, as look buttons, a small group
// of them, a menu button or a note. The row reads the controller (and the Homebrew workspace)
// into `Inputs` and passes its actions in `Actions`; `show` rebuilds the content on every change.
// Thread contract: GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/models/StoreFollowUp.hpp"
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
        bool waitingSpins = false;     // the wait's presentation shows indeterminate progress

        /// The App Store group: "Open App Store" first when the decided route is in place and a
        /// finished attempt asked for a store page, then the controller's titled button.
        struct AppStoreGroup {
            std::optional<StoreFollowUp> inPlaceFollowUp;
            std::optional<std::int64_t> storeID;
            std::string title;
            std::string help;
        };
        AppStoreGroup appStore;
        /// The Homebrew password group, as the Homebrew workspace answers for the package.
        struct HomebrewPasswordGroup {
            bool offersTryAgain = false;
            std::string tryAgainHelp;
            bool changeAllowed = false;  // the workspace's change gate lets a change start
            bool offersPasswordRelay = false;
            std::optional<std::string> terminalHelp;
        };
        HomebrewPasswordGroup homebrewPassword;
        /// The untrusted source's reason, the trust menu's help.
        std::string trustReason;
        /// Microsoft AutoUpdate's button.
        AppUpdateRowPresentation::Action microsoft;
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
        std::function<void()> continueAppStore;  // the decided route
        std::function<void(std::optional<std::int64_t>)> openAppStorePage;
        std::function<void()> openAppStoreUpdates;
        std::function<void()> continueMicrosoft;
        // The Homebrew workspace's steps for a package id. The trust steps look the untrusted
        // source up again and do nothing when it is gone.
        std::function<void(const std::string&)> letQuellmarkAsk;
        std::function<void(const std::string&)> continueInTerminal;
        std::function<void(const std::string&)> trustPackage;
        std::function<void(const std::string&)> trustSource;
    };

    explicit RowActionView(Actions actions, QWidget* parent = nullptr);
    void show(const Inputs& inputs);

  private:
    void clear();
    void addButton(const std::string& title, const std::string& help, std::function<void()> act,
                   bool primary = false, bool enabled = true);
    void addNote(const std::string& text, const std::string& help);
    void showProgress(const Inputs& inputs);
    void showAppStore(const Inputs& inputs);
    void showHomebrewPassword(const Inputs& inputs, const std::string& packageID);
    void showTrustMenu(const Inputs& inputs, const std::string& packageID);

    Actions actions_;
    QHBoxLayout* layout_;
};

}  // namespace quellmark
