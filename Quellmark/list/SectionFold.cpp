#include "Quellmark/list/SectionFold.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/PickBoxViews.hpp"
#include "QuellmarkCore/look/LookButtons.hpp"
#include "QuellmarkCore/look/Typography.hpp"
#include "QuellmarkCore/viewmodels/SectionFoldText.hpp"

namespace quellmark {
namespace {

constexpr int foldSpacing = 7;
constexpr int chevronWidth = 12;
constexpr int foldDotSize = 7;

QString foldText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The whole line is the button: chevron, dot, title and the empty space after it.
class FoldButton final : public QAbstractButton {
  public:
    FoldButton(std::string title, bool open, std::optional<UpdateChannel> channel,
               AppRowParts parts, QWidget* parent)
        : QAbstractButton(parent),
          title_(std::move(title)),
          open_(open),
          channel_(channel),
          parts_(std::move(parts)) {
        setObjectName(QStringLiteral("sectionFoldButton"));
        setText(foldText(title_));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto texts = SectionFoldText::texts(open_);
        setToolTip(foldText(texts.help));
        setAccessibleName(foldText(title_));
        setAccessibleDescription(foldText(texts.hint));
        setProperty("accessibleValue", foldText(texts.value));
    }

    bool open() const { return open_; }

    QSize sizeHint() const override {
        const QFontMetrics metrics(titleFont());
        int width = chevronWidth + foldSpacing + metrics.horizontalAdvance(text());
        if (channel_) {
            width += foldDotSize + foldSpacing;
        }
        return {width, std::max(SectionFold::minimumHeight, metrics.height())};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const LookReading reading = LookReading::of(*this);
        const double centreY = height() / 2.0;
        // The chevron, pointing right, turned a quarter down while open.
        painter.save();
        painter.translate(chevronWidth / 2.0, centreY);
        if (open_) {
            painter.rotate(90);
        }
        QPainterPath chevron;
        chevron.moveTo(-2, -4);
        chevron.lineTo(2, 0);
        chevron.lineTo(-2, 4);
        QPen pen(reading.ink(Ink{InkLevel::secondary}), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(chevron);
        painter.restore();

        double x = chevronWidth + foldSpacing;
        if (channel_) {
            parts_.drawSourceDot(painter, QRectF(x, centreY - foldDotSize / 2.0, foldDotSize,
                                                 foldDotSize),
                                 *channel_, reading);
            x += foldDotSize + foldSpacing;
        }
        painter.setFont(titleFont());
        painter.setPen(sectionHeaderInk(reading));
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }

  private:
    QFont titleFont() const { return sectionHeaderFont(LookReading::of(*this)); }

    std::string title_;
    bool open_;
    std::optional<UpdateChannel> channel_;
    AppRowParts parts_;
};

// Speaks the fold as one element whose value and state follow the open state.
class FoldAccessible final : public QAccessibleWidget {
  public:
    explicit FoldAccessible(FoldButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        const auto* button = static_cast<const FoldButton*>(widget());
        if (kind == QAccessible::Value) {
            return foldText(SectionFoldText::texts(button->open()).value);
        }
        if (kind == QAccessible::Help || kind == QAccessible::Description) {
            return foldText(SectionFoldText::texts(button->open()).hint);
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* button = static_cast<const FoldButton*>(widget());
        state.expandable = true;
        state.expanded = button->open();
        state.collapsed = !button->open();
        return state;
    }
};

QAccessibleInterface* foldAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("quellmark::FoldButton") ||
        object->objectName() == QLatin1String("sectionFoldButton")) {
        if (auto* button = dynamic_cast<FoldButton*>(object)) {
            return new FoldAccessible(button);
        }
    }
    return nullptr;
}

}  // namespace

SectionFold::SectionFold(std::string title, bool open, std::optional<UpdateChannel> channel,
                         std::optional<Pick> pick, std::function<void()> toggle,
                         AppRowParts parts, QWidget* parent)
    : QWidget(parent), open_(open) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(foldAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("sectionFold"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(foldSpacing);
    if (pick) {
        pickBox_ = new SectionPickBox(pick->state, std::move(pick->toggle), this);
        pickBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(pickBox_, 0, Qt::AlignVCenter);
    }
    button_ = new FoldButton(std::move(title), open, channel, std::move(parts), this);
    connect(button_, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] {
        if (toggle) {
            toggle();
        }
    });
    line->addWidget(button_, 1);
    setMinimumHeight(minimumHeight);
}

}  // namespace quellmark
