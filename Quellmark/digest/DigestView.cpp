#include "Quellmark/digest/DigestView.hpp"

#include <QFrame>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "Quellmark/digest/DigestHeaderView.hpp"
#include "Quellmark/look/LookSurfaceWidgets.hpp"
#include "Quellmark/support/SignalBridge.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

namespace quellmark {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("bandDivider"));
    return line;
}

}  // namespace

DigestPageFacts readDigestFacts(UpdateController& controller, const UserDefaults& defaults,
                                std::string search) {
    DigestPageFacts facts;
    auto& settings = facts.settings;
    settings.groupBySource =
        defaults.boolValue(AppListModel::groupBySourceKey, AppListModel::groupBySourceDefault);
    settings.hideSelfUpdating = defaults.boolValue(AppListModel::hideSelfUpdatingKey,
                                                   AppListModel::hideSelfUpdatingDefault);
    if (const auto raw = defaults.stringValue(UpdateListOrder::storageKey)) {
        if (const auto order = UpdateListOrder::fromRawValue(*raw)) {
            settings.listOrder = *order;
        }
    }
    settings.collapsedRaw = defaults.stringValue(DigestPageSettings::collapsedKey).value_or("");
    facts.search = std::move(search);
    facts.now = controller.minuteClock() ? controller.minuteClock()->minute()
                                         : std::chrono::system_clock::now();

    facts.digest = controller.digest();
    facts.prefs = controller.prefs();
    facts.runnableUpdates = controller.runnableUpdates();
    auto settled = std::make_shared<const std::set<std::string>>(facts.digest.settled.begin(),
                                                                 facts.digest.settled.end());
    facts.pickRefusal = [&controller, settled](const AvailableUpdate& update,
                                               const std::set<std::string>& runnableIDs,
                                               const Digest::Settled&) {
        return controller.pickRefusal(update, runnableIDs, *settled);
    };
    facts.handsOffToVendor = [&controller](const AvailableUpdate& update) {
        return controller.handsOffToVendor(update);
    };
    facts.stateFor = [&controller](std::string_view id) { return controller.stateFor(id); };
    facts.selection = controller.selection();
    facts.picks = controller.picks();

    std::vector<AvailableUpdate> offered;
    for (const auto* list : {&facts.digest.needsAttention, &facts.digest.straightforward}) {
        for (const auto& item : *list) {
            offered.push_back(item.update);
        }
    }
    HomebrewLibraryModel library;
    library.packages = controller.homebrewPackages();
    facts.homebrewCardCount = static_cast<std::int64_t>(
        HomebrewPackageManagement::cardPackages(library, offered, facts.prefs).size());
    facts.updateAll = controller.updateAllScope();
    facts.passwordPromise = controller.passwordPromise();

    if (const auto& result = controller.result()) {
        facts.hasResult = true;
        facts.scannedAt = result->scannedAt;
    }
    facts.scanning = controller.scanning();
    facts.lastScanFailed = controller.lastScanFailed();
    facts.statusCount = controller.allStatuses().size();

    facts.runProgress = controller.runProgress();
    facts.runPausePhase = controller.runPausePhase();
    facts.canPauseRun = controller.canPauseRun();
    facts.stopPlanEmpty = controller.stopPlan().isEmpty();
    for (auto& app : controller.runningApps()) {
        facts.runningApps.push_back({std::move(app.id), std::move(app.name), std::move(app.state)});
    }
    facts.checkingBeforeUpdateAll = controller.checkingBeforeUpdateAll();
    facts.updateAllWentAheadWithoutCheck = controller.updateAllWentAheadWithoutCheck();
    facts.checkForUpdatesHelp = controller.checkForUpdatesHelp();
    facts.selectedBytes = controller.selectedBytes();
    facts.selectedUpdates = controller.selectedUpdates().size();
    facts.selectedRunnable = controller.selectedRunnable().size();
    facts.updatedElsewhere = controller.updatedElsewhere().size();
    // Not kept by the program yet, so read as absent: the security line of the waiting updates,
    // the last run's summary, the system-update reading, the temporary-files reading, the refusal
    // of the last unattended run and the pinned updates the search shows.
    return facts;
}

DigestView::DigestView(Setup setup, QWidget* parent) : QWidget(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("digestPage"));
    setProperty("section", QStringLiteral("updates"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    headerBand_ = new LookBand(0, this);
    headerBand_->setObjectName(QStringLiteral("digestHeaderBand"));
    auto* band = new QVBoxLayout(headerBand_);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(0);
    header_ = new DigestHeaderView(headerBand_);
    band->addWidget(header_);
    if (setup_.parts.scanBand) {
        scanBand_ = setup_.parts.scanBand();
        scanBand_->setParent(headerBand_);
        scanBand_->hide();
        band->addWidget(scanBand_);
    }
    band->addWidget(divider(headerBand_));
    column->addWidget(headerBand_);

    DigestList::Actions actions;
    actions.setFolded = [this](const std::string& key, bool folded) { setFolded(key, folded); };
    actions.togglePicks = [this](const std::vector<std::string>& tickable) {
        setup_.controller->togglePicks(tickable);
    };
    actions.setPicked = [this](const std::string& id, bool on) {
        setup_.controller->setPicked(id, on);
    };
    actions.select = [this](std::set<std::string> ids) {
        setup_.controller->setSelection(std::move(ids));
    };
    list_ = new DigestList(setup_.controller, setup_.parts.list, std::move(actions), this);
    list_->setReduceMotion(setup_.reduceMotion);
    column->addWidget(list_, 1);

    if (setup_.parts.footer) {
        footerBand_ = new LookBand(0, this);
        footerBand_->setObjectName(QStringLiteral("digestFooterBand"));
        auto* footer = new QVBoxLayout(footerBand_);
        footer->setContentsMargins(0, 0, 0, 0);
        footer->setSpacing(0);
        footer->addWidget(divider(footerBand_));
        auto* inset = new QWidget(footerBand_);
        auto* insetColumn = new QVBoxLayout(inset);
        insetColumn->setContentsMargins(20, 8, 20, 8);
        insetColumn->addWidget(setup_.parts.footer());
        footer->addWidget(inset);
        column->addWidget(footerBand_);
    }

    auto* selectAll = new QShortcut(QKeySequence::SelectAll, this);
    selectAll->setContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAll, &QShortcut::activated, this, [this] {
        const auto visible = pass_.visibleIDs();
        if (!visible.empty()) {
            setup_.controller->setSelection({visible.begin(), visible.end()});
        }
    });
    // Relative times in the header move on with the controller's minute.
    if (const auto& minute = setup_.controller->minuteClock()) {
        bridge(minute->willChange(), this, [this] { scheduleRefresh(); });
    }
    refresh();
}

