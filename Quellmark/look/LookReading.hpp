#pragma once
// What a look-aware widget reads of the look where it stands: the look and its generation, the
// colours of the side it is drawn on (a band's content is drawn on the band's side), whether it
// sits on a selected row, and the text scale. Values travel down the widget tree as properties of
// the nearest ancestor that sets them, the way an environment does; the look itself comes from the
// started `LookWindows` (without one everything reads as classic).
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookDrawn.hpp"
#include "QuellmarkCore/look/LookInk.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace quellmark {

namespace typography {
struct FontSpec;
}

struct LookReading {
    AppLook look = AppLook::classic;
    std::int64_t generation = 0;
    /// The window's side, and the side this widget is drawn on (they differ inside a band).
    LookAppearance windowSide = LookAppearance::light;
    LookAppearance side = LookAppearance::light;
    bool increasedContrast = false;
    bool onSelection = false;
    double textScale = 1.0;
    LookDrawn::Value drawn{0, std::nullopt};
    LookTokens tokens = LookTokens::tokens(LookAppearance::light);
    /// The text colour the hierarchy is drawn from: the selection's text on a selected row.
    QColor text;

    /// Read at `widget`; `fromParent` reads at its parent (a band's own fill is drawn on the side
    /// outside it).
    static LookReading of(const QWidget& widget, bool fromParent = false);

    QColor color(LookRole role) const;
    /// The ink after the look had its say (look inks, selection levels), as a colour.
    QColor ink(const Ink& ink) const;
    /// The colour an ink stands for, as given.
    QColor plain(const Ink& ink) const;
};

namespace look_environment {

/// The text scale of the user's step for everything under `root`; look-aware text restyles.
void setTextSize(QWidget& root, int step);
/// Whether `row` is a selected row of an emphasised list; its look-aware content restyles.
void setOnSelection(QWidget& row, bool selected);
/// Draw `widget` and everything under it on `side` (none: as its parent).
void setSide(QWidget& widget, std::optional<LookAppearance> side);

}  // namespace look_environment

/// A font of the ramp, sized against the desktop's body font.
QFont lookFont(const typography::FontSpec& spec, const QFont& desktop);

}  // namespace quellmark
