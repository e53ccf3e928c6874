#include "Quellmark/windows/AppScenes.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>
#include <stdexcept>

#include "Quellmark/look/LookReading.hpp"
#include "Quellmark/windows/AppShell.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {
namespace {

struct SingleScene {
    std::string_view id;
    const char* title;
    const char* objectName;
};

// The framework's settings window is titled after the application.
constexpr SingleScene kSingleScenes[] = {
    {scene_id::about, "About Quellmark", "aboutWindow"},
    {scene_id::diagnostics, "Quellmark Diagnostics", "diagnosticsWindow"},
    {scene_id::acknowledgements, "Acknowledgements", "acknowledgementsWindow"},
    {scene_id::settings, "Quellmark Settings", "settingsWindow"},
};

// Runs the main window's start step the first time its content is shown.
class FirstShowWatch : public QObject {
  public:
    FirstShowWatch(QWidget& content, std::function<void()> action)
        : QObject(&content), action_(std::move(action)) {
        content.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && action_) {
            watched->removeEventFilter(this);
            std::exchange(action_, nullptr)();
        }
        return false;
    }

  private:
    std::function<void()> action_;
};

}  // namespace

int scene_text::clampedStep(std::int64_t stored) {
    return static_cast<int>(std::clamp<std::int64_t>(stored, smallestTextStep, largestTextStep));
}

AppScenes::AppScenes(Context context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {
    if (!context_.defaults || !context_.shells) {
        throw std::invalid_argument("AppScenes needs the defaults and the shell registry");
    }
}

AppScenes::~AppScenes() {
    for (auto& [id, window] : singles_) {
        delete window.data();
    }
}

void AppScenes::applyTextSize(QWidget& root) const {
    look_environment::setTextSize(
        root, scene_text::clampedStep(context_.defaults->integerValue(scene_text::textSizeKey)));
}

QWidget* AppScenes::openWindow(std::string_view id) {
    if (id == scene_id::main) {
        QWidget* window = makeMainWindow();
        window->show();
        return window;
    }
    if (QWidget* open = singleWindow(id)) {
        if (open->isMinimized()) {
            open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        }
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    QWidget* window = makeSingleWindow(id);
    if (window) {
        window->show();
    }
    return window;
}

QWidget* AppScenes::singleWindow(std::string_view id) const {
    const auto found = singles_.find(id);
    return found == singles_.end() ? nullptr : found->second.data();
}

QWidget* AppScenes::makeMainWindow() {
    auto* window = new QMainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("Quellmark"));
    auto* shell = new QWidget(window);
    shell->setObjectName(QStringLiteral("mainContent"));
    window->setCentralWidget(shell);
    if (context_.controller) {
        auto* columns = new QHBoxLayout(shell);
        columns->setContentsMargins(0, 0, 0, 0);
        auto* appShell = new AppShell(
            {context_.controller, context_.defaults, context_.shells, context_.prompter,
             context_.shellSeams},
            shell);
        columns->addWidget(appShell);
        window->addToolBar(&appShell->toolBar());
        window->setWindowTitle(QString::fromStdString(appShell->section().title()));
    }
    if (!context_.notice.empty()) {
        auto* notice = new QLabel(QString::fromStdString(context_.notice));
        notice->setObjectName(QStringLiteral("mainNotice"));
        window->statusBar()->addWidget(notice, 1);
    }
    new ShellWindowReporter(*context_.shells, *shell);
    new FirstShowWatch(*shell, [this] { startStep(); });
    window->resize(kMainWidth, kMainHeight);
    applyTextSize(*window);
    return window;
}

QWidget* AppScenes::makeSingleWindow(std::string_view id) {
    const auto* scene = std::find_if(std::begin(kSingleScenes), std::end(kSingleScenes),
                                     [id](const SingleScene& s) { return s.id == id; });
    if (scene == std::end(kSingleScenes)) {
        return nullptr;
    }
    // Closing hides it; the same window comes back at the next opening.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QString::fromLatin1(scene->objectName));
    window->setWindowTitle(QString::fromUtf8(scene->title));
    applyTextSize(*window);
    singles_[std::string(id)] = window;
    return window;
}

void AppScenes::startStep() {
    if (context_.suppressesWelcome && context_.suppressesWelcome()) {
        return;
    }
    if (!context_.defaults->boolValue(scene_text::hasOnboardedKey)) {
        showOnboarding_ = true;
    }
}

void AppScenes::applicationBecameActive() {
    for ([[maybe_unused]] QWidget* window : context_.shells->openNewestFirst()) {
        ++becomingActiveRuns_;
        if (context_.controller) {
            context_.controller->refreshRunningIDs();
        }
    }
}

}  // namespace quellmark
