#include "Quellmark/look/LookApplication.hpp"

#include "Quellmark/look/DesktopScheme.hpp"
#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace quellmark {
namespace {

/// The flag an earlier launch's onboarding left behind.
constexpr std::string_view hasOnboardedKey = "hasOnboarded";

}  // namespace

QtLookScheduler::QtLookScheduler() : context_(std::make_unique<QObject>()) {}

QtLookScheduler::~QtLookScheduler() = default;

void QtLookScheduler::after(std::chrono::nanoseconds delay, std::function<void()> job) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
    QTimer::singleShot(milliseconds, context_.get(), std::move(job));
}

LookApplication::LookApplication(LookStore& store, const Launch& launch)
    : store_(store),
      tables_(std::make_unique<LookColorTables>(store.drawn())),
      windows_(std::make_unique<LookWindows>(store, *tables_)),
      scheme_(std::make_unique<DesktopScheme>(launch.desktopPalette, launch.busAddress)) {
    store_.settle(launch.returningInstall, launch.welcomeSuppressed);
    windows_->setWindowSide(scheme_->side());
    store_.onChange = [windows = windows_.get()] { windows->applyAll(); };
    scheme_->onChange = [windows = windows_.get()](LookAppearance side) {
        windows->setWindowSide(side);
    };
    windows_->start();
    // A custom look still unwritten when the program ends is written on the way out.
    quit_ = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             [&store] { store.writePendingCustom(); });
}

LookApplication::~LookApplication() {
    QObject::disconnect(quit_);
    store_.onChange = nullptr;
    store_.writePendingCustom();
    scheme_.reset();
    windows_.reset();
    tables_.reset();
    if (ownsShared_) {
        // Its scheduler's timers belong to the event loop, which must outlive them.
        LookStore::installShared(nullptr);
    }
}

std::unique_ptr<LookApplication> LookApplication::install(std::shared_ptr<UserDefaults> defaults,
                                                          QPalette desktopPalette) {
    Launch launch;
    launch.returningInstall = defaults && defaults->boolValue(hasOnboardedKey);
    launch.desktopPalette = std::move(desktopPalette);
    return install(std::move(defaults), launch);
}

std::unique_ptr<LookApplication> LookApplication::install(std::shared_ptr<UserDefaults> defaults,
                                                          const Launch& launch) {
    LookStore::installShared(
        std::make_unique<LookStore>(std::move(defaults), std::make_shared<QtLookScheduler>()));
    auto look = std::make_unique<LookApplication>(LookStore::shared(), launch);
    look->ownsShared_ = true;
    return look;
}

}  // namespace quellmark
