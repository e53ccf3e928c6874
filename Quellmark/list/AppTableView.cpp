#include "Quellmark/list/AppTableView.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Quellmark/list/Cards.hpp"
#include "Quellmark/list/SectionFold.hpp"
#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookSurfaceWidgets.hpp"
#include "Quellmark/look/LookText.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/look/Format.hpp"
#include "QuellmarkCore/look/Palette.hpp"
#include "QuellmarkCore/viewmodels/SectionFoldText.hpp"

namespace quellmark {
namespace {

QString tableText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

AppTableContent contentOf(const TablePage& page, std::string search) {
    AppTableContent content;
    content.statuses = page.statuses;
    content.sections = page.sections;
    content.search = std::move(search);
    content.emptyMessage = page.emptyMessage;
    content.filter = page.filter;
    content.lastUpdated = page.lastUpdated;
    content.narrowedTo = page.narrowedTo;
    content.onMajorVersions = page.onMajorVersions;
    return content;
}

LookButton* barButton(const char* title, QWidget* parent) {
    auto* button = new LookButton(QString::fromUtf8(title), LookButtonKind::bordered, parent);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

AppTableView::AppTableView(std::shared_ptr<UpdateController> controller, AppRowParts parts,
                           Actions actions, QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      parts_(std::move(parts)),
      actions_(std::move(actions)) {
    setObjectName(QStringLiteral("appTable"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    listArea_ = new QWidget(this);
    auto* overlay = new QGridLayout(listArea_);
    overlay->setContentsMargins(0, 0, 0, 0);
    AppRowList::Callbacks callbacks;
    callbacks.open = [this](const std::vector<std::string>& ids, bool doubleClick) {
        if (actions_.open) {
            actions_.open(ids, AppTable::openTrigger(doubleClick, doubleClick ? 2 : 1));
        }
    };
    callbacks.selectAll = [this] { selectAll(); };
    callbacks.makeHeader = [this](const AppRowItems::Group& group, std::size_t,
                                  QWidget* parent) -> QWidget* {
        if (!group.fold) {
            return nullptr;
        }
        return new SectionFold(group.header.value_or(""), group.open, std::nullopt, std::nullopt,
                               [this] { toggleFoldedSection(); }, parts_, parent);
    };
    callbacks.selectionChanged = [this](std::set<std::string> ids) {
        controller_->setSelection(std::move(ids));
    };
    list_ = new AppRowList(parts_, std::move(callbacks), listArea_);
    // The shell's keyboard hand-off finds the page's list by this name.
    list_->setObjectName(QStringLiteral("pageRows"));
    list_->setFrameShape(QFrame::NoFrame);
    overlay->addWidget(list_, 0, 0);
    column_->addWidget(listArea_, 1);
    if (actions_.makeFooter) {
        footer_ = actions_.makeFooter(this);
        if (footer_) {
            column_->addWidget(footer_);
        }
    }
}

void AppTableView::show(const TablePage& page, std::string search,
                        std::optional<std::string> foldedSectionTitle) {
    const bool sameFold = page_ && content_.foldedSectionTitle == foldedSectionTitle;
    if (!sameFold) {
        showsFoldedSection_ = false;
    }
    const bool barChanged = !page_ || page_->explainer != page.explainer ||
                            page_->channel != page.channel ||
                            page_->opensTestFlight != page.opensTestFlight;
    page_ = page;
    content_ = contentOf(page, std::move(search));
    content_.foldedSectionTitle = std::move(foldedSectionTitle);
    if (barChanged) {
        buildBar(page);
    }
    redraw();
}

void AppTableView::buildBar(const TablePage& page) {
    delete bar_;
    bar_ = nullptr;
    if (!page.explainer) {
        return;
    }
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("explainerBar"));
    auto* stack = new QVBoxLayout(bar_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* ground = new LookGround(LookRole::raised, bar_);
    auto* line = new QHBoxLayout(ground);
    line->setContentsMargins(20, 12, 20, 12);
    line->setSpacing(12);
    auto* text = new QLabel(tableText(*page.explainer), ground);
    text->setObjectName(QStringLiteral("pageExplainer"));
    text->setWordWrap(true);
    setTypo(*text, Typo::caption());
    setInk(*text, Ink{InkLevel::secondary});
    line->addWidget(text, 1, Qt::AlignTop);
    if (page.channel == UpdateChannel::uncovered) {
        auto* buttons = new QVBoxLayout();
        buttons->setSpacing(6);
        if (actions_.requestAllCoverage) {
            QWidget* request = actions_.makeRequestAllButton
                                   ? actions_.makeRequestAllButton(ground)
                                   : nullptr;
            if (!request) {
                auto* plain = barButton(requestAllTitle, ground);
                connect(plain, &QPushButton::clicked, this,
                        [this] { actions_.requestAllCoverage(); });
                request = plain;
            }
            buttons->addWidget(request, 0, Qt::AlignRight);
        }
        // A button whose action the page did not give is left out.
        if (actions_.openManualSources) {
            auto* manual = barButton(addManualSourceTitle, ground);
            manual->setObjectName(QStringLiteral("addManualSource"));
            connect(manual, &QPushButton::clicked, this, [this] { actions_.openManualSources(); });
            buttons->addWidget(manual, 0, Qt::AlignRight);
        }
        line->addLayout(buttons);
    }
    if (page.opensTestFlight && actions_.openTestFlight) {
        auto* testFlight = barButton(openTestFlightTitle, ground);
        testFlight->setObjectName(QStringLiteral("openTestFlight"));
        connect(testFlight, &QPushButton::clicked, this, [this] { actions_.openTestFlight(); });
        line->addWidget(testFlight, 0, Qt::AlignTop);
    }
    stack->addWidget(ground);
    auto* divider = new QFrame(bar_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    stack->addWidget(divider);
    column_->insertWidget(0, bar_);
}

AppRowItems::Content AppTableView::rowContent() const {
    AppRowItems::Content made;
    const RowStripes stripes = AppTable::stripes(content_, controller_->prefs().shadeAlternateRows);
    const auto day = [](Date date) { return Format::day(date); };
    const auto add = [&](const ScanResult::StoredStatus& status, bool onMajorVersions) {
        AppRowEntry entry = AppRow::entry(*controller_, status,
                                          AppTable::lastUpdatedNote(content_, status.app.id, day),
                                          onMajorVersions);
        entry.shaded = stripes.contains(status.app.id);
        made.entries.push_back(std::move(entry));
        return made.entries.size() - 1;
    };
    const auto sections = AppTable::visibleSections(content_);
    if (!sections) {
        made.flat = true;
        AppRowItems::Group group;
        for (const auto& status : AppTable::visibleStatuses(content_)) {
            group.rows.push_back(add(status, content_.onMajorVersions));
        }
        made.groups.push_back(std::move(group));
        return made;
    }
    made.flat = false;
    for (const auto& section : *sections) {
        AppRowItems::Group group;
        group.header = AppTable::headerTitle(section);
        group.fold = AppTable::isFolded(content_, section);
        group.open = !group.fold || AppTable::foldOpen(content_, showsFoldedSection_);
        group.footer = AppTable::footer(section);
        // Rows of sectioned lists never stand on the major-versions page.
        for (const auto& status : section.rows) {
            group.rows.push_back(add(status, false));
        }
        made.groups.push_back(std::move(group));
    }
    return made;
}

void AppTableView::redraw() {
    const bool hasRows = !AppTable::rows(content_).empty();
    // The fold's header is made afresh each time; its open state lives here.
    list_->show(rowContent(), controller_->selection());
    delete empty_;
    empty_ = nullptr;
    if (!hasRows) {
        const auto state = AppTable::emptyState(content_);
        const auto look = LookReading::of(*this).look;
        empty_ = new EmptyStateView(state.title, state.message, state.symbol,
                                    Palette::textTertiary(look), listArea_);
        static_cast<QGridLayout*>(listArea_->layout())->addWidget(empty_, 0, 0, Qt::AlignCenter);
        empty_->QWidget::show();
    }
}

void AppTableView::toggleFoldedSection() {
    showsFoldedSection_ = !showsFoldedSection_;
    // The click came from the fold, which the redraw replaces: redraw after it returns.
    QMetaObject::invokeMethod(this, [this] { redraw(); }, Qt::QueuedConnection);
}

void AppTableView::selectAll() {
    auto ids = AppTable::selectAll(content_);
    if (ids.empty()) {
        return;
    }
    controller_->setSelection(std::move(ids));
    redraw();
}

}  // namespace quellmark
