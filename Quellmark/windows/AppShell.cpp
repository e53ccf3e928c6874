#include "Quellmark/windows/AppShell.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QAbstractItemView>
#include <QVBoxLayout>

#include <stdexcept>

#include "Quellmark/digest/DigestView.hpp"
#include "Quellmark/list/AppRow.hpp"
#include "Quellmark/list/AppTableView.hpp"
#include "Quellmark/list/CoverageRequestPrompts.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookSurfaceWidgets.hpp"
#include "Quellmark/look/PickBoxViews.hpp"
#include "Quellmark/platform/Prompter.hpp"
#include "Quellmark/sidebar/ControllerSidebarFeed.hpp"
#include "Quellmark/sidebar/SidebarView.hpp"
#include "Quellmark/support/SignalBridge.hpp"
#include "Quellmark/windows/AppScenes.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/sidebar/ShellPrompts.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/viewmodels/SearchText.hpp"

namespace quellmark {
namespace {

QString shellText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class T>
T storedChoice(const UserDefaults& defaults, const char* key, T fallback) {
    if (const auto raw = defaults.stringValue(key)) {
        if (const auto value = T::fromRawValue(*raw)) {
            return *value;
        }
    }
    return fallback;
}

// A page not built yet: the section's title.
QWidget* makeStubPage(const LibrarySection& section, const PageRoute& route) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("page"));
    page->setProperty("section", shellText(section.key()));
    page->setProperty("pageKind", shellText(page_routing::name(route.kind)));
    auto* column = new QVBoxLayout(page);
    auto* title = new QLabel(shellText(section.title()), page);
    title->setObjectName(QStringLiteral("pageTitle"));
    column->addWidget(title);
    column->addStretch(1);
    return page;
}

}  // namespace

AppShell::AppShell(Setup setup, QWidget* parent)
    : QWidget(parent),
      setup_(std::move(setup)),
      section_(LibrarySection::Page::updates) {
    if (!setup_.controller || !setup_.defaults || !setup_.shells) {
        throw std::invalid_argument(
            "the main window's shell needs the controller, the defaults and the shell registry");
    }
    section_ = shell_lists::initialSection(
        setup_.defaults->stringValue(shell_lists::initialSectionKey));
    setObjectName(QStringLiteral("appShell"));
    AppRowDesk& rows = setup_.seams.rows;
    if (!rows.prompter) {
        rows.prompter = setup_.prompter;
    }
    if (!rows.requestedCoverage) {
        rows.requestedCoverage = setup_.seams.requestedCoverage;
    }
    if (!rows.requestCoverage) {
        rows.requestCoverage = setup_.seams.requestCoverage;
    }
    if (setup_.prompter) {
        // The controller's coverage confirmation and result alert, asked from a row's menu.
        coveragePrompts_ = new CoverageRequestPrompts(setup_.controller, *setup_.prompter,
                                                      setup_.seams.requestCoverage, this);
    }
    build();
    makePage();
}

AppShell::~AppShell() = default;

