#include "Quellmark/list/Cards.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Quellmark/look/LookButton.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookSurfaceWidgets.hpp"
#include "Quellmark/look/LookSymbol.hpp"
#include "Quellmark/look/LookText.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"

namespace quellmark {
namespace {

QString cardText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

// --- Empty state ---

EmptyStateView::EmptyStateView(std::string title, std::string message, std::string symbol,
                               Ink tint, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)) {
    setObjectName(QStringLiteral("emptyState"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(spacing);
    column->addStretch(1);
    // The large-title size of the ramp, as a point size for the symbol.
    auto* picture = new LookSymbol(symbol_, tint, 26, this);
    picture->setObjectName(QStringLiteral("emptyStateSymbol"));
    picture->setAccessibleName(QString());
    picture->setFocusPolicy(Qt::NoFocus);
    column->addWidget(picture, 0, Qt::AlignHCenter);

    title_ = new QLabel(cardText(title), this);
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    title_->setAlignment(Qt::AlignHCenter);
    setTypo(*title_, Typo::title());
    setLookOnlyInk(*title_, InkLevel::primary);
    column->addWidget(title_, 0, Qt::AlignHCenter);

    message_ = new QLabel(cardText(message), this);
    message_->setObjectName(QStringLiteral("emptyStateMessage"));
    message_->setAlignment(Qt::AlignHCenter);
    message_->setWordWrap(true);
    message_->setMaximumWidth(messageWidth);
    setTypo(*message_, Typo::body());
    setLookOnlyInk(*message_, InkLevel::secondary);
    column->addWidget(message_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// --- Cards ---

CardBackground::CardBackground(QWidget* parent)
    : QWidget(parent), card_(new LookCard(cornerRadius, LookRole::raised, this)) {
    card_->lower();
    card_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CardBackground::paintEvent(QPaintEvent*) {
    // The quaternary fill, which the look's card covers under Quellmark.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(QRectF(rect()), cornerRadius),
                     LookReading::of(*this).ink(Ink{InkLevel::quaternary}));
}

void CardBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    card_->setGeometry(rect());
    card_->lower();
}

Callout::Callout(QWidget* content, QWidget* parent) : CardBackground(parent) {
    setObjectName(QStringLiteral("callout"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    content->setParent(this);
    layout->addWidget(content);
}

FieldBox::FieldBox(QWidget* field, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fieldBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    field->setParent(this);
    layout->addWidget(field);
}

void FieldBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LookReading reading = LookReading::of(*this);
    const bool ours = reading.look != AppLook::classic;
    const QColor fill = ours ? reading.color(LookRole::raised) : palette().color(QPalette::Base);
    const QColor edge =
        ours ? reading.color(LookRole::hairlineStrong) : palette().color(QPalette::Mid);
    // The border is drawn inside the edge.
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(roundedPath(QRectF(rect()), cornerRadius), fill);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(roundedPath(inner, cornerRadius - 0.5));
}

// --- Sharing notice ---

SharingNoticeCard::SharingNoticeCard(std::shared_ptr<UpdateController> controller, bool compact,
                                     std::function<void()> showWhatIsSent,
                                     std::function<void()> preferencesChanged, QWidget* parent)
    : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("sharingNotice"));
    auto* content = new QWidget();
    auto* message = new QWidget(content);
    auto* lines = new QVBoxLayout(message);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    auto* head = new QLabel(cardText(headline), message);
    setTypo(*head, Typo::row());
    setInk(*head, Ink{InkLevel::primary});
    auto* body = new QLabel(cardText(detail), message);
    body->setObjectName(QStringLiteral("sharingNoticeDetail"));
    body->setWordWrap(true);
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    setTypo(*body, Typo::caption());
    setInk(*body, Ink{InkLevel::secondary});
    lines->addWidget(head);
    lines->addWidget(body);

    buttons_ = new QWidget(content);
    buttonLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, buttons_);
    buttonLayout_->setContentsMargins(0, 0, 0, 0);
    buttonLayout_->setSpacing(8);
    auto* show = new LookButton(QStringLiteral("Show What Is Sent"), LookButtonKind::bordered,
                                buttons_);
    auto* turnOff = new LookButton(QStringLiteral("Turn Off"), LookButtonKind::bordered, buttons_);
    auto* ok = new LookButton(QStringLiteral("OK"), LookButtonKind::prominent, buttons_);
    for (auto* button : {show, turnOff, ok}) {
        buttonLayout_->addWidget(button);
    }
    connect(show, &QPushButton::clicked, this, [showWhatIsSent = std::move(showWhatIsSent)] {
        if (showWhatIsSent) {
            showWhatIsSent();
        }
    });
    // Either answer is saved (kept in memory when the file cannot be written) and announced.
    connect(turnOff, &QPushButton::clicked, this, [controller, preferencesChanged] {
        controller->turnOffSharingFromNotice();
        if (preferencesChanged) {
            preferencesChanged();
        }
    });
    connect(ok, &QPushButton::clicked, this, [controller, preferencesChanged] {
        controller->dismissSharingNotice();
        if (preferencesChanged) {
            preferencesChanged();
        }
    });

    QBoxLayout* arrangement = nullptr;
    if (compact_) {
        arrangement = new QVBoxLayout(content);
        arrangement->setSpacing(8);
        arrangement->addWidget(message);
        arrangement->addWidget(buttons_, 0, Qt::AlignLeft);
    } else {
        arrangement = new QHBoxLayout(content);
        arrangement->setSpacing(12);
        arrangement->addWidget(message, 1, Qt::AlignVCenter);
        arrangement->addSpacing(10);
        arrangement->addWidget(buttons_, 0, Qt::AlignVCenter);
    }
    arrangement->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    // The compact card follows the width it is given; the buttons restack to fit it.
    if (compact_) {
        frame->setSizeConstraint(QLayout::SetNoConstraint);
    }
    frame->addWidget(new Callout(content, this));
}

void SharingNoticeCard::placeButtons() {
    if (!compact_) {
        return;
    }
    // The first that fits: one row 8 points apart, else a column 6 points apart.
    buttonLayout_->setDirection(QBoxLayout::LeftToRight);
    buttonLayout_->setSpacing(8);
    const int room = width() - 2 * Callout::padding;
    if (buttonLayout_->sizeHint().width() > room) {
        buttonLayout_->setDirection(QBoxLayout::TopToBottom);
        buttonLayout_->setSpacing(6);
        buttonLayout_->setAlignment(Qt::AlignLeft);
    }
}

void SharingNoticeCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

}  // namespace quellmark
