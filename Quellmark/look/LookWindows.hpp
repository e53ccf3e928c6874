#pragma once
// Brings the look to the application's windows: a window of our own takes the palette of the
// current look generation and window side when it is shown or activated and after every visible
// change of the look; the classic look gives each painted window back the palette it had. Qt's
// standard dialogs (message boxes, file, colour, font, input and progress dialogs), menus,
// tooltips and other popups are never painted.
//
// Thread contract: GUI thread only.

#include "QuellmarkCore/look/LookChoice.hpp"
#include "QuellmarkCore/look/LookColorTables.hpp"
#include "QuellmarkCore/look/LookStore.hpp"

#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <map>

namespace quellmark {

class LookWindows final : public QObject {
    Q_OBJECT
  public:
    LookWindows(LookStore& store, const LookColorTables& tables);
    ~LookWindows() override;

    /// Begins painting: watches windows being shown and activated, then applies the look to every
    /// window. A second call does nothing.
    void start();
    /// The look in force on every top-level window; forgets windows that are gone.
    void applyAll();
    void apply(AppLook look, QWidget& window);

    /// The side windows are drawn in, from the desktop; a change repaints every window.
    void setWindowSide(LookAppearance side, bool increasedContrast = false);
    LookAppearance windowSide() const { return side_; }

    bool increasedContrast() const { return increasedContrast_; }
    LookStore& store() const { return store_; }
    const LookColorTables& tables() const { return tables_; }

    /// The started one that look-aware widgets read; none before `start()` or once it is gone.
    static LookWindows* current();
    /// Sent to a window and every widget in it after the window took a new look, side or
    /// generation (or gave its look back), so look-aware widgets work out their styles again.
    static QEvent::Type lookChangeEvent();
    /// Sends `lookChangeEvent()` to `root` and all widgets under it.
    static void notify(QWidget& root);

    /// Ours, not one of Qt's standard dialogs or a popup.
    static bool paintsWindow(const QWidget& window);
    /// Windows painted and not yet given back their own palette.
    std::size_t rememberedCount() const { return original_.size(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Original {
        QPointer<QWidget> window;
        QPalette palette;  // empty (nothing resolved) when the window had no palette of its own
        bool autoFill = false;
        std::int64_t generation = -1;  // what it was last painted with
        LookAppearance side = LookAppearance::dark;
        bool increasedContrast = false;
    };

    LookStore& store_;
    const LookColorTables& tables_;
    LookAppearance side_ = LookAppearance::light;
    bool increasedContrast_ = false;
    bool started_ = false;
    std::map<const QWidget*, Original> original_;
};

}  // namespace quellmark