void AppShell::build() {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(this);
    split->setObjectName(QStringLiteral("shellSplit"));

    SidebarFeed feed = controllerSidebarFeed(setup_.controller);
    feed.focusPageList = [this] {
        auto* list =
            page() ? page()->findChild<QAbstractItemView*>(QStringLiteral("pageRows")) : nullptr;
        if (!list || !list->isVisible()) {
            return false;
        }
        list->setFocus(Qt::TabFocusReason);
        return true;
    };
    sidebar_ = new SidebarView(std::move(feed), setup_.defaults, split);
    sidebar_->setMinimumWidth(SidebarView::kMinimumWidth);
    sidebar_->setMaximumWidth(SidebarView::kMaximumWidth);
    sidebar_->setSelection(section_);
    followController(*sidebar_, *setup_.controller);
    connect(sidebar_, &SidebarView::selectionChanged, this, [this] {
        if (sidebar_->selection() != section_) {
            section_ = sidebar_->selection();
            makePage();
            Q_EMIT sectionChanged();
        }
    });

    // The page column: the notices band goes above the stack once it is built.
    auto* column = new LookGround(LookRole::ground, split);
    column->setObjectName(QStringLiteral("pageArea"));
    auto* stackLayout = new QVBoxLayout(column);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(column);
    pages_->setObjectName(QStringLiteral("pageStack"));
    stackLayout->addWidget(pages_);

    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    split->setStretchFactor(1, 1);
    split->setSizes({SidebarView::kIdealWidth, AppScenes::kMainWidth - SidebarView::kIdealWidth});
    columns->addWidget(split);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("shellToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    setLookToolbarGround(*toolBar_);
    auto* spacer = new QWidget(toolBar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    search_ = new QLineEdit(toolBar_);
    search_->setObjectName(QString::fromLatin1(ShellWindows::kSearchFieldName));
    search_->setPlaceholderText(QString::fromLatin1(kSearchPrompt));
    search_->setClearButtonEnabled(true);
    search_->setMaximumWidth(260);
    toolbar_search::markSearchField(*search_);
    toolBar_->addWidget(search_);
    connect(search_, &QLineEdit::textChanged, this, [this] {
        refreshShortcuts();
        schedulePageRedraw();
    });

    // Invisible shortcuts: they act while any part of the window has the focus.
    const auto shortcut = [this](QKeySequence keys, const char* name, auto action) {
        auto* made = new QShortcut(keys, this);
        made->setObjectName(QString::fromLatin1(name));
        made->setContext(Qt::WindowShortcut);
        connect(made, &QShortcut::activated, this, action);
        return made;
    };
    escape_ = shortcut(QKeySequence(Qt::Key_Escape), "escapeShortcut", [this] {
        if (escapeEnabled()) {
            setup_.controller->setSelection({});
            if (setup_.seams.clearInspectedPackage) {
                setup_.seams.clearInspectedPackage();
            }
        }
        refreshShortcuts();
    });
    proceed_ = shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), "proceedShortcut", [this] {
        if (proceedEnabled()) {
            setup_.seams.proceedWithInspected();
        }
        refreshShortcuts();
    });
    find_ = shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), "findShortcut",
                     [this] { setup_.shells->focusSearchField(); });
    larger_ = shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), "largerTextShortcut",
                       [this] { raiseTextSize(); });

    bridge(setup_.controller->willChange(), this, [this] {
        refreshShortcuts();
        schedulePageRedraw();
    });
    refreshShortcuts();
}

std::function<void()> AppShell::controllerSession(std::weak_ptr<UpdateController> controller,
                                                  std::function<void()> done) {
    return [controller = std::move(controller), done = std::move(done)] {
        const auto begun = controller.lock();
        if (!begun) {
            return;
        }
        begun->beginSession([controller, done] {
            const auto loading = controller.lock();
            if (!loading) {
                return;
            }
            loading->loadCached([controller, done] {
                if (const auto checking = controller.lock()) {
                    checking->rescanIfStale(kStaleAfterSeconds, done);
                }
            });
        });
    };
}

QWidget* AppShell::page() const { return pages_->currentWidget(); }

std::string AppShell::search() const { return search_->text().toStdString(); }

void AppShell::setSection(const LibrarySection& section) {
    if (section == section_) {
        return;
    }
    section_ = section;
    sidebar_->setSelection(section);
    makePage();
    Q_EMIT sectionChanged();
}

void AppShell::setSourceFilter(std::optional<UpdateChannel> channel) {
    sourceFilter_ = channel;
    schedulePageRedraw();
}

