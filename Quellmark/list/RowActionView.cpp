#include "Quellmark/list/RowActionView.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "Quellmark/list/ExternalPage.hpp"
#include "Quellmark/list/ForceQuitConfirmation.hpp"
#include "Quellmark/list/RowMarks.hpp"
#include "Quellmark/list/RowProgressView.hpp"
#include "Quellmark/platform/Prompter.hpp"
#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookText.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/engine/QuitRefusal.hpp"
#include "QuellmarkCore/outside/TerminalUpdateLauncher.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

/// A menu button: clicking it runs `primary`, its arrow holds the one item.
QToolButton* menuButton(const std::string& title, const std::string& help,
                        std::function<void()> primary, const std::string& item,
                        std::function<void()> act, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(qs(title));
    button->setToolTip(qs(help));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(button);
    QObject::connect(menu->addAction(qs(item)), &QAction::triggered, button,
                     [act = std::move(act)] {
                         if (act) act();
                     });
    button->setMenu(menu);
    QObject::connect(button, &QToolButton::clicked, button, [primary = std::move(primary)] {
        if (primary) primary();
    });
    return button;
}

/// Runs `act` with the controller while it is still there.
template <class F>
std::function<void()> rowWithController(const std::shared_ptr<UpdateController>& controller, F act) {
    return [weak = std::weak_ptr<UpdateController>(controller), act = std::move(act)] {
        if (const auto held = weak.lock()) act(*held);
    };
}

std::function<void(const std::string&)> rowStepOrLogged(std::function<void(const std::string&)> step,
                                                 const char* what) {
    if (step) return step;
    return [what](const std::string& id) {
        Log::category("list").info("{} for {} is not available here", what, id);
    };
}

}  // namespace

RowActionView::Inputs RowActionView::read(UpdateController& controller,
                                          const AvailableUpdate& update, const Sources& sources) {
    const std::string& id = update.app.id;
    Inputs in;
    in.state = controller.stateFor(id);

    RowActionFacts facts;
    facts.update = update;
    facts.state = in.state;
    facts.isRunningCopy = controller.isRunningCopy(update.app);
    if (sources.homebrewPasswordPackage) {
        facts.homebrewPasswordPackage = sources.homebrewPasswordPackage(update);
    }
    if (sources.homebrewTrustPackage) facts.homebrewTrustPackage = sources.homebrewTrustPackage(update);
    if (const auto refused = controller.refusalFor(update)) facts.refusal = refused->refusal;
    facts.offersForceQuit = controller.offersForceQuit(update);
    in.choice = RowActionChoice::choose(facts);

    const bool opensForReview = sources.opensForReview && sources.opensForReview(update);
    in.update = rowUpdateWording(update, controller.runningIDs().contains(id),
                                 controller.handsOffToVendor(update), opensForReview,
                                 controller.blocker(update));
    in.anythingActive = controller.anythingActive();
    in.openBeingUpdated = controller.openAvailability(id) == OpenApp::Availability::beingUpdated;

    using Kind = RowActionChoice::Kind;
    switch (in.choice.kind) {
        case Kind::progress: {
            std::optional<UpdateRunDiagnostic> diagnostic;
            if (const auto found = controller.diagnosticsByID().find(id);
                found != controller.diagnosticsByID().end()) {
                diagnostic = found->second;
            }
            in.homebrewRunning = controller.homebrewRunPackageID(id).has_value();
            in.runningInStore = in.state->isRunningInStore(diagnostic);
            const auto presentation = in.state->rowPresentation(diagnostic);
            in.waitingLabel = presentation.label;
            in.waitingSpins = presentation.showsIndeterminateProgress;
            break;
        }
        case Kind::appStore: {
            const auto decision = controller.appStoreDecision(update);
            if (std::holds_alternative<AppStoreUpdateRoute::InApp>(decision.route)) {
                in.appStore.inPlaceFollowUp = controller.storeFollowUp(update);
            }
            in.appStore.storeID = update.release.storeID;
            in.appStore.title = controller.appStoreActionTitle(update);
            in.appStore.help = controller.appStoreActionHelp(update);
            break;
        }
        case Kind::homebrewPassword:
            if (sources.passwordGroup) in.homebrewPassword = sources.passwordGroup(*in.choice.packageID);
            break;
        case Kind::homebrewTrust:
            if (sources.trustReason) in.trustReason = sources.trustReason(*in.choice.packageID);
            break;
        case Kind::microsoft:
            in.microsoft = {controller.microsoftActionTitle(update),
                            controller.microsoftActionHelp(update)};
            break;
        case Kind::noDownload: {
            std::optional<Url> homePage;
            if (const auto status = controller.status(id); status && sources.homePage) {
                homePage = sources.homePage(*status);
            }
            const auto isInstalled = sources.isInstalled;
            in.noDownload = NoDownloadShown::of(NoDownloadOffer::decide(
                update, homePage, [isInstalled](const std::string& bundleID) {
                    return isInstalled && isInstalled(bundleID);
                }));
            break;
        }
        default:
            break;
    }
    return in;
}

