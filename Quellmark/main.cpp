// The program's entry: the baseline, the look, then the main window.

#include "Quellmark/AppBaseline.hpp"
#include "Quellmark/look/LookApplication.hpp"
#include "Quellmark/support/Screenshot.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QPalette desktopPalette = QGuiApplication::palette();  // before the baseline replaces it
    quellmark::applyBaseline(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the main window to <file> once it is shown, then quit."),
        QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    const auto look =
        quellmark::LookApplication::install(quellmark::UserDefaults::standard(), desktopPalette);
    auto window = quellmark::makeEmptyMainWindow();
    window->show();

    if (parser.isSet(screenshot)) {
        const std::filesystem::path target = parser.value(screenshot).toStdString();
        QTimer::singleShot(0, &app, [&window, target] {
            QApplication::exit(quellmark::saveScreenshot(*window, target) ? 0 : 1);
        });
    }
    const int status = QApplication::exec();
    // Background work is stopped here, while the statics it uses are still alive.
    quellmark::TaskPool::shared().shutdown(quellmark::TaskPool::kExitPatience);
    return status;
}
