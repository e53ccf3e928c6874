// The program's entry: the baseline, then the application's start-up, then its first window.

#include "Quellmark/AppBaseline.hpp"
#include "Quellmark/QuellmarkApp.hpp"
#include "Quellmark/support/DemoTrust.hpp"
#include "Quellmark/support/Screenshot.hpp"
#include "Quellmark/support/ScreenshotTour.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <string_view>

namespace {

struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption screenshot{
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the main window to <file> once it is shown, then quit."),
        QStringLiteral("file")};
    QCommandLineOption screenshots{
        QStringLiteral("screenshots"),
        QStringLiteral("Once the first check has ended, save the main window, the digest and the "
                       "menu-bar panel into <folder>, run Update All, check again, save them "
                       "again, then quit."),
        QStringLiteral("folder")};

    CommandLine() {
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(screenshot);
        parser.addOption(screenshots);
    }
};

/// `--help` and `--version` answer on a machine without a display: they are read before the
/// GUI application (which needs a display) exists, and the program ends there.
void answerWithoutDisplay(int argc, char* argv[]) {
    static constexpr std::string_view kAnswered[] = {"-h", "--help", "-?", "--help-all", "-v",
                                                     "--version"};
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        for (const std::string_view answered : kAnswered) {
            asked = asked || arg == answered;
        }
    }
    if (!asked) {
        return;
    }
    QCoreApplication core(argc, argv);
    quellmark::applyNames();
    CommandLine commandLine;
    commandLine.parser.process(core);  // prints the answer and exits
}

}  // namespace

int main(int argc, char* argv[]) {
    answerWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    const QPalette desktopPalette = QGuiApplication::palette();  // before the baseline replaces it
    quellmark::applyBaseline(app);

    CommandLine commandLine;
    QCommandLineParser& parser = commandLine.parser;
    const QCommandLineOption& screenshot = commandLine.screenshot;
    const QCommandLineOption& screenshots = commandLine.screenshots;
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

        // The picture shows the window once the session's first check has ended (or after four
        // minutes without its end), so it shows what the check found.
        QTimer screenshotTurns;
        if (parser.isSet(screenshot)) {
            const std::filesystem::path target = parser.value(screenshot).toStdString();
            screenshotTurns.setInterval(250);
            QObject::connect(&screenshotTurns, &QTimer::timeout, &app,
                             [&quellmarkApp, target, turns = 0]() mutable {
                                 const auto& controller = *quellmarkApp.controller();
                                 const bool checked = controller.sessionBegun() &&
                                                      controller.result() &&
                                                      !controller.scanning();
                                 if (!checked && ++turns < 4 * 60 * 4) {
                                     return;
                                 }
                                 QWidget* front = quellmarkApp.shells().frontmost();
                                 QApplication::exit(
                                     front && quellmark::saveScreenshot(*front, target) ? 0 : 1);
                             });
            screenshotTurns.start();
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
