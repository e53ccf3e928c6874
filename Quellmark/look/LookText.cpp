#include "Quellmark/look/LookText.hpp"

#include "Quellmark/look/LookPalette.hpp"
#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/LookButtons.hpp"
#include "QuellmarkCore/look/Palette.hpp"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>

#include <optional>

namespace quellmark {
namespace {

/// What a widget asked of the look; one per widget, a child object that watches its events.
class LookStyler final : public QObject {
  public:
    enum class InkRule { look, system, onlyInk, rowTint };

    explicit LookStyler(QWidget& widget) : QObject(&widget), widget_(widget) {
        setObjectName(QStringLiteral("quellmarkLookStyler"));
        widget.installEventFilter(this);
    }

    static LookStyler& on(QWidget& widget) {
        for (QObject* child : widget.children()) {
            if (auto* styler = dynamic_cast<LookStyler*>(child)) {
                return *styler;
            }
        }
        return *new LookStyler(widget);
    }

    std::optional<Typo> typo;
    std::optional<Ink> ink;
    Ink selected;
    InkRule rule = InkRule::look;
    bool sectionLabel = false;
    bool outsideBand = false;

    void restyle() {
        if (restyling_) {
            return;
        }
        restyling_ = true;
        QPalette own = ownSide();
        const LookReading reading = LookReading::of(widget_);
        restyleFont(reading);
        if (const auto colour = inkColour(reading)) {
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                    own.setColor(group, role, *colour);
                }
            }
        }
        // The palette is this styler's alone: worked out whole each time, set only when it changed.
        if (own != applied_ || own.resolveMask() != applied_.resolveMask()) {
            applied_ = own;
            widget_.setPalette(own);
        }
        restyling_ = false;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (watched == &widget_ &&
            (type == LookWindows::lookChangeEvent() || type == QEvent::ParentChange ||
             type == QEvent::Show)) {
            restyle();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    /// Back on the window's side inside a painted band; otherwise nothing of its own.
    QPalette ownSide() {
        if (!outsideBand) {
            return QPalette();
        }
        const LookReading outside = LookReading::of(widget_, true);
        if (outside.look == AppLook::quellmark && outside.side != outside.windowSide) {
            look_environment::setSide(widget_, outside.windowSide);
            return lookPalette(LookReading::of(widget_).tokens);
        }
        look_environment::setSide(widget_, std::nullopt);
        return QPalette();
    }

    void restyleFont(const LookReading& reading) {
        if (!typo && !sectionLabel) {
            return;
        }
        QFont font = typo ? lookFont(typography::font(*typo, reading.textScale, reading.look),
                                     QApplication::font())
                          : (widget_.parentWidget() != nullptr ? widget_.parentWidget()->font()
                                                               : QApplication::font());
        if (sectionLabel) {
            const auto label = look_label::sectionLabel(reading.look, reading.drawn.style);
            if (label.typewriter) {
                const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                font.setFamilies(fixed.families().isEmpty() ? QStringList{fixed.family()}
                                                            : fixed.families());
                font.setStyleHint(QFont::Monospace);
            }
            font.setLetterSpacing(QFont::AbsoluteSpacing, label.tracking);
            font.setCapitalization(label.uppercase ? QFont::AllUppercase : QFont::MixedCase);
        }
        if (widget_.font() != font) {
            widget_.setFont(font);
        }
    }

    std::optional<QColor> inkColour(const LookReading& reading) const {
        std::optional<QColor> colour;
        if (sectionLabel) {
            const auto label = look_label::sectionLabel(reading.look, reading.drawn.style);
            if (label.ink) {
                colour = reading.color(*label.ink);
            }
        }
        if (!ink) {
            return colour;
        }
        switch (rule) {
            case InkRule::look:
                return reading.ink(*ink);
            case InkRule::system:
                return reading.plain(*ink);
            case InkRule::onlyInk: {
                const auto* level = std::get_if<InkLevel>(&ink->value);
                const auto role =
                    level ? look_ink::onlyInk(reading.look, reading.onSelection, *level)
                          : std::nullopt;
                return role ? std::optional(reading.color(*role)) : colour;
            }
            case InkRule::rowTint:
                return reading.ink(Palette::rowInk(*ink, reading.look, reading.onSelection, selected));
        }
        return colour;
    }

    QWidget& widget_;
    bool restyling_ = false;
    QPalette applied_;
};

}  // namespace

void setTypo(QWidget& widget, const Typo& typo) {
    auto& styler = LookStyler::on(widget);
    styler.typo = typo;
    styler.restyle();
}

void setInk(QWidget& widget, const Ink& ink) {
    auto& styler = LookStyler::on(widget);
    styler.ink = ink;
    styler.rule = LookStyler::InkRule::look;
    styler.restyle();
}

void setSystemInk(QWidget& widget, InkLevel level) {
    auto& styler = LookStyler::on(widget);
    styler.ink = Ink{level};
    styler.rule = LookStyler::InkRule::system;
    styler.restyle();
}

void setLookOnlyInk(QWidget& widget, InkLevel level) {
    auto& styler = LookStyler::on(widget);
    styler.ink = Ink{level};
    styler.rule = LookStyler::InkRule::onlyInk;
    styler.restyle();
}

void setRowTint(QWidget& widget, const Ink& color, const Ink& selected) {
    auto& styler = LookStyler::on(widget);
    styler.ink = color;
    styler.selected = selected;
    styler.rule = LookStyler::InkRule::rowTint;
    styler.restyle();
}

void setSectionLabel(QWidget& widget) {
    auto& styler = LookStyler::on(widget);
    styler.sectionLabel = true;
    styler.restyle();
}

void setOutsideBand(QWidget& widget) {
    auto& styler = LookStyler::on(widget);
    styler.outsideBand = true;
    styler.restyle();
}

}  // namespace quellmark
