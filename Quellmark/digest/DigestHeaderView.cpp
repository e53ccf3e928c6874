#include "Quellmark/digest/DigestHeaderView.hpp"

#include "Quellmark/digest/DigestList.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/look/ProgressStripViews.hpp"

namespace quellmark {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr double smallestHeadlineScale = 0.75;
constexpr int bandSides = 20;
constexpr int bandEnds = 14;
constexpr int rowSpacing = 16;

// The headline on one line: shrinks down to three quarters of its size before it is cut short.
class ShrinkingLabel final : public QLabel {
  public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font = this->font();
        const int width = contentsRect().width();
        int natural = QFontMetrics(font).horizontalAdvance(text());
        if (natural > width && natural > 0) {
            const double scale = std::max(smallestHeadlineScale, double(width) / natural);
            font.setPointSizeF(font.pointSizeF() * scale);
        }
        painter.setFont(font);
        painter.setPen(palette().color(foregroundRole()));
        const QFontMetrics metrics(font);
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text(), Qt::ElideRight, width));
    }
};

// One application of the running update: the name, and the longest wording of its state that
// fits beside the name's least width (the state takes its room first).
class RunAppRow final : public QWidget {
  public:
    RunAppRow(const DigestRunningApp& app, double scale, QWidget* parent)
        : QWidget(parent), scale_(scale), label_(qt(app.state.label())) {
        for (const auto& line : app.state.lines()) {
            lines_.push_back(qt(line));
        }
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        name_ = new QLabel(qt(app.name), this);
        name_->setObjectName(QStringLiteral("runAppName"));
        name_->setToolTip(qt(app.name));
        name_->setMinimumWidth(int(110 * scale));
        name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        state_ = new QLabel(this);
        state_->setObjectName(QStringLiteral("runAppState"));
        state_->setToolTip(label_);
        state_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTypo(*name_, Typo::caption());
        setTypo(*state_, Typo::caption());
        setSystemInk(*state_, InkLevel::secondary);
        row->addWidget(name_, 1);
        row->addWidget(state_, 0);
        setFixedHeight(int(RunAppsList::rowHeight * scale));
        setAccessibleName(qt(app.name) + QStringLiteral(", ") + label_);
        fit();
    }

  protected:
    void resizeEvent(QResizeEvent*) override { fit(); }

  private:
    void fit() {
        const int room = std::max(0, width() - int(110 * scale_) - 12);
        const QString text = RunAppsList::stateLine(lines_, label_, state_->fontMetrics(), room);
        state_->setText(text);
        state_->setFixedWidth(std::min(room, state_->fontMetrics().horizontalAdvance(text) + 2));
        const int nameRoom = std::max(0, width() - state_->width() - 12);
        name_->setText(name_->fontMetrics().elidedText(name_->toolTip(), Qt::ElideRight, nameRoom));
    }

    double scale_;
    QString label_;
    std::vector<QString> lines_;
    QLabel* name_;
    QLabel* state_;
};

}  // namespace