PageData AppShell::pageData() const {
    auto* controller = setup_.controller.get();
    const UserDefaults& defaults = *setup_.defaults;
    PageData data;
    data.search = search();
    data.allStatuses = [controller] { return controller->allStatuses(); };
    data.majorVersionRows = [controller] {
        return controller->majorVersionsPage().rows(controller->allStatuses());
    };
    data.heldBackForAppleSilicon = [controller] { return controller->heldBackForAppleSilicon(); };
    SectionsKey key;
    key.filter = data.search;
    key.groupedBySource =
        defaults.boolValue(AppListModel::groupBySourceKey, AppListModel::groupBySourceDefault);
    key.groupedByStatus =
        defaults.boolValue(AppListModel::groupByStatusKey, AppListModel::groupByStatusDefault);
    key.showing = storedChoice(defaults, AppListShow::storageKey, AppListShow::all());
    key.hidingSelfUpdating = defaults.boolValue(AppListModel::hideSelfUpdatingKey,
                                                AppListModel::hideSelfUpdatingDefault);
    data.allAppsSections = [controller, key] { return controller->sections(key); };
    data.allAppsOrder = storedChoice(defaults, AppListOrder::storageKey, AppListOrder{});
    data.allAppsShow = key.showing;
    data.sourceFilter = sourceFilter_;
    data.appLastUpdated = [controller] { return controller->appLastUpdated(); };
    data.ignored = [controller] { return controller->ignoredApps(); };
    data.uncovered = [controller] { return controller->uncoveredApps(); };
    data.requestedCoverage = setup_.seams.requestedCoverage;
    data.testFlight = [controller] { return controller->testFlightApps(); };
    data.sourceStatuses = [controller](UpdateChannel channel) {
        return controller->sourceStatuses(channel);
    };
    page_routing::UpdatesDrawing drawing;
    drawing.search = data.search;
    drawing.hidingSelfUpdating = key.hidingSelfUpdating;
    drawing.betasSeparately = controller->prefs().listBetasSeparately;
    drawing.groupedBySource = key.groupedBySource;
    drawing.installsWithoutAsking = controller->passwordPromise().promisesNoPassword();
    drawing.order = storedChoice(defaults, UpdateListOrder::storageKey, UpdateListOrder{});
    data.firstUpdateID = [controller, drawing] {
        const auto& env = controller->environment();
        return page_routing::firstDrawnUpdateID(
            controller->digest(), drawing, env ? env->firstSeenOffers() : FirstSeenOffers{});
    };
    return data;
}

QWidget* AppShell::makeTablePage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("page"));
    page->setProperty("section", shellText(section_.key()));
    page->setProperty("pageKind", shellText(page_routing::name(route_.kind)));
    // The table draws no heading: the title names the window.
    page->setProperty("pageTitle", shellText(route_.table->title));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    AppTableView::Actions actions;
    if (route_.requestsAllCoverage) {
        actions.requestAllCoverage = [this] { requestAllCoverage(); };
        actions.makeRequestAllButton = [this](QWidget* parent) {
            auto* button = makeUncoveredRequestAllButton([this] { requestAllCoverage(); }, parent);
            showUncoveredRequestAll(*button, requestAllState());
            return button;
        };
    }
    auto* table = new AppTableView(setup_.controller,
                                   AppRow::controllerParts(setup_.controller, setup_.seams.rows),
                                   std::move(actions), page);
    table->show(*route_.table, search());
    column->addWidget(table);
    return page;
}

void AppShell::makePage() {
    redrawPending_ = false;
    route_ = page_routing::route(section_, pageData());
    QWidget* old = pages_->currentWidget();
    const bool updates = section_.page() == LibrarySection::Page::updates;
    if (auto* digest = dynamic_cast<DigestView*>(old); digest && updates) {
        digest->refresh();  // the page keeps its own state across redraws
        return;
    }
    // The same table page is redrawn in place: its fold, scroll and selection stay.
    if (!updates && route_.table && old && old->property("section").toString() == shellText(section_.key())) {
        if (auto* table = old->findChild<AppTableView*>()) {
            old->setProperty("pageTitle", shellText(route_.table->title));
            table->show(*route_.table, search());
            return;
        }
    }
    QWidget* made = updates         ? makeDigestPage()
                    : route_.table  ? makeTablePage()
                                    : makeStubPage(section_, route_);
    pages_->addWidget(made);
    pages_->setCurrentWidget(made);
    if (old) {
        pages_->removeWidget(old);
        old->deleteLater();
    }
    if (QWidget* top = window(); top && top != this) {
        top->setWindowTitle(shellText(section_.title()));
    }
}

