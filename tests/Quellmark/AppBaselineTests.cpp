#include "Quellmark/AppBaseline.hpp"

#include "tests/Quellmark/harness/AppTestPaths.hpp"
#include "tests/support/TempDir.hpp"

#include <QApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace quellmark {
namespace {

// The program itself, as CI starts it: it builds its environment and controller, its window
// opens offscreen and the capture option works.
TEST(AppBaseline, ProgramStartsAndSavesAScreenshotOfItsWindow) {
    quellmark::testing::TempDir dir;
    const auto png = dir / "shots/main.png";
    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The start-up builds the data folder and the settings: in the test's folder, not the home.
    const auto home = QString::fromStdString((dir / "home").string());
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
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
