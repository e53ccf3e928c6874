#pragma once
// The trailing place of an update row: the progress of the engine's unfinished state
// (`RowProgressView`), or the one action `RowActionChoice` picks, as look buttons, a small group
// of them, a menu button or a note. The row reads the controller (and the Homebrew workspace)
// into `Inputs` and passes its actions in `Actions`; `show` rebuilds the content on every change.
// Thread contract: GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "QuellmarkCore/controller/ControllerStoreRows.hpp"
#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/models/StoreFollowUp.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/viewmodels/RowActionChoice.hpp"

class QHBoxLayout;

namespace quellmark {

class ExternalPage;
class Opener;
class Prompter;
class UpdateController;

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

    /// What the row asks of parts the controller does not hold. The Homebrew workspace's
    /// controller is not built: until the program passes it, the Homebrew groups are not offered
    /// (the rows fall through to the rules after them) and its steps are logged.
    struct Sources {
        /// The package whose update waits for Homebrew's administrator password.
        std::function<std::optional<std::string>(const AvailableUpdate&)> homebrewPasswordPackage;
        /// The package refused for an untrusted source the workspace still finds.
        std::function<std::optional<std::string>(const AvailableUpdate&)> homebrewTrustPackage;
        std::function<Inputs::HomebrewPasswordGroup(const std::string& packageID)> passwordGroup;
        std::function<std::string(const std::string& packageID)> trustReason;
        std::function<bool(const AvailableUpdate&)> opensForReview;
        /// A home page the inspector knows for the row.
        std::function<std::optional<Url>(const ScanResult::StoredStatus&)> homePage;
        std::function<bool(const std::string& bundleID)> isInstalled;
    };
    /// Where the actions go besides the controller.
    struct Desk {
        Prompter* prompter = nullptr;    // the force-quit confirmation
        ExternalPage* external = nullptr;  // store pages, Setapp, updaters
        Opener* opener = nullptr;        // feed-supplied addresses
        std::function<void()> activate;  // brings the program forward before an alert
        /// Asks the engine again whether a waited-for update landed. Absent: logged.
        std::function<void(const std::string& id)> recheck;
        std::function<void(const std::string&)> letQuellmarkAsk;
        std::function<void(const std::string&)> continueInTerminal;
        std::function<void(const std::string&)> trustPackage;
        std::function<void(const std::string&)> trustSource;
    };

    /// The row's inputs as the controller and the sources answer now.
    static Inputs read(UpdateController& controller, const AvailableUpdate& update,
                       const Sources& sources);
    /// The row's actions over the controller (held weakly) and the desk.
    static Actions actionsFor(const std::shared_ptr<UpdateController>& controller,
                              const AvailableUpdate& update, const Desk& desk);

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

/// Asks before the user's terminal runs a store update command: "Open <terminal>" first, then
/// "Cancel". False, without asking, when the route has no command the launcher would run.
bool confirmTerminalStoreUpdate(Prompter& prompter, const AppStoreUpdateRoute::Route& route,
                                const StoreRowServices::Terminal& terminal,
                                const std::function<void()>& activate);

/// The controller's App Store and Microsoft row services over the desktop: the store pages of
/// `external` and the terminal confirmation on `prompter`. Opening an application bundle and
/// Microsoft AutoUpdate have no counterpart on this desktop and stay absent.
StoreRowServices storeRowServices(ExternalPage& external, Prompter& prompter,
                                  std::function<void()> activate);

}  // namespace quellmark
