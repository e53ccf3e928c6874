#include "Quellmark/look/ProgressStripViews.hpp"

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/ProgressStrips.hpp"
#include "QuellmarkCore/look/Typography.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

#include <cmath>

namespace quellmark {
namespace {

/// The determinate system bar counts in thousandths.
constexpr int progressStripSteps = 1000;

}  // namespace

LookProgressBar::LookProgressBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

void LookProgressBar::setFraction(double fraction) {
    fraction_ = fraction;
    update();
}

double LookProgressBar::fillWidth() const { return progress_strip::fillWidth(width(), fraction_); }

bool LookProgressBar::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) {
        update();
    }
    return QWidget::event(event);
}

void LookProgressBar::paintEvent(QPaintEvent* /*event*/) {
    const LookReading reading = LookReading::of(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double barHeight = progress_strip::barHeight;
    const double top = (height() - barHeight) / 2.0;
    const auto capsule = [&](double width, QColor colour) {
        if (width <= 0) {
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(0, top, width, barHeight), barHeight / 2, barHeight / 2);
        painter.fillPath(path, colour);
    };
    QColor track = reading.color(LookRole::ink2);
    track.setAlphaF(static_cast<float>(track.alphaF() * progress_strip::trackOpacity));
    capsule(width(), track);
    capsule(fillWidth(), reading.color(LookRole::vesk));
}

ProgressStrip::ProgressStrip(std::optional<double> fraction, QWidget* parent)
    : QWidget(parent), system_(new QProgressBar(this)), look_(new LookProgressBar(this)) {
    system_->setTextVisible(false);
    system_->setMaximumHeight(6);
    system_->setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(quellmark::tr(progress_strip::label)));
    setFraction(fraction);
}

void ProgressStrip::setFraction(std::optional<double> fraction) {
    fraction_ = fraction;
    if (fraction) {
        system_->setRange(0, progressStripSteps);
        system_->setValue(static_cast<int>(
            std::lround(progress_strip::clamped(*fraction) * progressStripSteps)));
    } else {
        system_->setRange(0, 0);  // indeterminate
    }
    look_->setFraction(fraction.value_or(0));
    setAccessibleDescription(spokenValue());
    restyle();
}

QString ProgressStrip::spokenValue() const {
    return QString::fromStdString(progress_strip::spokenValue(fraction_));
}

bool ProgressStrip::systemBarShown() const { return !system_->isHidden(); }
bool ProgressStrip::lookBarShown() const { return !look_->isHidden(); }

QSize ProgressStrip::sizeHint() const {
    return {system_->sizeHint().width(), std::max(system_->sizeHint().height(), 6)};
}

QSize ProgressStrip::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool ProgressStrip::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent() || event->type() == QEvent::Show ||
        event->type() == QEvent::ParentChange) {
        restyle();
    }
    return QWidget::event(event);
}

void ProgressStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int barHeight = std::min(height(), system_->sizeHint().height());
    system_->setGeometry(0, (height() - barHeight) / 2, width(), barHeight);
    look_->setGeometry(rect());
}

void ProgressStrip::restyle() {
    const LookReading reading = LookReading::of(*this);
    const auto shown = progress_strip::shown(reading.look, fraction_);
    // The system bar stays in place for the layout; only whether it is seen changes.
    system_->setVisible(shown.systemBar);
    look_->setVisible(shown.lookBar);
    QPalette tinted = system_->parentWidget()->palette();
    if (shown.tint) {
        tinted.setColor(QPalette::Highlight, reading.color(*shown.tint));
    }
    system_->setPalette(tinted);
}

CheckingStrip::CheckingStrip(QWidget* parent)
    : QWidget(parent), strip_(new ProgressStrip(std::nullopt, this)),
      word_(new QLabel(QString::fromStdString(progress_strip::checkingText()), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(progress_strip::checkingSpacing));
    strip_->setMinimumWidth(static_cast<int>(progress_strip::checkingMinimumWidth));
    strip_->setMaximumWidth(static_cast<int>(progress_strip::checkingMaximumWidth));
    word_->setWordWrap(false);
    // The word keeps its width; the strip takes what is left, within its bounds.
    word_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setTypo(*word_, Typo::caption());
    setInk(*word_, Ink{InkLevel::secondary});
    row->addWidget(strip_, 1, Qt::AlignVCenter);
    row->addWidget(word_, 0, Qt::AlignVCenter);
}

}  // namespace quellmark