RowActionView::Actions RowActionView::actionsFor(const std::shared_ptr<UpdateController>& controller,
                                                 const AvailableUpdate& update, const Desk& desk) {
    Actions a;
    a.proceed = rowWithController(controller, [update](UpdateController& c) { c.proceed(update); });
    // The running copy's update goes to the own updater through the controller, never while
    // other work is under way.
    a.ownUpdate = rowWithController(controller, [update](UpdateController& c) {
        if (!c.anythingActive()) c.update(update);
    });
    a.openApp = rowWithController(controller, [app = update.app](UpdateController& c) { c.openApp(app); });
    a.cancel = rowWithController(controller, [id = update.app.id](UpdateController& c) { c.cancel(id); });
    // The decision states: the controller raises the review or prompt the state waits on.
    a.decide = rowWithController(controller, [update](UpdateController& c) { c.proceed(update); });
    a.continueAppStore = rowWithController(
        controller, [update](UpdateController& c) { c.continueAppStoreUpdate(update, std::nullopt); });
    a.continueMicrosoft = rowWithController(
        controller, [update](UpdateController& c) { c.continueMicrosoftUpdate(update); });
    a.forceQuit = rowWithController(controller, [update, desk](UpdateController& c) {
        if (desk.prompter == nullptr) return;
        ForceQuitActions steps;
        steps.activate = desk.activate;
        steps.setAlwaysForceQuits = [&c](bool on, const InstalledApp& app) {
            c.setAlwaysForceQuits(on, app);
        };
        steps.forceQuitAndUpdate = [&c](const AvailableUpdate& chosen) {
            c.forceQuitAndUpdate(chosen);
        };
        confirmForceQuit(*desk.prompter, update, steps);
    });
    a.checkNow = [recheck = rowStepOrLogged(desk.recheck, "asking again"), id = update.app.id] {
        recheck(id);
    };
    ExternalPage* external = desk.external;
    a.openSetapp = [external, path = update.app.path] {
        if (external) external->openSetapp(path);
    };
    a.openUpdater = [external, path = update.app.path](const ManagedUpdater& updater) {
        if (external) external->openUpdater(updater, path);
    };
    a.openAppStorePage = [external](std::optional<std::int64_t> storeID) {
        if (external) external->openAppStorePage(storeID);
    };
    a.openAppStoreUpdates = [external] {
        if (external) external->openAppStoreUpdates();
    };
    // Feed-supplied addresses go through the one gate for outside addresses.
    a.openAddress = [opener = desk.opener](const Url& url) {
        if (opener) opener->open(url.string());
    };
    a.letQuellmarkAsk = rowStepOrLogged(desk.letQuellmarkAsk, "letting Quellmark ask for Homebrew");
    a.continueInTerminal = rowStepOrLogged(desk.continueInTerminal, "Homebrew in Terminal");
    a.trustPackage = rowStepOrLogged(desk.trustPackage, "trusting a Homebrew package");
    a.trustSource = rowStepOrLogged(desk.trustSource, "trusting a Homebrew source");
    return a;
}

