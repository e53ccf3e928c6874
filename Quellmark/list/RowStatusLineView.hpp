#pragma once
// The one-line status under an update row, drawn from `RowStatusLine::Shown`: the engine's line
// (an indeterminate strip, the download strip with its percentage, a check mark with the state's
// label, or a coloured caption) or the resting line (a caption, the attention label, or
// nothing). The row reads the controller (`UpdateController::rowStatusFacts`) and calls `show`
// on every change; the view keeps no state of its own.
//
// The attention label is the row marks' widget, passed in as a maker; without one the label's
// text is drawn as a plain caption.
// Thread contract: GUI thread only.

#include <functional>

#include <QWidget>

#include "QuellmarkCore/viewmodels/RowStatusLine.hpp"

class QHBoxLayout;
class QLabel;

namespace quellmark {

class ProgressStrip;

class RowStatusLineView final : public QWidget {
  public:
    using AttentionLabelMaker =
        std::function<QWidget*(UpdateAttention attention, bool mayAsk, QWidget* parent)>;

    explicit RowStatusLineView(AttentionLabelMaker attentionLabel = {}, QWidget* parent = nullptr);

    void show(const RowStatusLine::Shown& shown);

    /// What is drawn now, for the row and its tests.
    const QLabel* caption() const { return caption_; }
    const ProgressStrip* strip() const { return strip_; }
    const QLabel* percent() const { return percent_; }
    const QWidget* attentionLabel() const { return attention_; }

  private:
    void clear();
    void addCaption(const std::string& text, RowStatusLine::Colour colour);
    void addStrip(std::optional<double> fraction);
    void showEngine(const RowStatusLine::EngineLine& line);

    AttentionLabelMaker makeAttentionLabel_;
    QHBoxLayout* layout_;
    QLabel* caption_ = nullptr;
    ProgressStrip* strip_ = nullptr;
    QLabel* percent_ = nullptr;
    QWidget* attention_ = nullptr;
};

}  // namespace quellmark
