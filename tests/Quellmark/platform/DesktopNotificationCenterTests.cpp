// The notifier end to end over the desktop notification service on a private bus: what Notify
// carries, a genuine click or button reaching the application as a request, and forged, foreign
// or stale signals dropped; then the same through the application's own start-up.
#include "Quellmark/platform/DesktopNotificationCenter.hpp"

#include "Quellmark/QuellmarkApp.hpp"
#include "QuellmarkCore/engine/UnattendedRunTally.hpp"
#include "QuellmarkCore/notifications/Notifier.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "QuellmarkCore/viewmodels/NowCovered.hpp"
#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"
#include "tests/Quellmark/harness/dbus/DesktopServiceNames.hpp"
#include "tests/Quellmark/harness/dbus/FakeNotifications.hpp"
#include "tests/support/TempDir.hpp"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace quellmark {
namespace {

using testing::DesktopBus;
using testing::FakeNotifications;
using testing::waitForCondition;
namespace notificationNames = testing::desktop::notifications;

QString notifierAction(std::string_view suffix) {
    return QString::fromStdString(Notifier::identifier(suffix));
}

// The service's answer to one permission request.
std::optional<bool> permissionOf(DesktopNotificationCenter& center) {
    std::optional<bool> granted;
    QEventLoop loop;
    QTimer guard;  // only a guard: the loop ends with the answer
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(testing::kBusWait);
    center.requestAuthorization([&](bool answer) {
        granted = answer;
        loop.quit();
    });
    if (!granted) {
        loop.exec();
    }
    return granted;
}

struct DesktopNotifierRig {
    DesktopBus bus;
    FakeNotifications service{bus};
    testing::TempDir dir;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<DesktopNotificationCenter> center =
        std::make_shared<DesktopNotificationCenter>(bus.address().toStdString());
    std::shared_ptr<Notifier> notifier = Notifier::make({center, dir / "preferences.json", queue});
    std::vector<Notifier::Request> handled;

    DesktopNotifierRig() {
        notifier->registerCategories();
        notifier->setOnRequest([this](const Notifier::Request& r) { handled.push_back(r); });
    }
    // Waits until the service has shown `count` notifications and we keep them; their ids.
    std::vector<quint32> shownIds(std::size_t count) {
        EXPECT_TRUE(waitForCondition(center.get(), &DesktopNotificationCenter::shown,
                                     [&] { return center->keptCount() >= count; }));
        std::vector<quint32> ids;
        for (const auto& posted : service.posted()) {
            ids.push_back(posted.id);
        }
        return ids;
    }
    bool waitForRefused(std::size_t count) {
        return waitForCondition(center.get(), &DesktopNotificationCenter::responseRefused,
                                [&] { return center->refusedCount() >= count; });
    }
    // Waits until `count` responses were handed on, then decides them on the main queue.
    bool waitForHandled(std::size_t count) {
        std::size_t passed = 0;
        const auto connection = QObject::connect(
            center.get(), &DesktopNotificationCenter::responseHandled, [&] { ++passed; });
        const bool arrived =
            waitForCondition(center.get(), &DesktopNotificationCenter::responseHandled,
                             [&] { return passed >= count; });
        QObject::disconnect(connection);
        queue->runUntilIdle();
        return arrived;
    }
};

TEST(DesktopNotificationCenterTests, PostsCarryTextsAndTheButtonsOfTheirCategory) {
    DesktopNotifierRig rig;
    rig.notifier->postUpdatesFound(3, 1, true);
    rig.notifier->postRunFinished({.skipped = 2}, std::nullopt, true);
    rig.notifier->postNowCovered({"Tessel"});
    ASSERT_EQ(rig.shownIds(3).size(), 3u);

    // Each post makes its own asynchronous calls, so the service may see them in any order: each
    // notification is found by its title.
    const auto posted = rig.service.posted();
    const auto titled = [&](const std::string& title) -> const testing::PostedNotification* {
        const auto found = std::find_if(posted.begin(), posted.end(), [&](const auto& post) {
            return post.summary == QString::fromStdString(title);
        });
        return found == posted.end() ? nullptr : &*found;
    };
    const auto* updates = titled("Updates available");
    const auto* finished = titled(UnattendedRunTally{.skipped = 2}.notificationTitle());
    const auto* covered = titled(NowCovered::title());
    ASSERT_NE(updates, nullptr);
    ASSERT_NE(finished, nullptr);
    ASSERT_NE(covered, nullptr);
    EXPECT_EQ(updates->appName, QStringLiteral("Quellmark"));
    EXPECT_EQ(updates->body, QStringLiteral("3 updates ready, 1 may need your password."));
    EXPECT_EQ(updates->actions,
              (QStringList{QStringLiteral("default"), QString(), notifierAction(".update-all"),
                           QStringLiteral("Update All"), notifierAction(".later"),
                           QStringLiteral("Later")}));
    EXPECT_EQ(updates->replacesId, 0u) << "a new notification every time";
    EXPECT_EQ(finished->actions, (QStringList{QStringLiteral("default"), QString()}))
        << "nothing for the person to do: a click only";
    EXPECT_EQ(covered->actions,
              (QStringList{QStringLiteral("default"), QString(), notifierAction(".open"),
                           QStringLiteral("Open Quellmark")}));
}

TEST(DesktopNotificationCenterTests, OnlyTheServicesOwnSignalsForOurIdsAndOfferedActionsCount) {
    DesktopNotifierRig rig;
    rig.notifier->postRunFinished({.installed = 1, .failed = 1}, "com.example.tessel", true);
    const auto ids = rig.shownIds(1);
    ASSERT_EQ(ids.size(), 1u);
    const quint32 id = ids[0];

    rig.service.invokeActionAsImpostor(id, QStringLiteral("default"));
    ASSERT_TRUE(rig.waitForRefused(1)) << "a forged click from another connection";
    rig.service.invokeAction(id + 100, QStringLiteral("default"));
    ASSERT_TRUE(rig.waitForRefused(2)) << "an id we never posted";
    rig.service.invokeAction(id, notifierAction(".update-all"));
    ASSERT_TRUE(rig.waitForRefused(3)) << "an action this notification did not offer";
    rig.queue->runUntilIdle();
    EXPECT_TRUE(rig.handled.empty());
    EXPECT_FALSE(rig.notifier->pending().has_value());

    rig.service.invokeAction(id, QStringLiteral("default"));
    ASSERT_TRUE(rig.waitForHandled(1));
    EXPECT_EQ(rig.handled,
              std::vector<Notifier::Request>{Notifier::Request::showFailure("com.example.tessel")})
        << "the payload stayed with us and came back with the click";

    rig.service.close(id, notificationNames::kClosedByCall);
    ASSERT_TRUE(waitForCondition(rig.center.get(), &DesktopNotificationCenter::closed,
                                 [&] { return rig.center->keptCount() == 0; }));
    rig.service.invokeAction(id, notifierAction(".open"));
    ASSERT_TRUE(rig.waitForRefused(4)) << "closed: its id is no longer ours";
    rig.queue->runUntilIdle();
    EXPECT_EQ(rig.handled.size(), 1u);
}

TEST(DesktopNotificationCenterTests, UpdateAllAndLaterAnswerAsTheirButtonsSay) {
    DesktopNotifierRig rig;
    rig.notifier->postUpdatesFound(2, 0, false);
    rig.notifier->postUpdatesFound(2, 0, false);
    const auto ids = rig.shownIds(2);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]) << "the same texts twice: both stay in the list";

    rig.service.invokeAction(ids[0], notifierAction(".later"));
    rig.service.invokeAction(ids[1], notifierAction(".update-all"));
    ASSERT_TRUE(rig.waitForHandled(2));
    EXPECT_EQ(rig.handled, std::vector<Notifier::Request>{Notifier::Request::updateAll()});
}