DigestView::~DigestView() = default;

void DigestView::refresh() {
    refreshPending_ = false;
    facts_ = readDigestFacts(*setup_.controller, *setup_.defaults,
                             setup_.search ? setup_.search() : std::string());
    pass_ = DigestPass::compute(facts_);
    headerContent_ = DigestHeaders::header(pass_, facts_);

    const bool scanBand = headerContent_.header == DigestPane::Header::scanning;
    DigestHeaderView::Content content;
    if (scanBand) {
        content = DigestHeaderView::invisible();
        if (!scanBand_) {
            content.progress = DigestHeaderProgress::indeterminate();
        }
    } else {
        content.headline = qt(headerContent_.headline);
        if (headerContent_.line) {
            content.line = qt(*headerContent_.line);
        }
        content.progress = headerContent_.progress;
        content.apps = headerContent_.apps;
    }
    const auto bind = [this](const std::optional<DigestHeaderAction>& action)
        -> std::optional<DigestHeaderView::Action> {
        if (!action) {
            return std::nullopt;
        }
        DigestHeaderView::Action bound;
        bound.title = qt(action->title);
        bound.prominent = action->prominent;
        bound.enabled = action->enabled;
        if (action->help) {
            bound.help = qt(*action->help);
        }
        const auto command = action->command;
        bound.run = [this, command] { run(command); };
        return bound;
    };
    if (!scanBand) {
        content.action = bind(headerContent_.action);
        content.secondary = bind(headerContent_.secondary);
    }
    header_->setContent(std::move(content));
    if (scanBand_) {
        header_->setVisible(!scanBand);
        scanBand_->setVisible(scanBand);
    }

    const auto plan = DigestListPlan::make(
        pass_, facts_,
        [this](const std::vector<DigestItem>& items) {
            const auto& env = setup_.controller->environment();
            return setup_.controller->listOrdered(items, facts_.settings.listOrder,
                                                  env ? env->firstSeenOffers() : FirstSeenOffers{});
        },
        setup_.parts.betaFooter ? setup_.parts.betaFooter(pass_) : std::nullopt);
    auto empty = DigestPage::emptyState(pass_, facts_);
    if (empty == DigestPane::Empty::caughtUp && DigestPage::listCarriesNotices(pass_, facts_)) {
        empty = DigestPane::Empty::none;
    }
    list_->draw(plan, pass_, facts_, empty);
    if (footerBand_) {
        footerBand_->setVisible(DigestPage::footerHasContent(facts_));
    }
}

void DigestView::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_) {
            refresh();
        }
    });
}

void DigestView::run(DigestHeaderAction::Command command) {
    auto& controller = *setup_.controller;
    using Command = DigestHeaderAction::Command;
    switch (command) {
        case Command::checkForUpdates:
            controller.rescan(ScanTrigger::personAsked);
            break;
        case Command::updateAll:
            controller.updateAll();
            break;
        case Command::updatePicked:
            controller.updatePicked();
            break;
        case Command::updateSelected: {
            const auto visible = pass_.visibleIDs();
            controller.updateSelected(std::set<std::string>(visible.begin(), visible.end()));
            break;
        }
        case Command::pause:
            controller.pauseRun();
            break;
        case Command::resume:
            controller.resumeRun();
            break;
        case Command::stopAll:
            controller.stopAll();
            break;
    }
    scheduleRefresh();
}

void DigestView::setFolded(const std::string& key, bool folded) {
    auto& defaults = *setup_.defaults;
    const std::string raw = defaults.stringValue(DigestPageSettings::collapsedKey).value_or("");
    defaults.setString(DigestPageSettings::collapsedKey, DigestFolds::setting(raw, key, folded));
    scheduleRefresh();
}

void DigestView::reveal(const FailureFocus& focus) {
    const std::uint64_t serial = ++revealSerial_;
    auto& defaults = *setup_.defaults;
    const std::string raw = defaults.stringValue(DigestPageSettings::collapsedKey).value_or("");
    if (const auto unfolded =
            DigestFolds::revealing(raw, pass_, focus.id, facts_.settings.groupBySource,
                                   facts_.passwordPromise.promisesNoPassword())) {
        defaults.setString(DigestPageSettings::collapsedKey, *unfolded);
        refresh();
    }
    const std::string id = focus.id;
    auto scroll = [this, serial, id] {
        if (serial == revealSerial_) {  // a later request replaces this one
            list_->scrollToRow(id);
        }
    };
    if (setup_.later) {
        setup_.later(revealDelayMilliseconds, std::move(scroll));
    } else {
        QTimer::singleShot(revealDelayMilliseconds, this, std::move(scroll));
    }
}

}  // namespace quellmark
