// The whole program over a small Mac: two applications with feeds (one up to date) under the
// platform root, the feeds and a signed zip served over loopback HTTPS, the signing tools faked
// at their places in the tree. The real start-up (live environment, controller, main window, tray
// item) scans, lists the update in the digest, installs it when the digest's Update is pressed,
// records it, and the next check finds everything up to date.
#include "Quellmark/QuellmarkApp.hpp"

#include "Quellmark/digest/DigestView.hpp"
#include "Quellmark/list/AppRow.hpp"
#include "Quellmark/menubar/MenuBarView.hpp"
#include "Quellmark/support/DemoTrust.hpp"
#include "Quellmark/windows/AppScenes.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/environment/AppPaths.hpp"
#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "demo/DemoMachine.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"
#include "tests/Quellmark/harness/dbus/DesktopBus.hpp"
#include "tests/support/FixedDiskSpace.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace quellmark {
namespace {

namespace fs = std::filesystem;

const demo::DemoApp kEndToEndEditor{
    .name = "Editor", .identifier = "com.example.editor", .installed = "1.0", .offered = "2.0"};
const demo::DemoApp kEndToEndViewer{
    .name = "Viewer", .identifier = "com.example.viewer", .installed = "3.0", .offered = "3.0"};

/// Runs the event loop until `done` holds; the program's work arrives as posted events, so each
/// turn waits for the next one instead of sleeping.
void runProgramUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
}

std::string endToEndShortVersion(const fs::path& bundle) {
    return testing::readPlistFile(bundle / "Contents/Info.plist")["CFBundleShortVersionString"]
        .as<std::string>();
}

std::vector<fs::path> endToEndFilesUnder(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    if (!fs::exists(folder, error)) {
        return found;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found.push_back(entry.path());
        }
    }
    return found;
}

/// The machine: a tree under the platform root, its feeds on a strict loopback server.
struct EndToEndMachine {
    testing::DesktopBus bus;
    testing::TempDir root;
    testing::TempDir scratch;
    testing::TestHttpServer server{testing::TestCertificateAuthority::shared()};
    std::unique_ptr<demo::DemoMachine> mac;

    EndToEndMachine() {
        paths::setRootForTesting(root.path());
        mac = std::make_unique<demo::DemoMachine>(root.path(), scratch.path(), server);
        mac->add(kEndToEndEditor);
        mac->add(kEndToEndViewer);
    }
    ~EndToEndMachine() { paths::setRootForTesting(std::nullopt); }

    /// The program's own start-up, trusting the server as a demonstration tree would ask it to.
    QuellmarkApp::Parts parts() {
        const auto tree = demo_trust::read([this](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "QUELLMARK_ROOT") {
                return root.path().string();
            }
            if (std::string_view(name) == demo_trust::kAuthorityVariable) {
                return testing::TestCertificateAuthority::shared().caFile().string();
            }
            return std::nullopt;
        });
        EXPECT_TRUE(tree);
        QuellmarkApp::Parts parts;
        parts.defaults = UserDefaults::inMemory();
        parts.defaults->setBool(scene_text::hasOnboardedKey, true);
        parts.clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());
        parts.busAddress = bus.address().toStdString();
        parts.returningInstall = [] { return false; };
        parts.startsSession = true;
        parts.notice = demo_trust::notice(*tree);
        // The program's floor of free space stays; the volume it reads is a roomy one, so a full
        // build machine does not decide the test.
        auto configuration = demo_trust::configuration(*tree);
        configuration.diskSpace =
            std::make_shared<testing::FixedDiskSpace>(testing::kRoomyDiskBytes);
        parts.makeEnvironment = [configuration](AppEnvironment::Shell shell) {
            return AppEnvironment::live(std::move(shell), configuration);
        };
        parts.screens = [] {
            return ScreenLayout{QRect(0, 0, 1920, 1080), {QRect(0, 0, 1920, 1040)}};
        };
        return parts;
    }
};

