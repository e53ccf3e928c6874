#pragma once
// Helpers for widget tests: find widgets by object name or text, click and type, act on the next
// modal dialog, save screenshots. A missing widget throws, which fails the test with its name.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quellmark::testing {

/// The one descendant of `root` (or `root` itself) of type W named `name`.
template <class W = QWidget>
W& child(QObject& root, const QString& name) {
    if (root.objectName() == name) {
        if (auto* self = qobject_cast<W*>(&root)) {
            return *self;
        }
    }
    const auto found = root.findChildren<W*>(name);
    if (found.size() != 1) {
        throw std::runtime_error(std::to_string(found.size()) + " widgets named \"" +
                                 name.toStdString() + "\" under \"" +
                                 root.objectName().toStdString() + "\"");
    }
    return *found.front();
}

/// The one button under `root` whose text is `text` (mnemonic ampersands ignored).
QAbstractButton& buttonWithText(QWidget& root, const QString& text);

/// A left click in the middle of the widget.
void click(QWidget& widget);
void click(QObject& root, const QString& name);

void pressKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void typeText(QWidget& widget, const QString& text);

/// Right-clicks the middle of `index` in `view` and returns the visible top-level menu named
/// `menuName` that the click opened, or null when none is open.
QMenu* openContextMenu(QAbstractItemView& view, const QModelIndex& index, const QString& menuName);

/// Shows a window and waits until it is exposed; false when it never was.
bool showAndWait(QWidget& window);

/// Calls `act` with the next modal dialog once it is shown. Arrange this before the call that
/// opens the dialog (that call blocks in the dialog's event loop). Fails the test when no modal
/// dialog appears within `timeout`.
void onNextModal(std::function<void(QWidget&)> act,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Saves a PNG of `widget` as `<name>.png` in the screenshot folder (QUELLMARK_SCREENSHOT_DIR in
/// the environment, else the test build's screenshots folder) and returns its path.
std::filesystem::path screenshot(QWidget& widget, std::string_view name);

}  // namespace quellmark::testing