TEST(DesktopNotificationCenterTests, WithoutTheServiceThePermissionIsRefused) {
    DesktopBus bus;
    DesktopNotificationCenter center(bus.address().toStdString());
    EXPECT_EQ(permissionOf(center), false);
    FakeNotifications service(bus);
    EXPECT_EQ(permissionOf(center), true);
}

TEST(DesktopNotificationCenterTests, AClickReachesTheApplicationThroughItsStartUp) {
    DesktopBus bus;
    FakeNotifications service(bus);
    testing::TempDir dir;
    auto queue = std::make_shared<ManualMainQueue>();
    auto center = std::make_shared<DesktopNotificationCenter>(bus.address().toStdString());
    QuellmarkApp::Parts parts;
    parts.notifier = Notifier::make({center, dir / "preferences.json", queue});
    parts.defaults = UserDefaults::inMemory();
    parts.mainQueue = queue;
    parts.clock = std::make_shared<ManualClock>();
    parts.busAddress = bus.address().toStdString();
    parts.returningInstall = [] { return false; };
    parts.makeEnvironment = [&dir](AppEnvironment::Shell shell) {
        return AppEnvironment::make(dir.path(), {}, std::move(shell));
    };
    parts.makeController = [](std::shared_ptr<AppEnvironment> env,
                              UpdateController::Dependencies dependencies) {
        dependencies.listRunning = [] { return std::vector<RunningApplication>{}; };
        return UpdateController::make(std::move(env), std::move(dependencies));
    };
    parts.screens = [] { return ScreenLayout{QRect(0, 0, 1920, 1080), {QRect(0, 0, 1920, 1040)}}; };
    QuellmarkApp app(std::move(parts));
    QWidget* window = app.open();
    queue->runUntilIdle();
    window->showMinimized();

    app.notifier().postNowCovered({"Tessel", "Arbor"});
    ASSERT_TRUE(service.waitForPosted(1));
    const auto posted = service.posted();
    EXPECT_EQ(posted[0].body, QStringLiteral("Tessel and Arbor can now be updated by Quellmark."));

    service.invokeActionAsImpostor(posted[0].id, notifierAction(".open"));
    ASSERT_TRUE(waitForCondition(center.get(), &DesktopNotificationCenter::responseRefused,
                                 [&] { return center->refusedCount() == 1; }));
    queue->runUntilIdle();
    EXPECT_TRUE(window->isMinimized()) << "a forged click reaches nothing";

    std::size_t passed = 0;
    QObject::connect(center.get(), &DesktopNotificationCenter::responseHandled,
                     [&passed] { ++passed; });
    service.invokeAction(posted[0].id, notifierAction(".open"));
    ASSERT_TRUE(waitForCondition(center.get(), &DesktopNotificationCenter::responseHandled,
                                 [&] { return passed == 1; }));
    queue->runUntilIdle();
    EXPECT_FALSE(window->isMinimized()) << "Open Quellmark brought the window back";
}

}  // namespace
}  // namespace quellmark
