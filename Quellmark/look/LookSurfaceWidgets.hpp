#pragma once
// The look's surfaces as containers: a ground behind a pane, a card with a thin border, the band
// at the top of a page (a gradient with a soft glow whose content is drawn on the band's own
// side), and a toolbar that lets the window's ground show through. Under classic each steps
// aside: nothing is painted and the content keeps the window's side.
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/look/LookTokens.hpp"

#include <QPalette>
#include <QWidget>

class QToolBar;

namespace quellmark {

class LookGround final : public QWidget {
  public:
    explicit LookGround(LookRole role, QWidget* parent = nullptr);
    LookRole role() const { return role_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    LookRole role_;
};

class LookCard final : public QWidget {
  public:
    explicit LookCard(double cornerRadius, LookRole fill = LookRole::raised,
                      QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double cornerRadius_;
    LookRole fill_;
};

class LookBand final : public QWidget {
  public:
    explicit LookBand(double cornerRadius = 0, QWidget* parent = nullptr);

    /// The desktop has no reduce-transparency switch of its own; the settings may set one.
    void setReduceTransparency(bool reduce);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    /// Content on the band's side under Quellmark, on the window's under classic.
    void settleContent();

    double cornerRadius_;
    bool reduceTransparency_ = false;
    QPalette applied_;
};

/// Keeps the toolbar's own background off under Quellmark so the ground shows through.
void setLookToolbarGround(QToolBar& toolbar);

}  // namespace quellmark
