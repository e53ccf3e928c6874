#include "Quellmark/AppBaseline.hpp"

#include "tests/Quellmark/harness/AppTestPaths.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"
#include "tests/support/TempDir.hpp"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QStyle>

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(AppBaseline, EmptyMainWindowOpensWithFusionAndCanBeCaptured) {
    auto window = makeEmptyMainWindow();
    ASSERT_TRUE(quellmark::testing::showAndWait(*window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quellmark"));
    EXPECT_EQ(&quellmark::testing::child<QMainWindow>(*window, QStringLiteral("mainWindow")),
              window.get());
    EXPECT_NO_THROW(quellmark::testing::child(*window, QStringLiteral("mainContent")));
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Quellmark"));

    const auto png = quellmark::testing::screenshot(*window, "empty-main-window");
    const QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull()) << png;
    EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio());
}

// The program itself, as CI starts it: the window opens offscreen and the capture option works.
TEST(AppBaseline, ProgramStartsAndSavesAScreenshotOfItsWindow) {
    quellmark::testing::TempDir dir;
    const auto png = dir / "shots/main.png";
    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QString::fromLocal8Bit(quellmark::testing::appExecutable()),
                  {QStringLiteral("--screenshot"), QString::fromStdString(png.string())});
    ASSERT_TRUE(program.waitForFinished(60000)) << program.errorString().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_FALSE(image.isNull());
}

}  // namespace
}  // namespace quellmark
