#include "Quellmark/list/RowProgressView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookText.hpp"
#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/viewmodels/RowActionChoice.hpp"

namespace quellmark {

namespace {

QString progressQs(const std::string& text) { return QString::fromStdString(text); }

void progressButton(QHBoxLayout& layout, QWidget* parent, const char* title,
                    const std::string& help, const std::function<void()>& act) {
    auto* button = new LookButton(QString::fromUtf8(title), LookButtonKind::bordered, parent);
    button->setToolTip(progressQs(help));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(button, &QPushButton::clicked, parent, [act] {
        if (act) act();
    });
    layout.addWidget(button);
}

}  // namespace

void styleProgressText(QLabel& label) {
    label.setObjectName(QStringLiteral("progressText"));
    label.setWordWrap(false);
    label.setTextFormat(Qt::PlainText);
    setTypo(label, Typo::caption());
    // The look's second ink under Quellmark, the system's secondary under classic.
    setInk(label, Ink{InkLevel::secondary});
}

FittingProgressText::FittingProgressText(std::vector<std::string> lines, QWidget* parent)
    : QLabel(parent) {
    for (const auto& line : lines) lines_.push_back(progressQs(line));
    if (lines_.empty()) lines_.emplace_back();
    styleProgressText(*this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(lines_.front());
}

QSize FittingProgressText::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(lines_.front()), metrics.height()};
}

QSize FittingProgressText::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(lines_.back()), metrics.height()};
}

void FittingProgressText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    choose();
}

void FittingProgressText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        choose();
    }
}

void FittingProgressText::choose() {
    const QFontMetrics metrics(font());
    for (const QString& line : lines_) {
        if (metrics.horizontalAdvance(line) <= width()) {
            if (text() != line) setText(line);
            return;
        }
    }
    if (text() != lines_.back()) setText(lines_.back());
}

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(16, 16);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
    timer_->start();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        QColor tick = ink;
        // The leading tick darkest, the trail fading behind it.
        tick.setAlphaF(0.15 + 0.85 * static_cast<double>((i - step_ + 12) % 12) / 11.0);
        painter.setPen(QPen(tick, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -7));
        painter.rotate(30);
    }
}

RowProgressView::RowProgressView(const Inputs& in, Actions actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rowProgress"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const AppUpdateState& state = in.state;
    const RowProgressContent content = RowProgressContent::of(state, in.homebrewRunning);
    using P = RowProgressContent::Kind;
    switch (content.kind) {
        case P::identityDecision:
            progressButton(*layout, this, "Update", RowActionChoice::identityHelp, actions.decide);
            return;
        case P::identifierDecision:
            progressButton(*layout, this, "Update", IdentifierChange::rowHelp(), actions.decide);
            return;
        case P::handoffDecision:
            progressButton(*layout, this, "Update", RowProgressContent::handoffHelp,
                           actions.decide);
            return;
        case P::waiting: {
            if (in.waitingSpins) layout->addWidget(new BusySpinner(this));
            auto* label = new QLabel(progressQs(in.waitingLabel), this);
            styleProgressText(*label);
            layout->addWidget(label);
            const QString help = QString::fromUtf8(RowProgressContent::checkNowHelp);
            if (in.runningInStore) {
                auto* check = new QPushButton(QStringLiteral("Check Now"), this);
                check->setToolTip(help);
                check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                connect(check, &QPushButton::clicked, this, [act = actions.checkNow] {
                    if (act) act();
                });
                layout->addWidget(check);
            } else {
                auto* check = new QToolButton(this);
                check->setText(QStringLiteral("Check Now"));
                check->setToolTip(help);
                check->setPopupMode(QToolButton::MenuButtonPopup);
                auto* menu = new QMenu(check);
                connect(menu->addAction(QStringLiteral("Stop Waiting")), &QAction::triggered, check,
                        [act = actions.cancel] {
                            if (act) act();
                        });
                check->setMenu(menu);
                connect(check, &QToolButton::clicked, this, [act = actions.checkNow] {
                    if (act) act();
                });
                layout->addWidget(check);
            }
            return;
        }
        case P::lines:
        case P::label: {
            if (content.kind == P::lines) {
                auto* text = new FittingProgressText(state.lines(), this);
                text->setToolTip(progressQs(state.label()));
                layout->addWidget(text);
            } else {
                auto* text = new QLabel(progressQs(state.label()), this);
                styleProgressText(*text);
                layout->addWidget(text);
            }
            break;
        }
    }
    if (content.cancellable) {
        progressButton(*layout, this, "Cancel", "", actions.cancel);
    }
}

}  // namespace quellmark
