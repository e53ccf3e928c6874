// The program's entry: the baseline, then the application's start-up, then its first window.

#include "Quellmark/AppBaseline.hpp"
#include "Quellmark/QuellmarkApp.hpp"
#include "Quellmark/support/Screenshot.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWidget>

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

    int status = 0;
    {
        quellmark::QuellmarkApp::Parts parts;
        parts.desktopPalette = desktopPalette;
        parts.startsSession = true;
        quellmark::QuellmarkApp quellmarkApp(std::move(parts));
        quellmarkApp.open();

        if (parser.isSet(screenshot)) {
            const std::filesystem::path target = parser.value(screenshot).toStdString();
            QTimer::singleShot(0, &app, [&quellmarkApp, target] {
                QWidget* front = quellmarkApp.shells().frontmost();
                QApplication::exit(front && quellmark::saveScreenshot(*front, target) ? 0 : 1);
            });
        }
        status = QApplication::exec();
    }
    // Background work is stopped here, while the statics it uses are still alive.
    quellmark::TaskPool::shared().shutdown(quellmark::TaskPool::kExitPatience);
    return status;
}