RowActionView::RowActionView(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
}

void RowActionView::clear() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later, since a click on this very button may be what asked for the new content.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

void RowActionView::addButton(const std::string& title, const std::string& help,
                              std::function<void()> act, bool primary, bool enabled) {
    auto* button =
        new LookButton(qs(title), primary ? LookButtonKind::rowPrimary : LookButtonKind::bordered,
                       this);
    button->setToolTip(qs(help));
    button->setEnabled(enabled);
    connect(button, &QPushButton::clicked, this, [act = std::move(act)] {
        if (act) act();
    });
    layout_->addWidget(button);
}

void RowActionView::addNote(const std::string& text, const std::string& help) {
    auto* note = new QLabel(qs(text), this);
    note->setObjectName(QStringLiteral("rowNote"));
    note->setToolTip(qs(help));
    setTypo(*note, Typo::caption());
    setInk(*note, Ink{InkLevel::secondary});
    layout_->addWidget(note);
}

void RowActionView::show(const Inputs& in) {
    clear();
    using Kind = RowActionChoice::Kind;
    const RowActionChoice& choice = in.choice;
    const auto address = [this, &choice] {
        return [open = actions_.openAddress, url = choice.address] {
            if (open && url) open(*url);
        };
    };
    switch (choice.kind) {
        case Kind::progress:
            showProgress(in);
            break;
        case Kind::ownUpdate:
            addButton("Update Quellmark", in.ownUpdateHelp, actions_.ownUpdate, false,
                      !in.anythingActive);
            break;
        case Kind::landedVersion: {
            auto* label = new QLabel(qs(choice.text.value_or("")), this);
            label->setObjectName(QStringLiteral("landedVersion"));
            label->setWordWrap(false);
            setTypo(*label, Typo::caption());
            setPaletteRowTint(*label, Palette::Member::success);
            layout_->addWidget(label);
            break;
        }
        case Kind::setapp:
            addButton("Open Setapp", RowActionChoice::setappHelp, actions_.openSetapp);
            break;
        case Kind::openApp:
            addButton("Open App",
                      in.openBeingUpdated ? RowActionChoice::openAppBusyHelp
                                          : RowActionChoice::openAppHelp,
                      actions_.openApp, false, !in.openBeingUpdated);
            break;
        case Kind::viewRelease:
            addButton("View Release", choice.help.value_or(""), address());
            break;
        case Kind::refusalPage:
        case Kind::unverifiedPage:
            addButton("Open Download Page", choice.help.value_or(""), address());
            break;
        case Kind::forceQuitMenu:
            layout_->addWidget(menuButton(in.update.label, in.update.help, actions_.proceed,
                                          QuitRefusal::menuLabel(), actions_.forceQuit, this));
            break;
        case Kind::update:
            addButton(in.update.label, in.update.help, actions_.proceed, true);
            break;
        case Kind::noDownload: {
            const NoDownloadShown& shown = in.noDownload;
            if (shown.kind == NoDownloadShown::Kind::note) {
                addNote(shown.title, shown.help);
            } else if (shown.kind == NoDownloadShown::Kind::openUpdater) {
                addButton(shown.title, shown.help,
                          [open = actions_.openUpdater, updater = shown.updater] {
                              if (open && updater) open(*updater);
                          });
            } else {
                addButton(shown.title, shown.help,
                          [open = actions_.openAddress, url = shown.address] {
                              if (open && url) open(*url);
                          });
            }
            break;
        }
        case Kind::appStore:
            showAppStore(in);
            break;
        case Kind::homebrewPassword:
            showHomebrewPassword(in, choice.packageID.value_or(""));
            break;
        case Kind::homebrewTrust:
            showTrustMenu(in, choice.packageID.value_or(""));
            break;
        case Kind::microsoft:
            addButton(in.microsoft.label, in.microsoft.help, actions_.continueMicrosoft);
            break;
        case Kind::nothing:
            break;
    }
}

