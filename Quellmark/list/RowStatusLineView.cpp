#include "Quellmark/list/RowStatusLineView.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookSymbol.hpp"
#include "Quellmark/look/LookText.hpp"
#include "Quellmark/look/ProgressStripViews.hpp"
#include "QuellmarkCore/look/Palette.hpp"

namespace quellmark {

namespace {

using Colour = RowStatusLine::Colour;

Ink colourInk(Colour colour, AppLook look) {
    switch (colour) {
        case Colour::warning:
            return Palette::warning(look);
        case Colour::danger:
            return Palette::danger(look);
        case Colour::success:
            return Palette::success(look);
        case Colour::secondary:
            break;
    }
    // The hierarchy's secondary level: the look's second ink under Quellmark.
    return Ink{InkLevel::secondary};
}

}  // namespace

RowStatusLineView::RowStatusLineView(AttentionLabelMaker attentionLabel, QWidget* parent)
    : QWidget(parent), makeAttentionLabel_(std::move(attentionLabel)),
      layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(7);
}

void RowStatusLineView::clear() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    caption_ = nullptr;
    strip_ = nullptr;
    percent_ = nullptr;
    attention_ = nullptr;
}

void RowStatusLineView::addCaption(const std::string& text, Colour colour) {
    caption_ = new QLabel(QString::fromStdString(text), this);
    caption_->setObjectName(QStringLiteral("statusCaption"));
    caption_->setWordWrap(false);
    caption_->setToolTip(caption_->text());
    setTypo(*caption_, Typo::caption());
    setRowTint(*caption_, colourInk(colour, LookReading::of(*this).look), Ink{InkLevel::primary});
    layout_->addWidget(caption_);
    layout_->addStretch();
}

void RowStatusLineView::addStrip(std::optional<double> fraction) {
    strip_ = new ProgressStrip(fraction, this);
    strip_->setMinimumWidth(static_cast<int>(DownloadStrip::minimumWidth));
    strip_->setMaximumWidth(static_cast<int>(DownloadStrip::maximumWidth));
    layout_->addWidget(strip_, 0, Qt::AlignVCenter);
}

void RowStatusLineView::showEngine(const RowStatusLine::EngineLine& line) {
    using Kind = RowStatusLine::EngineLine::Kind;
    switch (line.kind) {
        case Kind::strip:
            addStrip(std::nullopt);
            layout_->addStretch();
            return;
        case Kind::download: {
            addStrip(line.download.fraction);
            if (const auto text = line.download.percentText()) {
                percent_ = new QLabel(QString::fromStdString(*text), this);
                percent_->setObjectName(QStringLiteral("downloadPercent"));
                setTypo(*percent_, Typo::caption());
                setInk(*percent_, Ink{InkLevel::secondary});
                percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                percent_->setFixedWidth(static_cast<int>(
                    DownloadStrip::percentWidth(LookReading::of(*this).textScale)));
                layout_->addWidget(percent_);
            }
            layout_->addStretch();
            return;
        }
        case Kind::installed: {
            const Ink success = colourInk(Colour::success, LookReading::of(*this).look);
            auto* mark = new LookSymbol("checkmark.circle.fill", success, 11, this);
            layout_->addWidget(mark);
            caption_ = new QLabel(QString::fromStdString(line.text), this);
            caption_->setObjectName(QStringLiteral("statusCaption"));
            setTypo(*caption_, Typo::caption());
            setRowTint(*caption_, success, Ink{InkLevel::primary});
            layout_->addWidget(caption_);
            layout_->addStretch();
            return;
        }
        case Kind::sentence:
            addCaption(line.text, line.colour);
            return;
    }
}

void RowStatusLineView::show(const RowStatusLine::Shown& shown) {
    clear();
    if (shown.engine) {
        showEngine(*shown.engine);
        return;
    }
    const RowStatusLine::Resting& resting = shown.resting;
    switch (resting.kind) {
        case RowStatusLine::Resting::Kind::sentence:
            addCaption(resting.text, resting.colour);
            return;
        case RowStatusLine::Resting::Kind::attention:
            if (makeAttentionLabel_) {
                attention_ = makeAttentionLabel_(resting.attention, resting.mayAsk, this);
                if (attention_) {
                    layout_->addWidget(attention_);
                    layout_->addStretch();
                }
            } else if (auto text = resting.spoken()) {
                addCaption(*text, Colour::secondary);
            }
            return;
        case RowStatusLine::Resting::Kind::nothing:
            return;
    }
}

}  // namespace quellmark
