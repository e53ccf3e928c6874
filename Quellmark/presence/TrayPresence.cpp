#include "Quellmark/presence/TrayPresence.hpp"

#include "Quellmark/look/BrandMark.hpp"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

QIcon renderMenuBarIcon(const MenuBarIconDrawing& drawing, const QPalette& palette, int height) {
    const QPixmap image = quellmarkMenuBarMark(drawing, height, palette);
    return image.isNull() ? QIcon() : QIcon(image);
}

QString trayToolTip(const std::optional<std::string>& badgeLabel) {
    // The product name is never translated; the label is digits only.
    QString tip = QStringLiteral("Quellmark");
    if (badgeLabel) {
        tip += QStringLiteral(" (") + QString::fromStdString(*badgeLabel) + QStringLiteral(")");
    }
    return tip;
}

TrayPresence::TrayPresence(QObject* parent)
    : QObject(parent),
      tray_(new QSystemTrayIcon(this)),
      drawing_{MenuBarIconDrawing::Glyph::logo, std::nullopt, MenuBarIconDrawing::Ink::template_} {
    tray_->setObjectName(QStringLiteral("trayIcon"));
    tray_->setIcon(renderMenuBarIcon(drawing_, QApplication::palette()));
    tray_->setToolTip(trayToolTip(std::nullopt));
}

TrayPresence::~TrayPresence() = default;

void TrayPresence::setShown(bool shown) {
    shown_ = shown;
    if (shown && !QSystemTrayIcon::isSystemTrayAvailable()) {
        // No tray host (an offscreen run, a desktop without a status-notifier host): the item
        // stays out, said once per run.
        static bool told = false;
        if (!told) {
            told = true;
            Log::category("app").notice(
                "no system tray is available; the menu-bar item is not shown");
        }
        return;
    }
    tray_->setVisible(shown);
}

void TrayPresence::setDrawing(const MenuBarIconDrawing& drawing) {
    if (drawing == drawing_) {
        return;
    }
    drawing_ = drawing;
    tray_->setIcon(renderMenuBarIcon(drawing_, QApplication::palette()));
}

void TrayPresence::setBadgeLabel(const std::optional<std::string>& label) {
    tray_->setToolTip(trayToolTip(label));
}

void TrayPresence::apply(const DockIconChange& change, bool foregroundOnly, QWidget* window) {
    presence_ = change.showsDockIcon ? DesktopPresence::windowAndTray : DesktopPresence::trayOnly;
    QApplication::setQuitOnLastWindowClosed(
        menu_bar_presence_policy::quitsOnLastWindowClose(foregroundOnly));
    if (change.activatesApp && window != nullptr) {
        window->raise();
        window->activateWindow();
    }
}

}  // namespace quellmark
