#pragma once
// The menu-bar item and the Dock badge on this desktop: the item is a tray icon drawn from the
// core's `MenuBarIconDrawing`, and the badge, which has no Dock tile to sit on, goes into the
// tray icon's tooltip. A Dock icon maps to the application having a window beside its tray icon
// ("window and tray"); without one it lives in the tray alone ("tray only"), so closing its last
// window must not end it unless it runs only while a window is open.
// Main thread only.

#include <QIcon>
#include <QObject>
#include <QPalette>

#include <optional>
#include <string>

#include "QuellmarkCore/presence/DisplayMode.hpp"
#include "QuellmarkCore/presence/MenuBarIcon.hpp"

class QSystemTrayIcon;
class QWidget;

namespace quellmark {

/// The colours of the inks that are not the system's own. They stand until the look names them.
namespace tray_ink {
inline constexpr QRgb quellmarkBlue = 0xFF1E6FD9;
inline constexpr QRgb orange = 0xFFFF9500;
inline constexpr QRgb red = 0xFFFF3B30;
}  // namespace tray_ink

/// The icon of one drawing: the glyph and then the number, in the drawing's ink (the template
/// ink takes the palette's text colour, the accent ink its highlight). `height` in pixels.
QIcon renderMenuBarIcon(const MenuBarIconDrawing& drawing, const QPalette& palette,
                        int height = 22);

/// The tray icon's tooltip: the product name, then the badge label when there is one.
QString trayToolTip(const std::optional<std::string>& badgeLabel);

/// Where the application shows itself on this desktop.
enum class DesktopPresence { windowAndTray, trayOnly };

class TrayPresence : public QObject {
    Q_OBJECT

  public:
    explicit TrayPresence(QObject* parent = nullptr);
    ~TrayPresence() override;

    /// Shows or hides the tray icon (`menu_bar_presence_policy::showsMenuBarItem`).
    void setShown(bool shown);
    void setDrawing(const MenuBarIconDrawing& drawing);
    /// The Dock badge's label (`DockBadge::dockLabel`); absent clears it.
    void setBadgeLabel(const std::optional<std::string>& label);
    /// Carries out a Dock-icon change: the presence follows `showsDockIcon`; a tray-only
    /// application keeps running with no window; `activatesApp` raises and activates `window`.
    void apply(const DockIconChange& change, bool foregroundOnly, QWidget* window);

    bool isShown() const noexcept { return shown_; }
    DesktopPresence presence() const noexcept { return presence_; }
    const MenuBarIconDrawing& drawing() const noexcept { return drawing_; }
    QSystemTrayIcon& trayIcon() noexcept { return *tray_; }

  private:
    QSystemTrayIcon* tray_;
    bool shown_ = false;
    DesktopPresence presence_ = DesktopPresence::windowAndTray;
    MenuBarIconDrawing drawing_;
};

}  // namespace quellmark