void RowActionView::showProgress(const Inputs& in) {
    if (!in.state) return;
    RowProgressView::Inputs progress{*in.state, in.homebrewRunning, in.runningInStore,
                                     in.waitingLabel, in.waitingSpins};
    layout_->addWidget(new RowProgressView(
        progress, {actions_.cancel, actions_.checkNow, actions_.decide}, this));
}

void RowActionView::showAppStore(const Inputs& in) {
    const auto& group = in.appStore;
    if (group.inPlaceFollowUp == StoreFollowUp::appPage) {
        addButton("Open App Store", "Opens this app's page in the App Store",
                  [open = actions_.openAppStorePage, id = group.storeID] {
                      if (open) open(id);
                  });
    } else if (group.inPlaceFollowUp == StoreFollowUp::updatesPage) {
        addButton("Open App Store",
                  "Opens the App Store's Updates page, where you can update this app and sign in "
                  "if the App Store asks",
                  actions_.openAppStoreUpdates);
    }
    addButton(group.title, group.help, actions_.continueAppStore);
}

void RowActionView::showHomebrewPassword(const Inputs& in, const std::string& packageID) {
    const auto& group = in.homebrewPassword;
    const auto forPackage = [&packageID](const std::function<void(const std::string&)>& act) {
        return [act, packageID] {
            if (act) act(packageID);
        };
    };
    if (group.offersTryAgain) {
        addButton("Try Again", group.tryAgainHelp, actions_.proceed, false, group.changeAllowed);
    }
    if (group.offersPasswordRelay) {
        addButton("Let Quellmark Ask…",
                  "Quellmark asks for Homebrew's administrator password in its own field, from "
                  "now on",
                  forPackage(actions_.letQuellmarkAsk));
    }
    addButton("Open in Terminal",
              group.terminalHelp.value_or("Homebrew needs your administrator password for this "
                                          "update, and Terminal is where it can ask"),
              forPackage(actions_.continueInTerminal));
}

void RowActionView::showTrustMenu(const Inputs& in, const std::string& packageID) {
    layout_->addWidget(menuButton(
        "Trust This Package…", in.trustReason,
        [act = actions_.trustPackage, packageID] {
            if (act) act(packageID);
        },
        "Trust Source…",
        [act = actions_.trustSource, packageID] {
            if (act) act(packageID);
        },
        this));
}

bool confirmTerminalStoreUpdate(Prompter& prompter, const AppStoreUpdateRoute::Route& route,
                                const StoreRowServices::Terminal& terminal,
                                const std::function<void()>& activate) {
    const auto command = TerminalUpdateLauncher::command(route);
    if (!command) return false;
    if (activate) activate();
    const std::string name = terminal ? terminal->name : tr("Terminal");
    Alert alert;
    alert.message = tr("Update through ") + name + "?";
    alert.informativeText = name + tr(" will run:") + "\n\n" + *command + "\n\n" +
                            tr("Homebrew's mas will ask for administrator permission. Quellmark "
                               "never receives or stores your password.");
    alert.buttons = {{tr("Open ") + name, PromptButton::Role::normal},
                     {tr("Cancel"), PromptButton::Role::cancel}};
    return prompter.alert(alert) == 0;
}

StoreRowServices storeRowServices(ExternalPage& external, Prompter& prompter,
                                  std::function<void()> activate) {
    StoreRowServices services;
    services.openAppStorePage = [&external](std::optional<std::int64_t> storeID) {
        return external.openAppStorePage(storeID);
    };
    // Without an identifier the store page is the Updates page, and says whether it opened.
    services.openAppStoreUpdates = [&external] { return external.openAppStorePage(std::nullopt); };
    services.confirmTerminal = [&prompter, activate = std::move(activate)](
                                   const AppStoreUpdateRoute::Route& route,
                                   const StoreRowServices::Terminal& terminal) {
        return confirmTerminalStoreUpdate(prompter, route, terminal, activate);
    };
    services.beep = [] { QApplication::beep(); };
    return services;
}

}  // namespace quellmark