QWidget* AppShell::makeDigestPage() {
    DigestView::Setup setup;
    setup.controller = setup_.controller;
    setup.defaults = setup_.defaults;
    setup.search = [this] { return search(); };
    setup.onRequestAllCoverage = [this] { requestAllCoverage(); };
    setup.parts = setup_.seams.digestParts;
    // Digest rows reach the same prompter, pages and coverage as the table's rows.
    if (!setup.parts.list.row) {
        setup.parts.list.row = AppRow::controllerParts(setup_.controller, setup_.seams.rows);
    }
    auto* page = new DigestView(std::move(setup));
    page->setProperty("section", shellText(section_.key()));
    page->setProperty("pageKind", shellText(page_routing::name(route_.kind)));
    return page;
}

void AppShell::schedulePageRedraw() {
    if (redrawPending_) {
        return;
    }
    redrawPending_ = true;
    // The controller announces before it changes; the page is read again on the next turn.
    QTimer::singleShot(0, this, [this] {
        if (redrawPending_) {
            makePage();
        }
        presentReviews();
    });
}

std::optional<std::string> AppShell::firstVisibleAppID() const {
    return page_routing::firstVisibleAppID(section_, pageData());
}

bool AppShell::escapeEnabled() const {
    const auto& seams = setup_.seams;
    const bool selected = !setup_.controller->selection().empty() ||
                          (seams.hasInspectedPackage && seams.hasInspectedPackage());
    const bool searching =
        !SearchText::trimmed(search(), SearchText::Trim::spacesAndTabs).empty();
    return selected && !searching;
}

bool AppShell::proceedEnabled() const {
    const auto& seams = setup_.seams;
    return seams.canProceedWithInspected && seams.proceedWithInspected &&
           seams.canProceedWithInspected();
}

bool AppShell::raiseTextSizeEnabled() const {
    return setup_.defaults->integerValue(scene_text::textSizeKey) <= 2;
}

void AppShell::refreshShortcuts() {
    // A disabled shortcut leaves the key to its ordinary effect (Escape clears the search).
    escape_->setEnabled(escapeEnabled());
    proceed_->setEnabled(proceedEnabled());
    larger_->setEnabled(raiseTextSizeEnabled());
}

void AppShell::raiseTextSize() {
    const std::int64_t step = setup_.defaults->integerValue(scene_text::textSizeKey);
    if (step > 2) {
        return;
    }
    const std::int64_t raised = step < 0 ? 0 : step + 1;
    setup_.defaults->setInteger(scene_text::textSizeKey, raised);
    look_environment::setTextSize(*window(), scene_text::clampedStep(raised));
    applyMinimumSize();
    refreshShortcuts();
}

QSize AppShell::minimumWindowSize() const {
    const double scale = LookReading::of(*this).textScale;
    return {static_cast<int>(kMinimumWidth * scale + 0.5),
            static_cast<int>(kMinimumHeight * scale + 0.5)};
}

void AppShell::applyMinimumSize() { window()->setMinimumSize(minimumWindowSize()); }

void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!sessionStarted_) {
        sessionStarted_ = true;
        if (setup_.seams.startSession) {
            setup_.seams.startSession();
        }
        QTimer::singleShot(0, this, [this] { presentReviews(); });
    }
    applyMinimumSize();
    if (QWidget* top = window(); top != this) {
        top->setWindowTitle(shellText(section_.title()));
    }
}

