#include "Quellmark/AppBaseline.hpp"

#include "tests/Quellmark/harness/AppTestPaths.hpp"
#include "tests/support/TempDir.hpp"

#include <QApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace quellmark {
namespace {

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