RunAppsList::RunAppsList(std::vector<DigestRunningApp> apps, double scale, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("runAppsList"));
    const int count = int(apps.size());
    setFixedSize(int(listWidth * scale), int(rowHeight * std::min(count, rowsShown) * scale) + 16);
    auto* rows = new QWidget();
    rows->setObjectName(QStringLiteral("runAppsRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(0);
    for (const auto& app : apps) {
        column->addWidget(new RunAppRow(app, scale, rows));
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scrolls_ = count > rowsShown;
    if (!scrolls_) {
        rows->setParent(this);
        outer->addWidget(rows);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("runAppsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rows);
    outer->addWidget(scroll);
}

QString RunAppsList::stateLine(const std::vector<QString>& lines, const QString& fallback,
                               const QFontMetrics& metrics, int width) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (metrics.horizontalAdvance(lines[i]) <= width) {
            return lines[i];
        }
    }
    const QString last = lines.empty() ? fallback : lines.back();
    return metrics.elidedText(last, Qt::ElideRight, width);
}

DigestHeaderView::DigestHeaderView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("digestHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(bandSides, bandEnds, bandSides, bandEnds);
    column->setSpacing(4);

    firstRow_ = new QHBoxLayout();
    firstRow_->setSpacing(rowSpacing);
    headline_ = new ShrinkingLabel(this);
    headline_->setObjectName(QStringLiteral("digestHeadline"));
    setTypo(*headline_, Typo::display());
    firstRow_->addWidget(headline_, 1);
    buttonsBox_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttonsBox_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(rowSpacing);
    firstRow_->addWidget(buttonsBox_, 0, Qt::AlignRight);
    // Never seen and no width, but holds the row at a prominent button's height.
    auto* floor = new LookButton(QStringLiteral("Ag"), LookButtonKind::prominent, this);
    floor->setObjectName(QStringLiteral("buttonHeightFloor"));
    floor->setFixedWidth(0);
    floor->setFocusPolicy(Qt::NoFocus);
    floor->setAccessibleName(QString());
    QSizePolicy keep = floor->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    floor->setSizePolicy(keep);
    floor->hide();
    firstRow_->addWidget(floor);
    column->addLayout(firstRow_);

    secondRow_ = new QHBoxLayout();
    secondRow_->setSpacing(rowSpacing);
    readout_ = new QLabel(QStringLiteral(" "), this);
    readout_->setObjectName(QStringLiteral("digestReadout"));
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTypo(*readout_, Typo::body());
    setSystemInk(*readout_, InkLevel::secondary);
    secondRow_->addWidget(readout_, 1);
    toggle_ = new QPushButton(tr("Show what is updating"), this);
    toggle_->setObjectName(QStringLiteral("showRunningApps"));
    toggle_->setFlat(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTypo(*toggle_, Typo::caption());
    toggle_->hide();
    connect(toggle_, &QPushButton::clicked, this, [this] { setShowingApps(!showingApps_); });
    secondRow_->addWidget(toggle_);
    column->addLayout(secondRow_);

    strip_ = new ProgressStrip(std::nullopt, this);
    strip_->setObjectName(QStringLiteral("digestProgress"));
    strip_->hide();
    setContent(invisible());
}

DigestHeaderView::~DigestHeaderView() {
    delete popup_;
}

DigestHeaderView::Content DigestHeaderView::invisible() {
    Content content;
    content.headline = QStringLiteral(" ");
    return content;
}

void DigestHeaderView::setContent(Content content) {
    const bool appsChanged = content.apps.size() != content_.apps.size();
    content_ = std::move(content);
    headline_->setText(content_.headline);
    headline_->setToolTip(content_.headline);
    if (content_.line) {
        readout_->setText(*content_.line);
        readout_->setToolTip(*content_.line);
        readout_->setAccessibleName(spokenReadout());
        headline_->setAccessibleName(QString());
    } else {
        readout_->setText(QStringLiteral(" "));
        readout_->setToolTip(QString());
        readout_->setAccessibleName(QString());
        headline_->setAccessibleName(content_.headline);
    }
    headline_->setProperty("accessibilityHidden", content_.line.has_value());
    readout_->setProperty("accessibilityHidden", !content_.line.has_value());
    rebuildButtons();
    toggle_->setVisible(content_.apps.size() >= 2);

    using Kind = DigestHeaderProgress::Kind;
    switch (content_.progress.kind) {
        case Kind::none:
            strip_->hide();
            break;
        case Kind::indeterminate:
            strip_->setFraction(std::nullopt);
            strip_->show();
            break;
        case Kind::fraction:
            strip_->setFraction(content_.progress.fraction);
            strip_->show();
            break;
    }
    placeStrip();
    if (appsChanged && content_.apps.size() <= 1) {
        setShowingApps(false);
    } else if (showingApps_ && popup_) {
        // The open list takes the run's latest states in place.
        DigestList::clearLater(*popup_->layout());
        popup_->layout()->addWidget(
            new RunAppsList(content_.apps, LookReading::of(*this).textScale, popup_));
        popup_->adjustSize();
    }
}

void DigestHeaderView::rebuildButtons() {
    auto* layout = static_cast<QHBoxLayout*>(buttonsBox_->layout());
    DigestList::clearLater(*layout);
    for (const auto* action : {&content_.secondary, &content_.action}) {
        if (!*action) {
            continue;
        }
        const Action& shown = **action;
        auto* button = new LookButton(
            shown.title, shown.prominent ? LookButtonKind::prominent : LookButtonKind::bordered,
            buttonsBox_);
        button->setObjectName(action == &content_.action ? QStringLiteral("digestAction")
                                                         : QStringLiteral("digestSecondary"));
        button->setEnabled(shown.enabled);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (shown.help) {
            button->setToolTip(*shown.help);
        }
        const auto run = shown.run;
        connect(button, &QPushButton::clicked, this, [run] {
            if (run) {
                run();
            }
        });
        layout->addWidget(button);
    }
    buttonsBox_->setVisible(layout->count() > 0);
}

std::vector<QPushButton*> DigestHeaderView::buttons() const {
    std::vector<QPushButton*> found;
    const auto* layout = buttonsBox_->layout();
    for (int i = 0; i < layout->count(); ++i) {
        found.push_back(static_cast<QPushButton*>(layout->itemAt(i)->widget()));
    }
    return found;
}

QPushButton* DigestHeaderView::appsToggle() const {
    return content_.apps.size() >= 2 ? toggle_ : nullptr;
}

QString DigestHeaderView::spokenReadout() const {
    if (!content_.line) {
        return QString();
    }
    return content_.headline + QStringLiteral(". ") + *content_.line;
}

bool DigestHeaderView::headlineSpoken() const {
    return !content_.line.has_value();
}

void DigestHeaderView::setShowingApps(bool showing) {
    if (showing && content_.apps.size() < 2) {
        showing = false;
    }
    if (showing == showingApps_ && (showing == (popup_ != nullptr))) {
        return;
    }
    showingApps_ = showing;
    if (!showing) {
        if (popup_) {
            QFrame* closing = popup_;
            popup_ = nullptr;
            closing->removeEventFilter(this);
            closing->hide();
            closing->deleteLater();
        }
        return;
    }
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("runningAppsPopover"));
    popup_->setFrameShape(QFrame::StyledPanel);
    setOutsideBand(*popup_);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RunAppsList(content_.apps, LookReading::of(*this).textScale, popup_));
    popup_->adjustSize();
    const QPoint below = toggle_->mapToGlobal(QPoint(toggle_->width() / 2, toggle_->height()));
    popup_->move(below.x() - popup_->width() / 2, below.y());
    popup_->installEventFilter(this);
    popup_->show();
}

bool DigestHeaderView::eventFilter(QObject* watched, QEvent* event) {
    // Clicking elsewhere closes the popup: the list is no longer open.
    if (watched == popup_ && event->type() == QEvent::Hide) {
        showingApps_ = false;
        QFrame* closed = popup_;
        popup_ = nullptr;
        closed->removeEventFilter(this);
        closed->deleteLater();
    }
    return QWidget::eventFilter(watched, event);
}

void DigestHeaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeStrip();
}

void DigestHeaderView::placeStrip() {
    const int height = strip_->sizeHint().height();
    strip_->setGeometry(0, this->height() - height, width(), height);
    strip_->raise();
}

}  // namespace quellmark
