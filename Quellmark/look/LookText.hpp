#pragma once
// Text styles and inks of the look on widgets: a widget given a text style takes its font from the
// ramp at the text scale where it stands, one given an ink takes the look's colour for it (and the
// selection's on a selected row), a section title becomes spaced capitals in the third ink. Each
// is worked out again whenever the look, the side, the selection or the text scale changes.
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/look/LookInk.hpp"
#include "QuellmarkCore/look/Typography.hpp"

#include <QWidget>

namespace quellmark {

/// The widget's font from `typo` (`TypoFont`).
void setTypo(QWidget& widget, const Typo& typo);
/// The widget's text in `ink` as the look inks it (`LookInked`).
void setInk(QWidget& widget, const Ink& ink);
/// The plain hierarchy whatever the look (`systemForegroundStyle`).
void setSystemInk(QWidget& widget, InkLevel level);
/// Lends the content the look's ink for `level`, and nothing under classic or on a selection.
void setLookOnlyInk(QWidget& widget, InkLevel level);
/// `color`, or `selected` when the row is selected, as the row ink rule decides.
void setRowTint(QWidget& widget, const Ink& color, const Ink& selected);
/// A section title in the look.
void setSectionLabel(QWidget& widget);
/// Content inside a band that goes back to the window's side (a list or panel of its own).
void setOutsideBand(QWidget& widget);

}  // namespace quellmark
