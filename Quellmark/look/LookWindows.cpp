#include "Quellmark/look/LookWindows.hpp"

#include "Quellmark/look/LookPalette.hpp"

#include <QApplication>
#include <QColorDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>

#include <iterator>

namespace quellmark {
namespace {

LookWindows* currentWindows = nullptr;

}  // namespace

LookWindows* LookWindows::current() { return currentWindows; }

QEvent::Type LookWindows::lookChangeEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void LookWindows::notify(QWidget& root) {
    QEvent event(lookChangeEvent());
    QCoreApplication::sendEvent(&root, &event);
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        QEvent each(lookChangeEvent());
        QCoreApplication::sendEvent(widget, &each);
    }
}

LookWindows::LookWindows(LookStore& store, const LookColorTables& tables)
    : store_(store), tables_(tables) {}

LookWindows::~LookWindows() {
    if (currentWindows == this) {
        currentWindows = nullptr;
    }
    if (started_ && qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

void LookWindows::start() {
    if (started_) {
        return;
    }
    started_ = true;
    currentWindows = this;
    qApp->installEventFilter(this);
    applyAll();
}

bool LookWindows::paintsWindow(const QWidget& window) {
    if (!window.isWindow()) {
        return false;
    }
    const Qt::WindowType type = window.windowType();
    if (type != Qt::Window && type != Qt::Dialog) {
        return false;  // menus, tooltips, popups, splash screens, the desktop
    }
    return qobject_cast<const QMessageBox*>(&window) == nullptr &&
           qobject_cast<const QFileDialog*>(&window) == nullptr &&
           qobject_cast<const QColorDialog*>(&window) == nullptr &&
           qobject_cast<const QFontDialog*>(&window) == nullptr &&
           qobject_cast<const QInputDialog*>(&window) == nullptr &&
           qobject_cast<const QProgressDialog*>(&window) == nullptr &&
           qobject_cast<const QErrorMessage*>(&window) == nullptr;
}

void LookWindows::apply(AppLook look, QWidget& window) {
    auto found = original_.find(&window);
    if (found != original_.end() && found->second.window.isNull()) {
        // A closed window's entry whose address a new window now has.
        original_.erase(found);
        found = original_.end();
    }
    if (look == AppLook::classic) {
        if (found == original_.end()) {
            return;
        }
        const Original original = found->second;
        original_.erase(found);
        window.setPalette(original.palette);
        window.setAutoFillBackground(original.autoFill);
        notify(window);
        return;
    }
    if (!paintsWindow(window)) {
        return;
    }
    auto entry = found;
    if (entry == original_.end()) {
        Original original;
        original.window = &window;
        if (window.testAttribute(Qt::WA_SetPalette)) {
            original.palette = window.palette();
        }
        original.autoFill = window.autoFillBackground();
        entry = original_.emplace(&window, original).first;
    }
    const auto table = tables_.table();
    Original& painted = entry->second;
    // Repainted by generation and side, never by comparing colours: the frequent show and
    // activation events then cost one lookup.
    if (painted.generation == table->generation && painted.side == side_ &&
        painted.increasedContrast == increasedContrast_) {
        return;
    }
    window.setPalette(lookPalette(table->tokens(side_, increasedContrast_)));
    window.setAutoFillBackground(true);
    painted.generation = table->generation;
    painted.side = side_;
    painted.increasedContrast = increasedContrast_;
    notify(window);
}

void LookWindows::applyAll() {
    const AppLook look = store_.look();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        apply(look, *window);
    }
    for (auto it = original_.begin(); it != original_.end();) {
        it = it->second.window.isNull() ? original_.erase(it) : std::next(it);
    }
}

void LookWindows::setWindowSide(LookAppearance side, bool increasedContrast) {
    if (side == side_ && increasedContrast == increasedContrast_) {
        return;
    }
    side_ = side;
    increasedContrast_ = increasedContrast;
    applyAll();
}

bool LookWindows::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::Show || type == QEvent::WindowActivate) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->isWindow()) {
            apply(store_.look(), *widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quellmark
