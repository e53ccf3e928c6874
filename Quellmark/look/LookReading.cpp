#include "Quellmark/look/LookReading.hpp"

#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/TextSize.hpp"
#include "QuellmarkCore/look/Typography.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QVariant>

#include <array>
#include <cstddef>

namespace quellmark {
namespace {

constexpr const char* textScaleProperty = "quellmarkTextScale";
constexpr const char* onSelectionProperty = "quellmarkLookOnSelection";
constexpr const char* sideProperty = "quellmarkLookSide";

/// The value of the nearest widget from `start` up that holds the property.
QVariant inherited(const QWidget* start, const char* name) {
    for (const QWidget* widget = start; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant value = widget->property(name);
        if (value.isValid()) {
            return value;
        }
    }
    return {};
}

LookColor fromQColor(const QColor& color) {
    return LookColor{color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

}  // namespace

LookReading LookReading::of(const QWidget& widget, bool fromParent) {
    LookReading reading;
    const QWidget* start = fromParent ? widget.parentWidget() : &widget;
    const QPalette palette = start != nullptr ? start->palette() : QApplication::palette();
    const LookWindows* windows = LookWindows::current();
    if (windows != nullptr) {
        const LookStore& store = windows->store();
        reading.look = store.look();
        reading.generation = store.generation();
        reading.windowSide = windows->windowSide();
        reading.increasedContrast = windows->increasedContrast();
        reading.drawn = store.drawn().value();
    } else {
        reading.windowSide = palette.color(QPalette::Window).lightnessF() < 0.5
                                 ? LookAppearance::dark
                                 : LookAppearance::light;
    }
    reading.side = reading.windowSide;
    if (const QVariant side = inherited(start, sideProperty); side.isValid()) {
        reading.side = side.toInt() == 0 ? LookAppearance::dark : LookAppearance::light;
    }
    reading.onSelection = inherited(start, onSelectionProperty).toBool();
    if (const QVariant scale = inherited(start, textScaleProperty); scale.isValid()) {
        reading.textScale = scale.toDouble();
    }
    reading.tokens = windows != nullptr
                         ? windows->tables().table()->tokens(reading.side, reading.increasedContrast)
                         : reading.drawn.tokens(reading.side, reading.increasedContrast);
    // The text colour from above: a widget's own ink must not feed its next working-out.
    const QWidget* above = start != nullptr && start->parentWidget() != nullptr
                               ? start->parentWidget()
                               : start;
    const QPalette textPalette = above != nullptr ? above->palette() : palette;
    reading.text = textPalette.color(reading.onSelection ? QPalette::HighlightedText
                                                         : QPalette::WindowText);
    return reading;
}

QColor LookReading::color(LookRole role) const { return toQColor(tokens[role]); }

QColor LookReading::ink(const Ink& given) const {
    return plain(look_ink::inked(given, look, onSelection, tokens));
}

QColor LookReading::plain(const Ink& given) const {
    return toQColor(look_ink::resolved(given, tokens, fromQColor(text)));
}

namespace look_environment {

void setTextSize(QWidget& root, int step) {
    root.setProperty(textScaleProperty, text_size::scale(step));
    LookWindows::notify(root);
}

void setOnSelection(QWidget& row, bool selected) {
    if (row.property(onSelectionProperty).toBool() == selected) {
        return;
    }
    row.setProperty(onSelectionProperty, selected);
    LookWindows::notify(row);
}

void setSide(QWidget& widget, std::optional<LookAppearance> side) {
    widget.setProperty(sideProperty,
                       side ? QVariant(*side == LookAppearance::dark ? 0 : 1) : QVariant());
}

}  // namespace look_environment

QFont lookFont(const typography::FontSpec& spec, const QFont& desktop) {
    QFont font = desktop;
    if (spec.design == FontDesign::monospaced) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else if (spec.design == FontDesign::serif) {
        font.setStyleHint(QFont::Serif);
    }
    const double body = desktop.pointSizeF() > 0 ? desktop.pointSizeF() : typography::bodyPointSize;
    font.setPointSizeF(body * spec.pointSize / typography::bodyPointSize);
    // Indexed by FontWeight.
    static constexpr std::array<QFont::Weight, 9> weights{
        QFont::ExtraLight, QFont::Thin,     QFont::Light, QFont::Normal, QFont::Medium,
        QFont::DemiBold,   QFont::Bold,     QFont::ExtraBold, QFont::Black};
    font.setWeight(weights[static_cast<std::size_t>(spec.weight)]);
    return font;
}

}  // namespace quellmark