UncoveredRequestAllButton AppShell::requestAllState() const {
    const auto& seams = setup_.seams;
    std::vector<std::string> candidateIDs;
    if (seams.coverageRequestCandidates) {
        for (const InstalledApp& app : seams.coverageRequestCandidates()) {
            candidateIDs.push_back(app.id);
        }
    }
    const std::size_t requested = seams.requestedCoverage ? seams.requestedCoverage().size() : 0;
    // No request is tracked in flight yet.
    return UncoveredRequestAllButton::of(candidateIDs, setup_.controller->uncoveredApps().size(),
                                         requested, {});
}

void AppShell::requestAllCoverage() {
    const auto& seams = setup_.seams;
    auto candidates = seams.coverageRequestCandidates ? seams.coverageRequestCandidates()
                                                      : std::vector<InstalledApp>{};
    if (candidates.empty() || !setup_.prompter) {
        return;
    }
    // What is confirmed is what is sent, whatever a scan changes while the dialog is up.
    coverageSnapshot_ = std::move(candidates);
    Alert alert;
    alert.message = shell_prompts::coverageTitle(coverageSnapshot_.size());
    alert.informativeText = shell_prompts::coverageMessage(
        seams.coverageLeftOutNote ? seams.coverageLeftOutNote() : std::nullopt);
    alert.buttons = {{std::string(shell_prompts::coverageSend), PromptButton::Role::normal},
                     {std::string(shell_prompts::cancel), PromptButton::Role::cancel}};
    const std::size_t answer = setup_.prompter->alert(alert);
    auto snapshot = std::exchange(coverageSnapshot_, {});
    if (answer == 0 && seams.requestCoverage) {
        seams.requestCoverage(snapshot);
    }
}

void AppShell::presentReviews() {
    // An alert runs its own event loop, in which the controller may announce again.
    if (presentingReview_ || !setup_.prompter) {
        return;
    }
    presentingReview_ = true;
    auto& controller = *setup_.controller;
    const auto& seams = setup_.seams;
    const auto& identifier = controller.pendingIdentifierReview();
    if (identifier && seams.confirmIdentifierChange && identifier != answeredIdentifier_) {
        const AvailableUpdate update = *identifier;
        const std::string name = update.app.displayName();
        std::optional<shell_prompts::IdentifierDecision> waiting;
        const auto& states = controller.updateStates();
        if (const auto state = states.find(update.app.id);
            state != states.end() &&
            state->second.kind == AppUpdateState::Kind::waitingOnIdentifierDecision) {
            waiting = shell_prompts::IdentifierDecision{state->second.from, state->second.to,
                                                        state->second.team};
        }
        Alert alert;
        alert.message = IdentifierChange::reviewTitle(name);
        alert.informativeText = shell_prompts::identifierMessage(name, waiting).value_or("");
        alert.buttons = {{IdentifierChange::reviewInstall(), PromptButton::Role::normal},
                         {IdentifierChange::reviewKeep(), PromptButton::Role::cancel}};
        answeredIdentifier_ = update;
        const bool install = setup_.prompter->alert(alert) == 0;
        seams.confirmIdentifierChange(update.app.id, install);
    }
    const auto& identity = controller.pendingIdentityReview();
    if (identity && seams.confirmIdentity && identity != answeredIdentity_) {
        const AvailableUpdate update = *identity;
        std::optional<shell_prompts::TeamSwitch> teams;
        const auto& changes = controller.identityChanges();
        if (const auto change = changes.find(update.app.id); change != changes.end()) {
            teams = shell_prompts::TeamSwitch{change->second.from, change->second.to};
        }
        Alert alert;
        alert.message = std::string(shell_prompts::identityTitle);
        alert.informativeText = shell_prompts::identityMessage(update.app.displayName(), teams);
        alert.buttons = {
            {std::string(shell_prompts::identityInstall), PromptButton::Role::normal},
            {std::string(shell_prompts::identityKeep), PromptButton::Role::cancel}};
        answeredIdentity_ = update;
        const bool installAnyway = setup_.prompter->alert(alert) == 0;
        seams.confirmIdentity(update.app.id, installAnyway);
    }
    presentingReview_ = false;
}

}  // namespace quellmark
