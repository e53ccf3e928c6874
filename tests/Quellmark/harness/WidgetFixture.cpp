#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include "Quellmark/support/Screenshot.hpp"
#include "tests/Quellmark/harness/AppTestPaths.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace quellmark::testing {
namespace {

QString withoutMnemonics(QString text) {
    return text.remove(QLatin1Char('&'));
}

}  // namespace

QAbstractButton& buttonWithText(QWidget& root, const QString& text) {
    QAbstractButton* match = nullptr;
    int count = 0;
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (withoutMnemonics(button->text()) == text) {
            match = button;
            ++count;
        }
    }
    if (count != 1) {
        throw std::runtime_error(std::to_string(count) + " buttons titled \"" + text.toStdString() +
                                 "\"");
    }
    return *match;
}

void click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton);
}

void click(QObject& root, const QString& name) {
    click(child<QWidget>(root, name));
}

void pressKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(&widget, key, modifiers);
}

void typeText(QWidget& widget, const QString& text) {
    QTest::keyClicks(&widget, text);
}

bool showAndWait(QWidget& window) {
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

namespace {

// Learns of the next modal dialog from its own show event, not by looking for it on a timer, and
// hands it to the test from inside the dialog's event loop.
class NextModal final : public QObject {
  public:
    NextModal(std::function<void(QWidget&)> act, QWidget* before)
        : act_(std::move(act)), before_(before) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !settled_) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->isWindow() && widget->isModal() && widget != before_) {
                settle();
                // Posted: the show event comes before the dialog's own loop runs.
                QTimer::singleShot(0, this, [this, modal = QPointer<QWidget>(widget)] {
                    if (modal != nullptr && modal->isVisible()) {
                        act_(*modal);
                    } else {
                        ADD_FAILURE() << "the modal dialog closed before the test could act";
                    }
                    deleteLater();
                });
            }
        }
        return false;
    }

    void giveUp() {
        if (!settled_) {
            settle();
            ADD_FAILURE() << "no modal dialog appeared";
            deleteLater();
        }
    }

  private:
    void settle() {
        settled_ = true;
        qApp->removeEventFilter(this);
    }

    std::function<void(QWidget&)> act_;
    QPointer<QWidget> before_;
    bool settled_ = false;
};

}  // namespace

void onNextModal(std::function<void(QWidget&)> act, std::chrono::milliseconds timeout) {
    auto* watch = new NextModal(std::move(act), QApplication::activeModalWidget());
    qApp->installEventFilter(watch);
    // Only a guard, so that a broken test ends; the dialog itself is awaited by its event.
    QTimer::singleShot(timeout, watch, [watch] { watch->giveUp(); });
}

std::filesystem::path screenshot(QWidget& widget, std::string_view name) {
    const char* folder = std::getenv("QUELLMARK_SCREENSHOT_DIR");
    const std::filesystem::path dir = folder != nullptr && *folder != '\0'
                                          ? std::filesystem::path(folder)
                                          : std::filesystem::path(buildScreenshotFolder());
    auto path = dir / (std::string(name) + ".png");
    EXPECT_TRUE(saveScreenshot(widget, path)) << path;
    return path;
}

QMenu* openContextMenu(QAbstractItemView& view, const QModelIndex& index, const QString& menuName) {
    const QPoint centre = view.visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, view.viewport()->mapToGlobal(centre));
    QCoreApplication::sendEvent(view.viewport(), &event);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == menuName && top->isVisible()) {
            if (auto* menu = qobject_cast<QMenu*>(top)) {
                return menu;
            }
        }
    }
    return nullptr;
}

}  // namespace quellmark::testing
