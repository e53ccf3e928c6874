#include "Quellmark/list/SourceMenu.hpp"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/presence/SettingsStaging.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark::source_menu {

namespace {

UserDefaults& stagingStore(const SettingsOpening& opening) {
    return opening.defaults ? *opening.defaults : *UserDefaults::standard();
}

bool namesSettings(const QAction& action) {
    if (action.menuRole() == QAction::PreferencesRole) return true;
    const QString title = action.text().remove(QLatin1Char('&'));
    return title.startsWith(QStringLiteral("Settings")) ||
           title.startsWith(QStringLiteral("Preferences"));
}

// The staging is written before anything opens, so the window finds it when it reads.
void openStaged(const SettingsOpening& opening) {
    if (opening.bringForward) opening.bringForward();
    if (opening.openSettings && opening.openSettings()) return;
    if (QAction* item = settingsMenuItem()) {
        item->trigger();
        return;
    }
    Log::category("app").error("{}", notOpenedLog);
}

}  // namespace

void chooseManualSource(const std::string& bundleID, const SettingsOpening& opening) {
    settings_staging::stageManualSource(stagingStore(opening), bundleID);
    openStaged(opening);
}

void chooseHomebrewSwitch(const SettingsOpening& opening) {
    settings_staging::stage(stagingStore(opening), SettingsDestination::homebrewForOtherApps);
    openStaged(opening);
}

QAction* addManualSourceItem(QMenu& menu, const std::string& bundleID, SettingsOpening opening) {
    QAction* item = menu.addAction(QString::fromUtf8(manualSourceTitle));
    QObject::connect(item, &QAction::triggered, &menu,
                     [bundleID, opening = std::move(opening)] {
                         chooseManualSource(bundleID, opening);
                     });
    return item;
}

QAction* addHomebrewSwitchItem(QMenu& menu, SettingsOpening opening) {
    QAction* item = menu.addAction(QString::fromUtf8(homebrewSwitchTitle));
    QObject::connect(item, &QAction::triggered, &menu,
                     [opening = std::move(opening)] { chooseHomebrewSwitch(opening); });
    return item;
}

QAction* settingsMenuItem() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* main = qobject_cast<QMainWindow*>(window);
        if (!main || !main->isVisible()) continue;
        // Asked without `menuBar()`, which would give the window an empty bar of its own.
        auto* bar = qobject_cast<QMenuBar*>(main->menuWidget());
        if (!bar) continue;
        const auto menus = bar->actions();
        if (menus.isEmpty() || !menus.first()->menu()) return nullptr;
        for (QAction* item : menus.first()->menu()->actions()) {
            if (!item->isSeparator() && namesSettings(*item)) return item;
        }
        return nullptr;
    }
    return nullptr;
}

}  // namespace quellmark::source_menu
