#include "Quellmark/list/RowMarks.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Quellmark/list/AppIcons.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/Typography.hpp"
#include "QuellmarkCore/viewmodels/RowActionChoice.hpp"

namespace quellmark {

namespace {

/// Keeps a widget's row tint on the palette member of the current look.
class PaletteTint final : public QObject {
  public:
    PaletteTint(QWidget& widget, Palette::Member member)
        : QObject(&widget), widget_(widget), member_(member) {
        widget.installEventFilter(this);
        apply();
    }
    void setMember(Palette::Member member) {
        member_ = member;
        applied_.reset();
        apply();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && (event->type() == LookWindows::lookChangeEvent() ||
                                    event->type() == QEvent::ParentChange)) {
            apply();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void apply() {
        const AppLook look = LookReading::of(widget_).look;
        if (look == applied_) return;
        applied_ = look;
        setRowTint(widget_, Palette::color(member_, look), Ink{InkLevel::primary});
    }

    QWidget& widget_;
    Palette::Member member_;
    std::optional<AppLook> applied_;
};

/// The attention's 5-point dot, inked as its sentence.
class AttentionDot final : public QWidget {
  public:
    explicit AttentionDot(QWidget* parent) : QWidget(parent) { setFixedSize(5, 5); }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == LookWindows::lookChangeEvent()) update();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        const LookReading reading = LookReading::of(*this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(reading.ink(Palette::rowInk(Palette::warning(reading.look), reading.look,
                                                     reading.onSelection, Ink{InkLevel::primary})));
        painter.drawEllipse(rect());
    }
};

}  // namespace

void setPaletteRowTint(QWidget& widget, Palette::Member member) {
    for (QObject* child : widget.children()) {
        if (auto* tint = dynamic_cast<PaletteTint*>(child)) {
            tint->setMember(member);
            return;
        }
    }
    new PaletteTint(widget, member);
}

AttentionLabel::AttentionLabel(UpdateAttention attention, bool pill, bool mayAsk, QWidget* parent)
    : QWidget(parent), text_(attentionText(attention, mayAsk)), pill_(pill) {
    setObjectName(QStringLiteral("attentionLabel"));
    if (text_.empty()) {
        // Nothing at all: no dot, no padding, no capsule.
        setFixedSize(0, 0);
        return;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(pill ? 8 : 0, pill ? 4 : 0, pill ? 8 : 0, pill ? 4 : 0);
    layout->addWidget(new AttentionDot(this), 0, Qt::AlignVCenter);
    auto* sentence = new QLabel(QString::fromStdString(text_), this);
    sentence->setObjectName(QStringLiteral("attentionText"));
    sentence->setWordWrap(false);
    sentence->setToolTip(sentence->text());
    setTypo(*sentence, Typo::caption());
    setPaletteRowTint(*sentence, Palette::Member::warning);
    layout->addWidget(sentence, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AttentionLabel::paintEvent(QPaintEvent*) {
    if (!pill_ || text_.empty()) return;
    const LookReading reading = LookReading::of(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(reading.ink(Palette::warningSurface(reading.look)));
    const QRectF bounds = QRectF(rect());
    const double radius = bounds.height() / 2;
    painter.drawRoundedRect(bounds, radius, radius);
}

SourceDot::SourceDot(UpdateChannel channel, int size, QWidget* parent)
    : QWidget(parent), channel_(channel) {
    setObjectName(QStringLiteral("sourceDot"));
    setFixedSize(std::max(size, 0), std::max(size, 0));
}

bool SourceDot::event(QEvent* event) {
    if (event->type() == LookWindows::lookChangeEvent()) update();
    return QWidget::event(event);
}

void SourceDot::paintEvent(QPaintEvent*) {
    if (width() == 0) return;
    QPainter painter(this);
    paintSourceDot(painter, QRectF(rect()), channel_, LookReading::of(*this));
}

void paintSourceDot(QPainter& painter, const QRectF& rect, UpdateChannel channel,
                    const LookReading& reading) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(reading.ink(Palette::source(channel, reading.look, reading.drawn.style)));
    painter.drawEllipse(rect);
    painter.restore();
}

void paintAppIcon(QPainter& painter, const QRect& rect, const QIcon& icon, qreal pixelRatio) {
    if (icon.isNull() || rect.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the square, drawn from the largest size the icon has.
    const QSize want(qRound(rect.width() * pixelRatio), qRound(rect.height() * pixelRatio));
    painter.drawPixmap(rect, icon.pixmap(want));
    painter.restore();
}

AppIconView::AppIconView(const std::filesystem::path& path, int size, QWidget* parent)
    : AppIconView(path, size, sharedAppIcons(), parent) {}

AppIconView::AppIconView(const std::filesystem::path& path, int size, AppIconCache<QIcon>& cache,
                         QWidget* parent)
    : QWidget(parent), icon_(cache.icon(path)) {
    setObjectName(QStringLiteral("appIcon"));
    setFixedSize(std::max(size, 0), std::max(size, 0));
}

void AppIconView::paintEvent(QPaintEvent*) {
    if (width() == 0) return;
    QPainter painter(this);
    paintAppIcon(painter, rect(), icon_, devicePixelRatioF());
}

}  // namespace quellmark
