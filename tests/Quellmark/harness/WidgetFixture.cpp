#include "tests/Quellmark/harness/WidgetFixture.hpp"

#include "Quellmark/support/Screenshot.hpp"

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

void onNextModal(std::function<void(QWidget&)> act, std::chrono::milliseconds timeout) {
    auto* poll = new QTimer(qApp);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QWidget* before = QApplication::activeModalWidget();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act), deadline, before] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != before && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(*modal);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    poll->start(10);
}

std::filesystem::path screenshot(QWidget& widget, std::string_view name) {
    const char* folder = std::getenv("QUELLMARK_SCREENSHOT_DIR");
    const std::filesystem::path dir = folder != nullptr && *folder != '\0'
                                          ? std::filesystem::path(folder)
                                          : std::filesystem::path(QUELLMARK_SCREENSHOT_DIR);
    auto path = dir / (std::string(name) + ".png");
    EXPECT_TRUE(saveScreenshot(widget, path)) << path;
    return path;
}

}  // namespace quellmark::testing
