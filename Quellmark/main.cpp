// The program's entry: the baseline, then the application's start-up, then its first window.

#include "Quellmark/AppBaseline.hpp"
#include "Quellmark/QuellmarkApp.hpp"
#include "Quellmark/support/DemoTrust.hpp"
#include "Quellmark/support/Screenshot.hpp"
#include "Quellmark/support/ScreenshotTour.hpp"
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
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral("Once the first check has ended, save the main window, the digest and the "
                       "menu-bar panel into <folder>, run Update All, check again, save them "
                       "again, then quit."),
        QStringLiteral("folder"));
    parser.addOption(screenshots);
    parser.process(app);

    int status = 0;
    {
        quellmark::QuellmarkApp::Parts parts;
        parts.desktopPalette = desktopPalette;
        parts.startsSession = true;
        // A demonstration tree (scripts/run without a platform root) brings its own authority;
        // it is trusted only together with the tree's root, and the window says so.
        if (const auto demo =
                quellmark::demo_trust::read(quellmark::demo_trust::processEnvironment())) {
            parts.notice = quellmark::demo_trust::notice(*demo);
            parts.makeEnvironment = [configuration = quellmark::demo_trust::configuration(*demo)](
                                        quellmark::AppEnvironment::Shell shell) {
                return quellmark::AppEnvironment::live(std::move(shell), configuration);
            };
        }
        quellmark::QuellmarkApp quellmarkApp(std::move(parts));
        quellmarkApp.open();

        if (parser.isSet(screenshot)) {
            const std::filesystem::path target = parser.value(screenshot).toStdString();
            QTimer::singleShot(0, &app, [&quellmarkApp, target] {
                QWidget* front = quellmarkApp.shells().frontmost();
                QApplication::exit(front && quellmark::saveScreenshot(*front, target) ? 0 : 1);
            });
        }
        quellmark::ScreenshotTour tour(quellmarkApp, parser.value(screenshots).toStdString());
        if (parser.isSet(screenshots)) {
            tour.start();
        }
        status = QApplication::exec();
    }
    // Background work is stopped here, while the statics it uses are still alive.
    quellmark::TaskPool::shared().shutdown(quellmark::TaskPool::kExitPatience);
    return status;
}