/// The panel drawn afresh from the program's state of now, the replaced content gone.
void endToEndRedraw(MenuBarView& panel) {
    panel.refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Whether the digest in the window lists a row of the application.
bool endToEndDigestLists(QWidget& window, const std::string& id) {
    const auto* digest =
        dynamic_cast<DigestView*>(window.findChild<QWidget*>(QStringLiteral("digestPage")));
    return digest && digest->list().showsRow(id);
}

QString endToEndRowName(const demo::DemoApp& app) {
    return QString::fromStdString("row:" + app.identifier);
}

std::optional<ScanResult::StoredStatus::Kind> endToEndKind(UpdateController& controller,
                                                           const std::string& id) {
    const auto status = controller.status(id);
    return status ? std::optional(status->kind) : std::nullopt;
}

TEST(EndToEnd, ScanUpdateInstallRecordAndRecheckOverTheLiveProgram) {
    EndToEndMachine machine;
    QuellmarkApp app(machine.parts());
    const auto& controller = app.controller();
    const fs::path editor = machine.mac->bundle(kEndToEndEditor);

    // The main window starts the session: no stored scan, so a check runs at once.
    QWidget* window = app.open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testing::showAndWait(*window));
    EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("mainNotice")), nullptr)
        << "the demonstration tree says so in the window";
    runProgramUntil([&] {
        return controller->result() && !controller->scanning() &&
               controller->result()->statuses.size() == 2;
    });
    using Kind = ScanResult::StoredStatus::Kind;
    EXPECT_EQ(endToEndKind(*controller, kEndToEndEditor.identifier), Kind::updateAvailable);
    EXPECT_EQ(endToEndKind(*controller, kEndToEndViewer.identifier), Kind::upToDate);
    const auto waiting = controller->digest().waitingUpdates();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting.front().app.bundleID, kEndToEndEditor.identifier);
    EXPECT_EQ(waiting.front().release.latestVersion, "2.0");
    // The tray item counts it, and its panel lists it.
    runProgramUntil([&] { return app.environment()->menuBarCount() == 1; });
    EXPECT_EQ(app.menuBarItem().drawing().number, "1");
    MenuBarView& panel = app.menuBarItem().panel();
    endToEndRedraw(panel);
    EXPECT_NE(panel.findChild<QWidget*>(endToEndRowName(kEndToEndEditor)), nullptr);
    EXPECT_EQ(panel.findChild<QWidget*>(endToEndRowName(kEndToEndViewer)), nullptr);
    const QString headline = testing::child<QLabel>(panel, QStringLiteral("headline")).text();

    // The Updates page (the digest) the window opened on lists it; Update there: downloaded,
    // verified and installed by the engine the environment made.
    runProgramUntil([&] { return endToEndDigestLists(*window, kEndToEndEditor.identifier); });
    EXPECT_FALSE(endToEndDigestLists(*window, kEndToEndViewer.identifier));
    // The header offers the one waiting update; the press is the row's own Update button.
    auto& action = testing::child<QAbstractButton>(*window, QStringLiteral("digestAction"));
    EXPECT_EQ(action.text(), QStringLiteral("Update All (1)"));
    auto* rows = window->findChild<QWidget*>(QStringLiteral("digestPage"))
                     ->findChild<AppRowList*>(QStringLiteral("pageRows"));
    ASSERT_NE(rows, nullptr);
    QWidget* column =
        rows->indexWidget(rows->items().indexOf(kEndToEndEditor.identifier, AppRowItems::actionColumn));
    ASSERT_NE(column, nullptr);
    testing::click(testing::buttonWithText(*column, QStringLiteral("Update")));
    // The engine's own record of the item (the row's state is folded away once it settled).
    const auto engineState = [&]() -> std::optional<AppUpdateState> {
        const auto found = controller->engineStates().find(kEndToEndEditor.identifier);
        return found == controller->engineStates().end() ? std::nullopt
                                                         : std::optional(found->second);
    };
    runProgramUntil([&] { return engineState() && engineState()->isTerminal(); });
    const auto ended = engineState();
    ASSERT_EQ(ended->kind, AppUpdateState::Kind::installed)
        << (ended->kind == AppUpdateState::Kind::failed ? ended->reason : std::string());
    EXPECT_EQ(endToEndShortVersion(editor), "2.0");
    EXPECT_EQ(endToEndShortVersion(machine.mac->bundle(kEndToEndViewer)), "3.0");
    EXPECT_EQ(machine.server.requestsTo("GET", "/downloads/com.example.editor-2.0.zip").size(), 1u);
    // The replaced copy is kept as a backup; the transaction's journal is gone.
    const auto backups = endToEndFilesUnder(AppPaths::backups());
    const auto isJournal = [](const fs::path& file) {
        return file.parent_path().filename() == "Transactions";
    };
    EXPECT_TRUE(std::any_of(backups.begin(), backups.end(),
                            [&](const fs::path& file) { return !isJournal(file); }))
        << "no backup under " << AppPaths::backups();
    EXPECT_TRUE(std::none_of(backups.begin(), backups.end(), isJournal)) << "a journal is left";

    // One history record of the install.
    runProgramUntil([&] {
        return !app.environment()->services().history->records(kEndToEndEditor.identifier).empty();
    });
    const auto records = app.environment()->services().history->records(kEndToEndEditor.identifier);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().outcome, HistoryRecord::Outcome::installed());
    EXPECT_EQ(records.front().fromVersion, "1.0");
    EXPECT_EQ(records.front().toVersion, "2.0");

    // The next check finds both up to date, and the tray item has nothing to count.
    bool rechecked = false;
    controller->rescan(ScanTrigger::personAsked, [&] { rechecked = true; });
    runProgramUntil([&] { return rechecked && !controller->scanning(); });
    EXPECT_EQ(endToEndKind(*controller, kEndToEndEditor.identifier), Kind::upToDate);
    EXPECT_EQ(endToEndKind(*controller, kEndToEndViewer.identifier), Kind::upToDate);
    EXPECT_TRUE(controller->digest().waitingUpdates().empty());
    runProgramUntil([&] { return app.environment()->menuBarCount() == 0; });
    EXPECT_FALSE(app.menuBarItem().drawing().number.has_value());
    endToEndRedraw(panel);
    EXPECT_EQ(panel.findChild<QWidget*>(endToEndRowName(kEndToEndEditor)), nullptr);
    EXPECT_NE(testing::child<QLabel>(panel, QStringLiteral("headline")).text(), headline);
}

}  // namespace
}  // namespace quellmark
