#pragma once
// One side of the look as Qt draws it: the roles of a side turned into a palette that the Fusion
// style paints every widget of a window with.
// Thread contract: pure functions; any thread (a QPalette is a value).

#include "QuellmarkCore/look/LookTokens.hpp"

#include <QColor>
#include <QPalette>

namespace quellmark {

QColor toQColor(const LookColor& color);

/// The window and lists on `ground`, buttons on `raised`, alternate rows on `hover`, text from
/// the inks, the selected row from `selection` over the sidebar, links from `link`; disabled text
/// takes `ink3`.
QPalette lookPalette(const LookTokens& tokens);

}  // namespace quellmark
