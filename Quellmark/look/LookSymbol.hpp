#pragma once
// A symbol drawn as a shape in an ink: the theme's icon (or the style's stand-in) for the symbol
// name, its own colours replaced by the ink the look gives where the symbol stands, so it follows
// the look, the side and the selection like text does.
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/look/LookInk.hpp"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <string>

namespace quellmark {

class LookSymbol final : public QWidget {
  public:
    LookSymbol(std::string symbol, Ink ink, int pointSize = 16, QWidget* parent = nullptr);

    void setInk(const Ink& ink);
    /// Whether the name maps to an icon the desktop or the style has.
    bool hasIcon() const { return !icon_.isNull(); }

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QIcon icon_;
    Ink ink_;
    int size_;
};

}  // namespace quellmark
